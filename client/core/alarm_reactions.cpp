#include "alarm_reactions.h"

#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "alarm_entry.h"
#include "core_helpers.h"
#include "event_log.h"
#include "lang_ids.h"
#include "model_list_ops.h"
#include "model_queries.h"
#include "posted_message.h"
#include "recordings.h"
#include "vistrel/disk_guard.h"
#include "vistrel/record_files.h"
#include "vistrel_app.h"

using vistrel::model::ScopedLock;

namespace {

std::atomic<AlarmHost*> g_host{nullptr};

// Work for the frame's thread: an event, or a channel's pop-up work (mapVideo >= 0).
struct FrameWork {
    SdkAlarmEvent event;
    int mapVideo = -1;
};
vistrel::PostedQueue<FrameWork>& FrameQueue() {
    static vistrel::PostedQueue<FrameWork> queue(WM_SDK_ALARM);
    return queue;
}
std::atomic<AlarmSoundPlayer> g_player{nullptr};
std::atomic<AlarmSleeper> g_sleeper{nullptr};

constexpr size_t kAlarmPathChars = sizeof(((_CHANNEL_INFO__*)nullptr)->AlarmRecordPath) / sizeof(WCHAR);
using vistrel::kLibraryPathBytes;
static_assert(kAlarmPathChars == 130, "alarm path field");

void DefaultPlayer(const wchar_t* path) { sndPlaySoundW(path, SND_ASYNC | SND_NODEFAULT); }

void Pause(DWORD ms) {
    AlarmSleeper s = g_sleeper.load();
    if (s)
        s(ms);
    else
        Sleep(ms);
}

// Library kind -> AlarmKind: 0 -> M, 2 -> L, 1 -> S.
int KindOfLibraryKind(int libraryKind) { return libraryKind == 0 ? ALARM_M : libraryKind == 2 ? ALARM_L : ALARM_S; }

int StateIndex(int kind) { return kind == ALARM_M ? ALARM_STATE_M : kind == ALARM_L ? ALARM_STATE_L : ALARM_STATE_S; }

struct Linkage {
    LONG enable, flicker, voice, voiceIndex;
};

Linkage LinkageOf(const _CHANNEL_INFO__* c, int kind) {
    switch (kind) {
    case ALARM_M: return {c->AlarmEnableM, c->AlarmFlickerM, c->AlarmVoiceM, c->VoiceFileIndexM};
    case ALARM_L: return {c->AlarmEnableL, c->AlarmFlickerL, c->AlarmVoiceL, c->VoiceFileIndexL};
    default: return {c->AlarmEnableS, c->AlarmFlickerS, c->AlarmVoiceS, c->VoiceFileIndexS};
    }
}

// The path in code page 936 in a zeroed buffer of the library's size (the
// path was built to fit it).
void LibraryPath(const std::wstring& path, char (&gbk)[kLibraryPathBytes]) {
    std::memset(gbk, 0, sizeof gbk);
    WideToGbk(path.c_str(), gbk, sizeof gbk);
}

// Alarm sounds: one worker thread, started with the first sound wanted and ended
// when none is left, plays them in cycles of three seconds under g_csSoundThread.
// A cycle belongs to a sound (the kind's voice file; an index without a file is
// the silent one) and stands for every alarm that wants it: the sounds take turns
// cycle by cycle in the order they were first wanted. However many alarms a storm
// raises, there is one thread, at most three turns and an entry per channel and kind.
constexpr int kSilent = -1;
int SoundOfIndex(LONG voiceIndex) { return voiceIndex == 0 || voiceIndex == 1 ? int(voiceIndex) : kSilent; }

struct Sounding {
    unsigned long long turn;  // the lowest goes next
    int sound;
};
// Taken after g_csChannel, and nothing under it.
std::mutex g_soundMu;
std::map<std::pair<LONG, int>, Sounding> g_sounding;  // by channel ID and kind
unsigned long long g_lastTurn = 0;
bool g_soundWorker = false;

DWORD WINAPI AlarmSoundThread(LPVOID);

// Under g_csChannel, with the flag set. False when no worker could be started.
bool AddSound(const _CHANNEL_INFO__* c, int kind) {
    std::lock_guard<std::mutex> lock(g_soundMu);
    // Kept when it is there still: its flag was cleared and set again before a check.
    g_sounding.emplace(std::make_pair(c->ChannelID, kind),
                       Sounding{++g_lastTurn, SoundOfIndex(LinkageOf(c, kind).voiceIndex)});
    if (g_soundWorker) return true;
    HANDLE t = CreateThread(nullptr, 0, AlarmSoundThread, nullptr, 0, nullptr);
    if (!t) {
        g_sounding.erase({c->ChannelID, kind});  // with no worker, the only one
        return false;
    }
    CloseHandle(t);
    g_soundWorker = true;
    return true;
}

// Drops the alarms whose sound is no longer wanted: the channel is gone, or the
// kind's sound-running flag, enable or voice is clear (the flag is cleared then).
// The others get the sound their voice index names now.
// Each alarm's channel is looked up by its id: a check costs the alarms, not the site.
void CheckSounds() {
    ScopedLock<CModelLock> channels(g_csChannel);
    std::lock_guard<std::mutex> lock(g_soundMu);
    for (auto it = g_sounding.begin(); it != g_sounding.end();) {
        _CHANNEL_INFO__* c = FindChannelInfo(it->first.first);
        const int kind = it->first.second;
        const Linkage l = c ? LinkageOf(c, kind) : Linkage{};
        if (!c || !c->SoundOn[kind] || !l.enable || !l.voice) {
            if (c) c->SoundOn[kind] = 0;
            it = g_sounding.erase(it);
            continue;
        }
        it->second.sound = SoundOfIndex(l.voiceIndex);
        ++it;
    }
}

// The sound whose turn it is. False when none is wanted: the worker ends.
bool NextSound(int* sound) {
    std::lock_guard<std::mutex> lock(g_soundMu);
    if (g_sounding.empty()) {
        g_soundWorker = false;
        return false;
    }
    const auto next = std::min_element(g_sounding.begin(), g_sounding.end(),
                                       [](const auto& a, const auto& b) { return a.second.turn < b.second.turn; });
    *sound = next->second.sound;
    return true;
}

bool SoundWanted(int sound) {
    std::lock_guard<std::mutex> lock(g_soundMu);
    return std::any_of(g_sounding.begin(), g_sounding.end(), [&](const auto& e) { return e.second.sound == sound; });
}

// After a cycle of the sound: its alarms go behind the others, in their order.
void TurnTaken(int sound) {
    std::lock_guard<std::mutex> lock(g_soundMu);
    std::vector<Sounding*> played;
    for (auto& e : g_sounding)
        if (e.second.sound == sound) played.push_back(&e.second);
    std::sort(played.begin(), played.end(), [](const Sounding* a, const Sounding* b) { return a->turn < b->turn; });
    for (Sounding* s : played) s->turn = ++g_lastTurn;
}

// On exit: the worker ends and leaves the flags as they are.
void DropSounds() {
    std::lock_guard<std::mutex> lock(g_soundMu);
    g_sounding.clear();
    g_soundWorker = false;
}

DWORD WINAPI AlarmSoundThread(LPVOID) {
    for (;;) {
        g_csSoundThread.Lock();
        bool exiting;
        {
            ScopedLock<CModelLock> hold(g_csExit);
            exiting = theApp.m_bExiting != 0;
        }
        int sound = kSilent;
        if (exiting)
            DropSounds();
        else
            CheckSounds();
        if (exiting || !NextSound(&sound)) {
            g_csSoundThread.Unlock();
            return 0;
        }
        bool wanted = true;
        for (int i = 0; i < 30 && wanted; ++i) {
            Pause(100);
            CheckSounds();
            wanted = SoundWanted(sound);
        }
        if (wanted) {
            // Only the two sound files exist; the silent turn plays nothing.
            if (sound != kSilent) {
                const CString path = theApp.m_strAlarmVoiceDir + theApp.m_strVoiceFile[sound];
                ScopedLock<CModelLock> hold(g_csSound);
                PlayAlarmSoundFile(path);
            }
            TurnTaken(sound);
        }
        g_csSoundThread.Unlock();  // the exit sequence waits at most for the end of a cycle
    }
}

void StartSound(_CHANNEL_INFO__* channel, int kind) {
    channel->SoundOn[kind] = 1;
    if (!AddSound(channel, kind)) channel->SoundOn[kind] = 0;
}

// Waits for the flicker thread's cycle, so that the pins end in the normal look.
void ClearFlicker(AlarmHost* host, LONG channelId, int kind) {
    if (host) host->m_bAlarmLockWanted = 1;
    g_csAlarm.Lock();
    if (host) host->m_bAlarmLockWanted = 0;
    {
        ScopedLock<CModelLock> channels(g_csChannel);
        if (_CHANNEL_INFO__* c = FindChannelInfo(channelId)) c->FlickerOn[kind] = 0;
    }
    g_csAlarm.Unlock();
}

void PostMapVideo(AlarmHost* host, const _CHANNEL_INFO__* channel, int what) {
    QueueAlarmMapVideo(host, channel->ChannelID, what);
}

// A path the channel's field or the library's buffer cannot hold whole is
// not cut: that recording is not made.
// The library's calls of a starting M reaction, made outside the list locks.
struct StartCalls {
    LONG instance = 0, live = -1;
    bool wantRecord = false, wantPicture = false;
    // The device's folder and the channel's number, copied under the locks: the paths
    // are built after them (a free name is looked for on the disk).
    std::wstring device;
    int port = 0, number = 0;
    std::wstring record, picture;  // empty: not made
};

bool RecordPath(const StartCalls& c, std::wstring* path) {
    const int number = c.number;
    return vistrel::BuildFreeMediaPath(
        theApp.VideoPathSnapshot(), vistrel::MediaKind::AlarmRecord, c.device, c.port,
        [number](const vistrel::FileTime& t) { return vistrel::AlarmRecordFileName(number, t); },
        vistrel::WritingTime(), path, kAlarmPathChars);
}

bool PicturePath(const StartCalls& c, std::wstring* path) {
    const int number = c.number;
    return vistrel::BuildFreeMediaPath(
        theApp.CapturePathSnapshot(), vistrel::MediaKind::AlarmPicture, c.device, c.port,
        [number](const vistrel::FileTime& t) { return vistrel::PictureFileName(number, t); }, vistrel::WritingTime(),
        path);
}

// An event of the channel for the event list, written on the frame's thread.
void PostEvent(AlarmHost* host, LONG devId, LONG channelId, int text) {
    QueueAlarmEvent(host, SdkAlarmEvent{devId, channelId, GetLangString(text)});
}

void RunStartCalls(AlarmHost* host, LONG devId, LONG channelId, StartCalls calls) {
    if (!calls.record.empty()) {
        Recordings::Request r;
        r.kind = Recordings::Kind::Alarm;
        r.devId = devId;
        r.channelId = channelId;
        r.instance = calls.instance;
        r.handle = calls.live;
        r.path = calls.record;
        switch (ChannelRecordings().Start(r)) {
        case Recordings::Started::Started:
        case Recordings::Started::Left: break;
        case Recordings::Started::NoRoom:
            // Below the reserve, or full, the disk is kept for what it holds.
            calls.picture.clear();
            PostEvent(host, devId, channelId, lang::kNotEnoughFreeDiskDownloadClipRefused);
            break;
        case Recordings::Started::Refused: PostEvent(host, devId, channelId, lang::kFailedStartRecording); break;
        }
    } else if (!calls.picture.empty() && ChannelRecordings().Room() != vistrel::DiskRoom::Enough) {
        calls.picture.clear();
        PostEvent(host, devId, channelId, lang::kNotEnoughFreeDiskDownloadClipRefused);
    }
    char gbk[kLibraryPathBytes];
    if (!calls.picture.empty()) {
        LibraryPath(calls.picture, gbk);
        CreateDirectoryPath(CString(calls.picture.c_str()));
        DVR_CapturePicture(calls.instance, calls.live, gbk);
    }
}

DWORD WINAPI AlarmFlickerThread(LPVOID param) {
    AlarmHost* host = static_cast<AlarmHost*>(param);
    IAlarmMapView* view = host->m_pMapView;
    while (host->m_bFlicker) {
        Pause(50);
        g_csAlarm.Lock();
        for (int look : {1, 0}) {
            if (view) {
                ScopedLock<CModelLock> pins(g_csMapPins);
                const int n = view->GetPinCount();
                for (int i = 0; i < n; ++i) {
                    if (view->GetPinKind(i) != 0) continue;
                    bool on = false;
                    {
                        // The device tree may free the channel at any time: only under its lock.
                        ScopedLock<CModelLock> channels(g_csChannel);
                        _CHANNEL_INFO__* c = FindChannelInfo(view->GetPinChannelId(i));
                        if (!c) continue;
                        for (int k : {ALARM_M, ALARM_L, ALARM_S}) {
                            const Linkage l = LinkageOf(c, k);
                            on = on || (c->FlickerOn[k] && l.enable && l.flicker);
                        }
                        if (!on) c->FlickerOn[ALARM_M] = c->FlickerOn[ALARM_L] = c->FlickerOn[ALARM_S] = 0;
                    }
                    if (on) {
                        view->SetPinAlarmLook(i, look);
                        view->ClearHandledPins();
                        view->SetChannelAlarm(view->GetPinMapId(i), look);
                    }
                }
                // A hot point deleted, or a hot area relinked, in the pause is no longer reached.
                if (look == 0) view->ResetAlarmLooks();
            }
            // A stop ends the pause too: the cycle still closes with the normal look.
            for (int i = 0; i < 5 && !host->m_bAlarmLockWanted && host->m_bFlicker; ++i) Pause(50);
        }
        g_csAlarm.Unlock();
    }
    return 0;
}

// Entries of a kind the client does not know (no channel, no name) are not listed
// one by one: a device that sends them is told once per kind, by the kind's number,
// until its alarms are cleared with its link or login. Eight kinds a device at most.
constexpr size_t kUnknownKindsTold = 8;
std::mutex g_unknownMu;
std::map<LONG, std::vector<int32_t>> g_unknownKinds;  // by device ID

void TellUnknownKind(AlarmHost* host, LONG devId, int32_t libraryKind) {
    {
        std::lock_guard<std::mutex> lock(g_unknownMu);
        std::vector<int32_t>& told = g_unknownKinds[devId];
        if (told.size() >= kUnknownKindsTold || std::find(told.begin(), told.end(), libraryKind) != told.end()) return;
        told.push_back(libraryKind);
    }
    CString text = GetLangString(lang::kUnknownAlarmKind);
    text += L" ";
    text += CString(std::to_wstring(libraryKind).c_str());
    QueueAlarmEvent(host, SdkAlarmEvent{devId, -1, text});
}

// A state kept from a device not logged in starts nothing: no end would come for it.
void StartFromSettings(_SERVER_INFO__* server, _CHANNEL_INFO__* channel, int kind) {
    if (!server || !channel) return;
    {
        ScopedLock<CModelLock> servers(g_csServer);
        if (!server->LoggedIn) return;
    }
    StartAlarmRecord(GetAlarmHost(), new AlarmTask{server->DevID, channel->ChannelID, kind});
}

// The device and its channel under the list locks (held by the caller); null
// when either is gone or they do not belong together.
_CHANNEL_INFO__* LockedChannel(LONG devId, LONG channelId, _SERVER_INFO__** server) {
    *server = FindServerInfo(devId);
    _CHANNEL_INFO__* c = *server ? FindChannelInfo(channelId) : nullptr;
    return c && c->DevID == devId ? c : nullptr;
}

}  // namespace

bool QueueAlarmEvent(AlarmHost* host, SdkAlarmEvent event) {
    if (!host || !host->m_hFrame) return false;
    // A failed post leaves the event queued: the next one posts again.
    FrameQueue().Put(host->m_hFrame, FrameWork{std::move(event)});
    return true;
}

bool QueueAlarmMapVideo(AlarmHost* host, LONG channelId, int what) {
    if (!host || !host->m_hFrame) return false;
    FrameQueue().Put(host->m_hFrame, FrameWork{SdkAlarmEvent{0, channelId, CString()}, what});
    return true;
}

size_t QueuedAlarmWork() { return FrameQueue().Size(); }

void SetAlarmHost(AlarmHost* host) {
    // What was queued for another frame (or none) is not this one's.
    FrameQueue().Clear();
    g_host.store(host);
    SetAlarmRecordStarter(host ? StartFromSettings : nullptr);
}

AlarmHost* GetAlarmHost() { return g_host.load(); }

void SetAlarmSoundPlayer(AlarmSoundPlayer player) { g_player.store(player); }

void PlayAlarmSoundFile(const wchar_t* path) {
    AlarmSoundPlayer p = g_player.load();
    (p ? p : DefaultPlayer)(path);
}
void SetAlarmSleeper(AlarmSleeper sleeper) { g_sleeper.store(sleeper); }
int SoundingAlarms() {
    std::lock_guard<std::mutex> lock(g_soundMu);
    return int(g_sounding.size());
}

int CALLBACK SdkMessageCallback(LONG command, LONG loginId, char* buffer, DWORD length, void*) {
    ScopedLock<CModelLock> callback(g_csSdkCallback);
    if (theApp.m_bExiting || length == 0 || !buffer) return 0;
    if (command == DVR_COMMAND_SAVE_FAILED) {
        AlarmHost* host = GetAlarmHost();
        if (length != sizeof(SaveFailedEntry) || !host || !host->m_hFrame) return 0;
        auto failure = std::make_unique<RecordingWriteFailure>();
        failure->loginId = loginId;
        std::memcpy(&failure->entry, buffer, sizeof failure->entry);
        vistrel::PostObjectAsWParam(host->m_hFrame, WM_RECORDING_WRITE_FAILED, std::move(failure));
        return 1;
    }
    if (command != DVR_COMMAND_ALARM) return 0;
    // Ids only: the records are looked up again under their locks wherever they are touched.
    const LONG devId = DeviceOfLoginId(loginId);
    if (!devId) return 0;
    AlarmHost* host = GetAlarmHost();

    for (const vistrel::model::AlarmEntry& e :
         vistrel::model::ReadAlarmEntries(reinterpret_cast<const uint8_t*>(buffer), length)) {
        if (!e.ChannelAlarm()) {
            TellUnknownKind(host, devId, e.libraryKind);
            continue;
        }
        const int kind = KindOfLibraryKind(e.libraryKind);
        LONG channelId = -1;
        bool enabled = false;
        {
            ScopedLock<CModelLock> servers(g_csServer);
            ScopedLock<CModelLock> channels(g_csChannel);
            const _SERVER_INFO__* server = FindServerInfo(devId);
            _CHANNEL_INFO__* channel = FindChannelOfServer(server, e.channel);
            if (channel) {
                // A device logged out or lost has had its states cleared: none is kept for
                // the next login.
                if (server->LoggedIn) channel->AlarmState[StateIndex(kind)] = e.state;
                channelId = channel->ChannelID;
                enabled = LinkageOf(channel, kind).enable != 0;
            }
        }
        if (channelId == -1) continue;
        // An end is handled though the alarm was disabled while on: what it started still ends.
        if (enabled || e.state == 0) HandleChannelAlarm(host, devId, channelId, e.state, e.libraryKind);
        CString text = GetLangString(vistrel::model::AlarmKindString(e.libraryKind));
        text += L" ";
        text += GetLangString(e.state ? lang::kOn : lang::kOff);
        QueueAlarmEvent(host, SdkAlarmEvent{devId, channelId, text});
    }
    return 1;
}

void HandleChannelAlarm(AlarmHost* host, LONG devId, LONG channelId, int state, int libraryKind) {
    ScopedLock<CModelLock> logout(g_csAlarmLogout);
    {
        ScopedLock<CModelLock> servers(g_csServer);
        const _SERVER_INFO__* server = FindServerInfo(devId);
        if (!server || !server->LoggedIn) return;
    }
    auto* task = new AlarmTask{devId, channelId, KindOfLibraryKind(libraryKind)};
    if (state)
        StartAlarmRecord(host, task);
    else
        StopAlarmRecord(host, task);
}

void StartAlarmRecord(AlarmHost* host, AlarmTask* task) {
    // The task is read here only.
    const AlarmTask t = *task;
    delete task;
    if (t.kind < ALARM_M || t.kind > ALARM_S) return;
    StartCalls calls;
    {
        ScopedLock<CModelLock> servers(g_csServer);
        ScopedLock<CModelLock> channels(g_csChannel);
        _SERVER_INFO__* server = nullptr;
        _CHANNEL_INFO__* channel = LockedChannel(t.devId, t.channelId, &server);
        if (!channel) return;
        const Linkage l = LinkageOf(channel, t.kind);
        if (!l.enable) return;
        if (l.flicker) channel->FlickerOn[t.kind] = 1;
        if (l.voice && !channel->SoundOn[t.kind]) StartSound(channel, t.kind);
        if (t.kind != ALARM_M) return;

        if (channel->AlarmVideoM && channel->MapVideoHandle == -1) PostMapVideo(host, channel, ALARM_MAP_VIDEO_START);
        calls.instance = server->Instance;
        calls.live = channel->LiveHandle;
        if (calls.live == -1) return;
        calls.wantRecord = channel->AlarmRecordM && !channel->AlarmRecording;
        calls.wantPicture = channel->AlarmCaptureM != 0;
        calls.device = server->ServerName;
        calls.port = server->DevPort;
        calls.number = channel->ChNo + 1;
    }
    // A path that cannot be made (too long for the channel's field, say) is told, as a refused start is.
    if (calls.wantRecord && !RecordPath(calls, &calls.record)) {
        calls.record.clear();
        PostEvent(host, t.devId, t.channelId, lang::kFailedStartRecording);
    }
    if (calls.wantPicture && !PicturePath(calls, &calls.picture)) {
        calls.picture.clear();
        PostEvent(host, t.devId, t.channelId, lang::kCaptureFailedOperationLog);
    }
    RunStartCalls(host, t.devId, t.channelId, std::move(calls));
}

void StopAlarmRecord(AlarmHost* host, AlarmTask* task) {
    const AlarmTask t = *task;
    delete task;
    if (t.kind < ALARM_M || t.kind > ALARM_S) return;
    LONG live = -1;
    bool stopRecording = false, flicker = false;
    {
        ScopedLock<CModelLock> servers(g_csServer);
        ScopedLock<CModelLock> channels(g_csChannel);
        _SERVER_INFO__* server = nullptr;
        _CHANNEL_INFO__* channel = LockedChannel(t.devId, t.channelId, &server);
        if (!channel) return;
        channel->SoundOn[t.kind] = 0;
        if (t.kind == ALARM_M) {
            PostMapVideo(host, channel, ALARM_MAP_VIDEO_STOP);
            stopRecording = channel->AlarmRecording != 0;
            live = channel->LiveHandle;
        }
        flicker = channel->FlickerOn[t.kind] != 0;
    }
    // A refused stop leaves it recording: the disk's look or the player's stop ends it.
    if (stopRecording) ChannelRecordings().Stop(Recordings::Kind::Alarm, t.channelId, live);
    if (flicker) ClearFlicker(host, t.channelId, t.kind);
}

std::vector<AlarmTask> ClearDeviceAlarms(LONG devId, const std::vector<_CHANNEL_INFO__*>& channels) {
    {
        std::lock_guard<std::mutex> lock(g_unknownMu);
        g_unknownKinds.erase(devId);
    }
    std::vector<AlarmTask> on;
    ScopedLock<CModelLock> hold(g_csChannel);
    for (_CHANNEL_INFO__* c : channels) {
        for (int k : {ALARM_M, ALARM_L, ALARM_S})
            if (c->AlarmState[StateIndex(k)]) on.push_back({devId, c->ChannelID, k});
        for (int k = 0; k < 3; ++k) c->SoundOn[k] = c->FlickerOn[k] = c->AlarmState[k] = 0;
    }
    return on;
}

namespace {

void LogAlarmEvent(const SdkAlarmEvent& event) {
    // The records may have gone since the event was queued: look them up again.
    _SERVER_INFO__* server = FindServerInfo(event.devId);
    if (!server) return;
    _CHANNEL_INFO__* channel = nullptr;
    if (event.channelId != -1) {
        channel = FindChannelInfo(event.channelId);
        if (!channel || channel->DevID != event.devId) return;
    }
    AddEventLog(LOG_ALARM, server, channel, event.text);
}

}  // namespace

LRESULT OnSdkAlarmMessage(WPARAM, LPARAM) {
    AlarmHost* host = GetAlarmHost();
    if (!host) return 0;
    for (const FrameWork& w : FrameQueue().Take(host->m_hFrame, kAlarmWorkShare)) {
        if (w.mapVideo >= 0)
            OnAlarmMapVideoMessage(host, WPARAM(w.event.channelId), w.mapVideo);
        else
            LogAlarmEvent(w.event);
    }
    return 0;
}

LRESULT OnRecordingWriteFailedMessage(WPARAM wParam, LPARAM) {
    std::unique_ptr<RecordingWriteFailure> failure =
        vistrel::Posted().Take<RecordingWriteFailure>(WM_RECORDING_WRITE_FAILED, wParam);
    if (failure) ChannelRecordings().WriteFailed(failure->loginId, failure->entry);
    return 0;
}

LRESULT OnAlarmMapVideoMessage(AlarmHost* host, WPARAM wParam, LPARAM lParam) {
    IAlarmMapVideo* popups = host ? host->m_pMapVideo : nullptr;
    if (!popups) return 0;
    _CHANNEL_INFO__* channel = FindChannelInfo(LONG(wParam));
    if (!channel) return 0;
    if (lParam == ALARM_MAP_VIDEO_START) {
        if (channel->MapVideoHandle != -1 || channel->MapVideoIndex >= 0) return 0;
        _SERVER_INFO__* server = FindServerInfo(channel->DevID);
        if (!server) return 0;
        const int index = popups->GetFreeMapVideoIndex();
        if (index < 0) return 0;
        popups->SetChannel(index, channel, server);
        popups->StartPlay(index, kMapVideoAlarmMode);
    } else {
        // Only a pop-up that the alarm opened closes with it.
        const int index = channel->MapVideoIndex;
        if (index >= 0 && popups->GetPlayState(index) == kMapVideoAlarmMode) popups->StopPlay(index);
    }
    return 0;
}

BOOL StartAlarmFlicker(AlarmHost* host) {
    if (!host || host->m_hFlickerThread) return FALSE;
    host->m_bFlicker = 1;
    host->m_hFlickerThread = CreateThread(nullptr, 0, AlarmFlickerThread, host, 0, nullptr);
    if (!host->m_hFlickerThread) host->m_bFlicker = 0;
    return host->m_hFlickerThread != nullptr;
}

void StopAlarmFlicker(AlarmHost* host) {
    if (!host || !host->m_hFlickerThread) return;
    host->m_bFlicker = 0;
    WaitForSingleObject(host->m_hFlickerThread, INFINITE);
    CloseHandle(host->m_hFlickerThread);
    host->m_hFlickerThread = nullptr;
}

void AlarmShutdownBegin(AlarmHost* host) {
    {
        ScopedLock<CModelLock> exit(g_csExit);
        theApp.m_bExiting = 1;
    }
    g_csSdkCallback.Lock();
    StopAlarmFlicker(host);
}

void AlarmShutdownWaitSound() { g_csSoundThread.Lock(); }

void AlarmShutdownEnd() {
    g_csSoundThread.Unlock();
    g_csSdkCallback.Unlock();
}
