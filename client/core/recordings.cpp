/*
 * Starts, splits, stops and watches recordings, keeping one entry per kind and channel in a map
 * under g_csChannel. Stop and Restart copy the entry under the lock, let go, call the library,
 * then lock again and look the entry up afresh, because it may have ended meanwhile; its serial
 * tells whether it is still the same recording. An entry leaves the map through TakeOut, which
 * clears the channel's fields, and Name then renames the file outside the lock. Look ties this
 * together: it names leftover files, then stops or checks the running recordings, and WriteFailed
 * runs it early.
 */
#include "recordings.h"

#include "event_log.h"
#include "lang_ids.h"
#include "vistrel/text_convert.h"
#include "vistrel_app.h"

namespace {

using Kind = Recordings::Kind;

// The last three arguments of DVR_SaveRealData and DVR_StopSaveRealData for a recording.
struct SaveArgs {
    LONG by, what, channel;
};
// A stop must pass the same three values as its start, so both get them here. Only a clip names
// its channel; the live kinds pass DVR_SAVE_ANY_CHANNEL whatever channel is given.
SaveArgs ArgsOf(Kind kind, LONG channel) {
    switch (kind) {
    case Kind::Alarm: return {DVR_SAVE_BY_ALARM, DVR_SAVE_LIVE, DVR_SAVE_ANY_CHANNEL};
    case Kind::Clip: return {DVR_SAVE_BY_WINDOW, DVR_SAVE_PLAYBACK, channel};
    case Kind::Window: break;
    }
    return {DVR_SAVE_BY_WINDOW, DVR_SAVE_LIVE, DVR_SAVE_ANY_CHANNEL};
}

// Which kind a library's report names.
bool KindOfArgs(const SaveFailedEntry& e, Kind* kind) {
    // The reverse of ArgsOf. A playback saved by alarm matches no kind, so the result is false and
    // *kind stays unset.
    if (e.what == DVR_SAVE_PLAYBACK && e.by == DVR_SAVE_BY_WINDOW)
        *kind = Kind::Clip;
    else if (e.what == DVR_SAVE_LIVE && e.by == DVR_SAVE_BY_ALARM)
        *kind = Kind::Alarm;
    else if (e.what == DVR_SAVE_LIVE && e.by == DVR_SAVE_BY_WINDOW)
        *kind = Kind::Window;
    else
        return false;
    return true;
}

// Counts up before returning, so the first recording gets 1 and 0 is left to a Running that was
// never filed. The caller holds g_csChannel.
uint64_t Serial(uint64_t* last) { return ++*last; }

}  // namespace

// Writes nothing when the device or channel is no longer found, or when the channel belongs to
// another device than devId.
void Recordings::Calls::LogOperation(LONG devId, LONG channelId, const CString& text) {
    _SERVER_INFO__* d = FindServerInfo(devId);
    _CHANNEL_INFO__* c = FindChannelInfo(channelId);
    if (d && c && c->DevID == devId) AddEventLog(LOG_OPERATION, d, c, text);
}

Recordings& ChannelRecordings() {
    static Recordings* recordings = new Recordings;  // views of static objects may still ask at exit
    return *recordings;
}

int Recordings::StillSeconds() {
    static const int seconds = TestSetting(L"RECORDING_STILL_S", 2, 600, 60);
    return seconds;
}

// A null path clears the fields and any other path sets them, so flag and name change together.
// _TRUNCATE cuts a path too long for its field instead of failing; the entry in m_running keeps
// the whole path.
void Recordings::WriteFields(_CHANNEL_INFO__* c, Kind kind, const std::wstring* path) {
    const wchar_t* p = path ? path->c_str() : L"";
    switch (kind) {
    case Kind::Window:
        wcsncpy_s(c->RecordFileName, p, _TRUNCATE);
        c->Recording = path ? 1 : 0;
        break;
    case Kind::Alarm:
        wcsncpy_s(c->AlarmRecordPath, p, _TRUNCATE);
        c->AlarmRecording = path ? 1 : 0;
        break;
    case Kind::Clip:
        wcsncpy_s(c->RemoteClipPath, p, _TRUNCATE);
        c->RemoteClipping = path ? 1 : 0;
        break;
    }
}

vistrel::DiskRoom Recordings::Room() { return vistrel::RoomForRecording(calls.freeSpaceMB(), theApp.m_nReserveSize); }

bool Recordings::Records(Kind kind, LONG channelId) const {
    CSingleLock hold(&g_csChannel, TRUE);
    return m_running.count(KeyOf(kind, channelId)) != 0;
}

size_t Recordings::Unnamed() const {
    CSingleLock hold(&g_csChannel, TRUE);
    return m_unnamed.size();
}

Recordings::Started Recordings::Start(const Request& r) {
    {
        // An early way out before the disk and the library are asked. It reserves nothing: the
        // lock is let go afterwards, so the same test is made again before the entry is filed.
        CSingleLock hold(&g_csChannel, TRUE);
        if (m_running.count(KeyOf(r.kind, r.channelId))) return Started::Refused;
    }
    if (Room() != vistrel::DiskRoom::Enough) return Started::NoRoom;
    CreateDirectoryPath(CString(r.path.c_str()));
    char gbk[vistrel::kLibraryPathBytes] = {};
    vistrel::WideToGbk(r.path.c_str(), gbk, sizeof gbk);
    const SaveArgs a = ArgsOf(r.kind, r.channel);
    // An empty path is refused before the library is called. Only a result of 1 counts as started.
    if (r.path.empty() || calls.save(r.instance, r.handle, gbk, a.by, a.what, a.channel) != 1) return Started::Refused;
    {
        CSingleLock hold(&g_csChannel, TRUE);
        _CHANNEL_INFO__* c = FindChannelInfo(r.channelId);
        // An alarm's start runs outside the locks: the channel's player may have gone meanwhile.
        const bool kept =
            c && !m_running.count(KeyOf(r.kind, r.channelId)) && (r.kind != Kind::Alarm || c->LiveHandle == r.handle);
        if (kept) {
            // The key is absent here, so this makes a fresh entry: stopping, diskFull, refusedTold
            // and the watch begin at their defaults.
            Running& run = m_running[KeyOf(r.kind, r.channelId)];
            run.kind = r.kind;
            run.view = r.view;
            run.devId = r.devId;
            run.channelId = r.channelId;
            run.instance = r.instance;
            run.handle = r.handle;
            run.channel = r.channel;
            run.devType = r.kind == Kind::Alarm ? 0 : r.devType;  // an alarm's file is AVI whatever the device
            run.path = r.path;
            run.serial = Serial(&m_serial);
            WriteFields(c, r.kind, &r.path);
            return Started::Started;
        }
    }
    // Nobody else knows of this recording: it ends here.
    calls.stopSave(r.instance, r.handle, a.by, a.what, a.channel);
    Name({r.path, r.kind == Kind::Alarm ? 0 : r.devType, vistrel::WritingTime()});
    return Started::Left;
}

// The path and device type are copied before the erase, which makes it invalid. The end time is
// taken now, so a file named only at a later look still carries the moment its recording ended.
Recordings::EndedFile Recordings::TakeOut(std::map<Key, Running>::iterator it) {
    EndedFile file{it->second.path, it->second.devType, vistrel::WritingTime()};
    if (_CHANNEL_INFO__* c = FindChannelInfo(it->second.channelId)) WriteFields(c, it->second.kind, nullptr);
    m_running.erase(it);
    return file;
}

// The result says whether the file is long enough to keep, not whether it was renamed: a failed
// move still gives true. After an error other than the three below, such as a target that exists
// already, the file keeps its old name and is not tried again.
bool Recordings::Name(const EndedFile& file) {
    if (file.path.empty() || !vistrel::IsRecordFileValid(file.path)) return false;
    const std::wstring to =
        vistrel::MakeEndTimeFileName(file.path, file.devType, file.end.hour, file.end.minute, file.end.second);
    // Never over another recording of that name.
    if (::MoveFileW(file.path.c_str(), to.c_str())) return true;
    // Read at once, before another system call can overwrite it.
    const DWORD error = ::GetLastError();
    // The library may close a file after it told of the end: named once it lets go.
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION) {
        CSingleLock hold(&g_csChannel, TRUE);
        m_unnamed.push_back(file);
    }
    return true;
}

void Recordings::NameHeld() {
    std::vector<EndedFile> held;
    {
        CSingleLock hold(&g_csChannel, TRUE);
        // Swapping empties m_unnamed, so Name can put a file that is still held back into it
        // without disturbing the loop below, and no lock is held while files are moved.
        held.swap(m_unnamed);
    }
    for (const EndedFile& f : held) Name(f);
}

Recordings::Stopped Recordings::Stop(Kind kind, LONG channelId, LONG handle, bool* kept) {
    if (kept) *kept = false;
    Running run;
    {
        CSingleLock hold(&g_csChannel, TRUE);
        auto it = m_running.find(KeyOf(kind, channelId));
        if (it == m_running.end() || it->second.stopping || (handle != -1 && it->second.handle != handle))
            return Stopped::Nothing;
        // While this is set, another Stop or a Restart finds Nothing and Look passes the entry
        // over. Ended and ConnectionEnded ignore it and may take the entry out during the library
        // call.
        it->second.stopping = true;
        run = it->second;
    }
    const SaveArgs a = ArgsOf(kind, run.channel);
    const bool stopped = calls.stopSave(run.instance, run.handle, a.by, a.what, a.channel) != FALSE;
    EndedFile file;
    {
        CSingleLock hold(&g_csChannel, TRUE);
        auto it = m_running.find(KeyOf(kind, channelId));
        // Ended meanwhile (its connection): nothing left to do.
        if (it == m_running.end() || it->second.serial != run.serial) return Stopped::Stopped;
        if (!stopped) {
            it->second.stopping = false;
            return Stopped::Refused;
        }
        file = TakeOut(it);
    }
    const bool named = Name(file);
    if (kept) *kept = named;
    return Stopped::Stopped;
}

// Also takes an entry whose stop is under way; that Stop then finds it gone and leaves the file
// alone. False means either no matching recording or a file too short to keep.
bool Recordings::Ended(Kind kind, LONG channelId, LONG handle) {
    EndedFile file;
    {
        CSingleLock hold(&g_csChannel, TRUE);
        auto it = m_running.find(KeyOf(kind, channelId));
        if (it == m_running.end() || (handle != -1 && it->second.handle != handle)) return false;
        file = TakeOut(it);
    }
    return Name(file);
}

void Recordings::ConnectionEnded(LONG devId) {
    std::vector<std::pair<RecordingView*, EndedFile>> ended;
    {
        CSingleLock hold(&g_csChannel, TRUE);
        for (auto it = m_running.begin(); it != m_running.end();) {
            // Taken before TakeOut erases the entry; erasing from a map leaves iterators to the
            // other entries valid.
            auto next = std::next(it);
            if (it->second.devId == devId) {
                // Read in a statement of its own: as an argument beside TakeOut(it) it could be
                // evaluated after the erase.
                RecordingView* view = it->second.view;
                ended.emplace_back(view, TakeOut(it));
            }
            it = next;
        }
    }
    // The lock is released by now, so a view may call back into the owner. The file is named first
    // because the view is told whether it was kept.
    for (auto& [view, file] : ended) {
        const bool kept = Name(file);
        if (view) view->RecordingStopped(Why::ConnectionEnded, kept);
    }
}

Recordings::Split Recordings::Restart(Kind kind, LONG channelId, const std::wstring& path) {
    Running run;
    {
        CSingleLock hold(&g_csChannel, TRUE);
        auto it = m_running.find(KeyOf(kind, channelId));
        if (it == m_running.end() || it->second.stopping) return Split::Nothing;
        // The entry stays in the map between the two files, so Records remains true and a Start
        // for the same kind and channel is refused meanwhile.
        it->second.stopping = true;
        run = it->second;
    }
    const SaveArgs a = ArgsOf(kind, run.channel);
    if (!calls.stopSave(run.instance, run.handle, a.by, a.what, a.channel)) {
        CSingleLock hold(&g_csChannel, TRUE);
        auto it = m_running.find(KeyOf(kind, channelId));
        if (it != m_running.end() && it->second.serial == run.serial) it->second.stopping = false;
        return Split::Refused;
    }
    Name({run.path, run.devType, vistrel::WritingTime()});
    bool started = false;
    if (!path.empty()) {
        CreateDirectoryPath(CString(path.c_str()));
        char gbk[vistrel::kLibraryPathBytes] = {};
        vistrel::WideToGbk(path.c_str(), gbk, sizeof gbk);
        // With an empty path this is skipped and started stays false, which ends the recording
        // below.
        started = calls.save(run.instance, run.handle, gbk, a.by, a.what, a.channel) == 1;
    }
    CSingleLock hold(&g_csChannel, TRUE);
    auto it = m_running.find(KeyOf(kind, channelId));
    if (it == m_running.end() || it->second.serial != run.serial) return Split::Ended;
    if (!started) {
        // The returned file is not needed: the old one was named above, and no new one was
        // started.
        TakeOut(it);
        return Split::Ended;
    }
    Running& r = it->second;
    r.stopping = false;
    r.path = path;
    // The new file's size has nothing to do with the old one's, so the watch begins again. The
    // serial stays, and Look still takes this for the same recording.
    r.watch.Restart();
    if (_CHANNEL_INFO__* c = FindChannelInfo(channelId)) WriteFields(c, kind, &path);
    return Split::Split;
}

bool Recordings::StreamRuns(const Running& r) {
    // Without a view (none was given, or Drop removed it) the live player's bit rate decides:
    // above 0 means the stream delivers.
    if (r.view) return r.view->StreamRuns();
    return calls.liveBitRate(r.instance, r.handle) > 0;
}

void Recordings::StopFor(Key key, uint64_t serial, Why why) {
    Running run;
    {
        CSingleLock hold(&g_csChannel, TRUE);
        auto it = m_running.find(key);
        // The caller works from a copy, so the recording may have ended, or been followed by
        // another, since it was made.
        if (it == m_running.end() || it->second.serial != serial) return;
        run = it->second;
    }
    bool kept = false;
    const Stopped s = Stop(run.kind, run.channelId, run.handle, &kept);
    if (s == Stopped::Refused) {
        bool tell = false;
        {
            CSingleLock hold(&g_csChannel, TRUE);
            auto it = m_running.find(key);
            // The assignment sets the entry's mark and tell together, so of repeated refusals only
            // the first is logged.
            if (it != m_running.end() && it->second.serial == serial && !it->second.refusedTold)
                tell = it->second.refusedTold = true;
        }
        if (tell) calls.log(run.devId, run.channelId, GetLangString(lang::kFailedStopRecording));
        return;
    }
    // Nothing means the recording is gone or another stop has it, so no entry is written and the
    // view is not told from here.
    if (s != Stopped::Stopped) return;
    calls.log(run.devId, run.channelId,
              GetLangString(why == Why::DiskFull ? lang::kRecordingStoppedDiskFull : lang::kRecordingStoppedFreeDisk));
    if (run.view) run.view->RecordingStopped(why, kept);
}

void Recordings::Look() {
    NameHeld();
    std::vector<Running> running;
    {
        CSingleLock hold(&g_csChannel, TRUE);
        // Copies are needed because the loop below lets the lock go for library and view calls,
        // and StopFor erases entries from the map.
        for (const auto& [key, r] : m_running)
            if (!r.stopping) running.push_back(r);
    }
    if (running.empty()) return;
    const vistrel::DiskRoom room = Room();
    const int stillLooks = vistrel::RecordingWatch::LooksOf(StillSeconds());
    for (Running& r : running) {
        const Key key = KeyOf(r.kind, r.channelId);
        switch (vistrel::RoomLeft(room, r.diskFull)) {
        case vistrel::DiskRoom::Full: StopFor(key, r.serial, Why::DiskFull); continue;
        case vistrel::DiskRoom::BelowReserve: StopFor(key, r.serial, Why::BelowReserve); continue;
        case vistrel::DiskRoom::Enough: break;
        }
        // The disk has room: a file that stands still is told once, and the recording goes on.
        {
            CSingleLock hold(&g_csChannel, TRUE);
            auto it = m_running.find(key);
            if (it == m_running.end() || it->second.serial != r.serial) continue;
            r.view = it->second.view;  // a view told of an earlier stop may have gone since
        }
        // Works on the copy with no lock held, since the callback may call a view or the library.
        // The changed watch is written back below.
        const bool still = r.watch.StandsStill(FileSizeOf(r.path.c_str()), stillLooks, [&] { return StreamRuns(r); });
        {
            CSingleLock hold(&g_csChannel, TRUE);
            auto it = m_running.find(key);
            if (it == m_running.end() || it->second.serial != r.serial) continue;
            // Reached only when the disk has room, so a stop refused in a later shortage is logged
            // anew.
            it->second.refusedTold = false;
            // A Restart keeps the serial but changes the path. The old file's watch must then not
            // replace the one restarted for the new file.
            if (it->second.path == r.path) it->second.watch = r.watch;
        }
        if (!still) continue;
        CString text;
        text.Format(GetLangString(lang::kRecordingFileNotGrowing), StillSeconds());
        calls.log(r.devId, r.channelId, text);
    }
}

void Recordings::WriteFailed(LONG loginId, const SaveFailedEntry& entry) {
    Kind kind;
    if (!KindOfArgs(entry, &kind)) return;
    LONG devId = 0;
    {
        CSingleLock hold(&g_csChannel, TRUE);
        // Clips are also matched by channel, as clips of several channels may share one playback
        // handle. devId stays 0 when nothing matches.
        for (const auto& [key, r] : m_running)
            if (r.kind == kind && r.handle == entry.handle && (kind != Kind::Clip || r.channel == entry.channel))
                devId = r.devId;
    }
    const _SERVER_INFO__* d = devId ? FindServerInfo(devId) : nullptr;
    if (!d || d->LoginID != loginId) return;  // ended since, or another connection's
    {
        CSingleLock hold(&g_csChannel, TRUE);
        // Marked on the entries themselves, so a recording whose stop the library refuses still
        // counts as full at the next look.
        for (auto& [key, r] : m_running) r.diskFull = true;
    }
    Look();
}

void Recordings::Drop(RecordingView* view) {
    // The recordings go on without a view. Look fetches the view again under this lock, so it
    // picks up the null set here even when its copy is older.
    CSingleLock hold(&g_csChannel, TRUE);
    for (auto& [key, r] : m_running)
        if (r.view == view) r.view = nullptr;
}
