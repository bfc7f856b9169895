/*
 * Simulates downloading recordings: it makes files of H.264 clips repeated to fill a time range,
 * at a set pace and with faults on request. Prepare checks a request, opens the file and writes
 * its head; Start then gives the transfer to a thread of its own, where Run calls WriteStep tick
 * by tick, while WriteNow does the same steps at once on the caller's thread. The lock mu_ guards
 * the table and each transfer's state, but the writing happens outside it. Callers follow a
 * transfer with Position and end it with Stop, which joins the thread. RunDownloadControl drives
 * all this by JSON commands.
 */
#include "dremsim/downloads.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include <nlohmann/json.hpp>

#include "dremsim/access_units.h"
#include "dremsim/avi_writer.h"
#include "dremsim/numbers.h"
#include "dremsim/picture.h"
#include "dremsim/recordings.h"

namespace dremsim {
namespace {

// The pause between two writing steps of a transfer, and so also the longest a changed fault or
// link waits to be noticed between writes.
constexpr auto kStep = std::chrono::milliseconds(20);
// The results of WriteStep.
constexpr int kMore = 0, kDone = 1, kFailed = -1;

// No zero bytes, so no emulation prevention is needed around it.
const uint8_t kGroupRecordId[16] = {0x44, 0x72, 0x65, 0x6D, 0x47, 0x72, 0x6F, 0x75,
                                    0x70, 0x52, 0x65, 0x63, 0x6F, 0x72, 0x64, 0x21};

}  // namespace

// Cuts a raw stream into access units, with a key frame flag for each at the same position in
// keys. The bytes are copied, so the input may go away afterwards.
std::shared_ptr<ClipUnits> SplitClip(const uint8_t* s, size_t size) {
    auto clip = std::make_shared<ClipUnits>();
    const AccessUnitSplitter::Sink add = [&](const uint8_t* unit, size_t n, bool key) {
        clip->units.emplace_back(unit, unit + n);
        clip->keys.push_back(key);
    };
    AccessUnitSplitter split;
    split.Feed(s, size, add);
    // Finish gets the same sink as Feed, so a unit that it hands out at the end of the input joins
    // the clip too.
    split.Finish(add);
    // A clip must open with a key frame. Then every unit belongs to some group, and the list of
    // key positions made in Prepare is not empty, which WriteStep needs because it divides by its
    // length.
    if (clip->units.empty() || !clip->keys[0]) return nullptr;
    return clip;
}

// Builds an H.264 SEI unit that marks a group with its channel and second: start code, type 6,
// payload type 5 for user data, a size byte, the 16-byte id, the text and a closing 0x80.
// ReadGroupRecord is its inverse.
std::vector<uint8_t> GroupRecord(int channel, int64_t civilSecond) {
    const CivilTime t = FromCivilSeconds(civilSecond);
    char text[64];
    const int n = std::snprintf(text, sizeof text, "channel=%d time=%04d-%02d-%02d %02d:%02d:%02d", channel, t.year,
                                t.month, t.day, t.hour, t.minute, t.second);
    // 7 bytes of head, the id, the text and the closing byte. For channel 3 and a four-digit year
    // the text has 34 characters, so the size byte holds 50 and the unit takes 58 bytes.
    std::vector<uint8_t> out(7 + sizeof kGroupRecordId + size_t(n) + 1, 0);
    // One size byte is enough: H.264 needs a second only from 255 up, and a text that fits the
    // buffer keeps the payload at 79 or less.
    const uint8_t head[] = {0, 0, 0, 1, 0x06, 0x05, uint8_t(sizeof kGroupRecordId + size_t(n))};
    std::memcpy(out.data(), head, sizeof head);
    std::memcpy(out.data() + sizeof head, kGroupRecordId, sizeof kGroupRecordId);
    std::memcpy(out.data() + sizeof head + sizeof kGroupRecordId, text, size_t(n));
    out.back() = 0x80;
    return out;
}

// Returns the text of a group record, or an empty string for any other unit.
std::string ReadGroupRecord(const uint8_t* unit, size_t size) {
    // At least 8 bytes make unit[6] readable and keep size - 7 below from wrapping around. The
    // compare is by length because the start code holds zero bytes.
    if (size < 8 || std::memcmp(unit, "\0\0\0\1\x06\x05", 6) != 0) return {};
    const size_t payload = unit[6];
    // The payload must have room for the id and must lie inside the unit before the id is
    // compared.
    if (payload < sizeof kGroupRecordId || payload > size - 7) return {};
    if (std::memcmp(unit + 7, kGroupRecordId, sizeof kGroupRecordId) != 0) return {};
    return std::string(reinterpret_cast<const char*>(unit + 7 + sizeof kGroupRecordId),
                       payload - sizeof kGroupRecordId);
}

const char* DownloadStateName(DownloadState s) {
    switch (s) {
    case DownloadState::Running: return "running";
    case DownloadState::Stalled: return "stalled";
    case DownloadState::Failed: return "failed";
    case DownloadState::Complete: return "complete";
    }
    // Reached only for a value outside the enumeration.
    return "?";
}

// One download. The table and the thread share it by shared_ptr, so it outlives its removal from
// the table while Stop waits for the thread.
struct DownloadTable::Transfer {
    DownloadRequest req;
    int32_t handle = 0;
    std::vector<std::shared_ptr<const ClipUnits>> clips;  // by position in req.channels
    std::vector<std::vector<size_t>> groups;              // key frame positions of each clip
    std::unique_ptr<vistrel::IFile> file;                 // written by the thread only, until Stop joined it
    std::unique_ptr<AviWriter> avi;
    uint64_t end = 0;    // raw dump: bytes written
    uint64_t total = 0;  // frames (AVI) or groups (dump)
    // Atomic because the thread counts up without the lock while Position and List read it.
    std::atomic<uint64_t> done{0};
    // Under the table's lock:
    DownloadState state = DownloadState::Running;
    // Set by the first Position call, which answers 0.
    bool asked = false;
    bool stop = false;
    // Set by Resume and consumed by Run, which alone moves the state from stalled back to running.
    bool resumed = false;
    bool closed = false;
    std::thread thread;

    // Clamped to 1..99, which leaves 0 for "nothing written" and 100 for a complete file. With a
    // total of 250, 1 frame gives 0 and is raised to 1, and 250 frames give 100 and are lowered to
    // 99 until the file is closed.
    int Percent() const {
        const uint64_t d = done.load();
        return int(std::min<uint64_t>(99, std::max<uint64_t>(1, total ? d * 100 / total : 1)));
    }
    // Finishes the file once; false when a write failed.
    bool Close() {
        // A repeated call reports success whatever the first one returned, so the first result is
        // the one to check.
        if (closed) return true;
        closed = true;
        bool ok = avi ? avi->Finish() : true;
        // Flush stands before ok so that it runs even when Finish has failed.
        ok = file->Flush() && ok;
        // The AVI writer was built on the file and must go before it.
        avi.reset();
        file.reset();
        return ok;
    }
};

DownloadTable::DownloadTable(vistrel::IFileSystem& fs, ClipOf clips, LinkOf linkOf)
    : fs_(fs), clips_(std::move(clips)), linkOf_(std::move(linkOf)) {}

// The threads use this table, so they must be joined before its members go; destroying a joinable
// std::thread would also end the program.
DownloadTable::~DownloadTable() { StopAll(); }

// The transfer of a request with its clips and its file's head written; null and why otherwise.
std::shared_ptr<DownloadTable::Transfer> DownloadTable::Prepare(const DownloadRequest& req, std::string* why) {
    // The comma operator stores the reason and then yields the null result, so why must point to a
    // string.
    if (req.channels.empty() || req.end < req.start) return *why = "an empty range or no channel", nullptr;
    if (req.path.empty()) return *why = "no path", nullptr;
    if (req.devType < 0 || req.devType > 3) return *why = "no such family", nullptr;
    auto t = std::make_shared<Transfer>();
    t->req = req;
    if (t->req.frameRate <= 0) t->req.frameRate = 25;
    for (int ch : req.channels) {
        auto clip = clips_(ch, req.sub);
        if (!clip) return *why = "no clip for channel " + std::to_string(ch), nullptr;
        std::vector<size_t> keys;
        for (size_t i = 0; i < clip->keys.size(); ++i)
            if (clip->keys[i]) keys.push_back(i);
        t->clips.push_back(clip);
        t->groups.push_back(keys);
    }
    // Both ends count: a range from second 10 to second 10 is one second long.
    const uint64_t seconds = uint64_t(req.end - req.start + 1);
    // Family 1 counts groups, one per channel and second; the others count frames. Ten seconds
    // make 20 groups for two channels, or 250 frames at 25 per second.
    t->total = req.devType == 1 ? seconds * req.channels.size() : seconds * uint64_t(t->req.frameRate);
    // Opened only after the request and its clips have passed, so a refusal above creates no file.
    t->file = fs_.Open(req.path, vistrel::FileMode::CreateReadWrite);
    if (!t->file) return *why = "cannot create the file", nullptr;
    bool ok = true;
    if (req.devType <= 1) {
        // Raw H.264 led by the family record: a dump (1) or a recording of one channel (0).
        const auto head = FamilyRecord(req.devType, req.channels);
        ok = t->file->WriteAt(0, head.data(), head.size());
        t->end = head.size();
    } else {
        t->avi = std::make_unique<AviWriter>(*t->file);
        AviFormat format;
        format.width = req.width;
        format.height = req.height;
        format.frameRate = t->req.frameRate;
        format.family = FamilyRecord(req.devType, req.channels);
        ok = t->avi->Start(format);
    }
    if (!ok) {
        // The writer and the file are released before the path is removed, so no half-written file
        // is left open or on disk.
        t->avi.reset();
        t->file.reset();
        fs_.Remove(req.path);
        return *why = "cannot write the file", nullptr;
    }
    return t;
}

// Works in three stages: reserve a handle under the lock, make the file without it, then publish
// the transfer under it. Returns 0 with a reason in why when it fails.
int32_t DownloadTable::Start(const DownloadRequest& req, std::string* why) {
    int32_t handle = 0;
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (req.devType == 1) {
            // A dump uses the login id itself as its handle, so each login id can have one dump at
            // a time, and a finished one blocks the next until Stop is called.
            if (transfers_.count(req.loginId)) return *why = "a dump of this login id runs", 0;
            handle = req.loginId;
        } else {
            handle = TakeNumber(next_, kDownloads, [&](int32_t n) { return transfers_.count(n) != 0; });
            if (!handle) return *why = "every transfer handle is in use", 0;
        }
        // Position, Stop, Resume and List treat a null entry as absent, while the handle search
        // above counts it as taken.
        transfers_[handle] = nullptr;  // reserved while the file is made
    }
    // File work and the clip callback run without mu_, so other transfers are not held up
    // meanwhile.
    auto t = Prepare(req, why);
    std::lock_guard<std::mutex> lock(mu_);
    if (!t) {
        // Gives the reserved handle back.
        transfers_.erase(handle);
        return 0;
    }
    t->handle = handle;
    transfers_[handle] = t;
    // Started while mu_ is held: Stop cannot find the entry before the thread member is set, and
    // Run waits for the lock in its first step. The lambda's copy of t keeps the transfer alive
    // for the thread.
    t->thread = std::thread([this, t] { Run(t); });
    return handle;
}

// Writes a whole file before returning. The transfer does not enter the table, so pace, link and
// faults do not apply to it and no lock is needed.
bool DownloadTable::WriteNow(const DownloadRequest& req, std::string* why) {
    auto t = Prepare(req, why);
    if (!t) return false;
    int step = kMore;
    while (step == kMore) step = WriteStep(*t, 1 << 16);
    // Close runs after a failed step as well, so that the file is released either way.
    const bool closed = t->Close();
    if (step == kFailed || !closed) return *why = "a write failed", false;
    return true;
}

// Writes up to frames frames (whole groups for a dump, at least one): kDone
// once all are written, kFailed when the file refused a write.
int DownloadTable::WriteStep(Transfer& t, int frames) {
    bool ok = true;
    while (ok && t.done < t.total && frames > 0) {
        // done is both the count so far and the index of the next frame or group, so each call
        // goes on where the last one ended.
        const uint64_t i = t.done;
        if (t.req.devType != 1) {
            const ClipUnits& c = *t.clips[0];
            // The clip repeats until the range is full: with 50 units, frame 120 is unit 20.
            const auto& u = c.units[i % c.units.size()];
            if (t.avi) {
                ok = t.avi->AddFrame(u.data(), u.size(), c.keys[i % c.units.size()]);
            } else {
                ok = t.file->WriteAt(t.end, u.data(), u.size());
                if (ok) t.end += u.size();
            }
            --frames;
        } else {
            // Groups are ordered by second, then by channel. With two channels, i = 5 is the
            // second channel at start + 2.
            const size_t k = size_t(i % t.req.channels.size());
            const int64_t second = t.req.start + int64_t(i / t.req.channels.size());
            const ClipUnits& c = *t.clips[k];
            const auto& keys = t.groups[k];
            // The group is picked by the absolute second, so a given second shows the same group
            // in every dump of that clip: with 3 groups, second 100 takes group 1.
            const size_t g = size_t(uint64_t(second) % keys.size());
            // A group runs up to the next key frame, or to the end of the clip for the last one.
            const size_t from = keys[g], to = g + 1 < keys.size() ? keys[g + 1] : c.units.size();
            std::vector<uint8_t> bytes = GroupRecord(t.req.channels[k], second);
            for (size_t u = from; u < to; ++u) bytes.insert(bytes.end(), c.units[u].begin(), c.units[u].end());
            ok = t.file->WriteAt(t.end, bytes.data(), bytes.size());
            if (ok) t.end += bytes.size();
            // A group is not split, so frames may drop below zero; that ends the loop.
            frames -= int(to - from);
        }
        // Counted only after the write succeeded, so the progress shown does not run ahead of the
        // file.
        if (ok) ++t.done;
    }
    if (!ok) return kFailed;
    return t.done >= t.total ? kDone : kMore;
}

// The thread of one transfer. Each tick waits, asks for the link, decides under the lock what to
// do and then writes without it; it ends on a stop, a failure or completion.
void DownloadTable::Run(const std::shared_ptr<Transfer>& t) {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mu_);
            // True means that stop was set, and the thread leaves at once; a timeout gives false
            // and is the normal tick.
            if (wake_.wait_for(lock, kStep, [&] { return t->stop; })) return;
        }
        // The callback runs without mu_, so it cannot block the table or deadlock through a lock
        // of its own.
        const TransferLink link = linkOf_(t->req.loginId);
        int frames = 0;
        {
            std::lock_guard<std::mutex> lock(mu_);
            if (t->stop) return;
            if (t->state == DownloadState::Stalled) {
                if (!t->resumed) continue;
                t->state = DownloadState::Running;
                t->resumed = false;
            }
            const int percent = t->Percent();
            bool fail = false;
            if (link != TransferLink::Up) {
                // Only family 2 survives a lost link, by stalling until Resume; for the other
                // families, or any other link that is not up, the transfer fails.
                if (t->req.devType == 2 && link == TransferLink::Lost) {  // until resumed after the reconnection
                    t->state = DownloadState::Stalled;
                    continue;
                }
                fail = true;
            }
            // Percent is at least 1 even before the first write, so without the test on done a
            // failAt of 0 or 1 would strike before anything was written.
            if (faults_.failAt >= 0 && percent >= faults_.failAt && t->done > 0) fail = true;
            if (fail) {
                t->state = DownloadState::Failed;
                t->Close();
                return;
            }
            // A held transfer keeps ticking, so it still notices a stop, a link failure or the end
            // of the hold.
            if (faults_.neverStart || (faults_.holdAt >= 0 && percent >= faults_.holdAt && t->done > 0)) continue;
            // At a pace of 500 this is 500 * 20 / 1000 = 10 frames a tick. Below 50 the division
            // gives 0 and is raised to 1.
            frames = std::max(1, pace_ * int(kStep.count()) / 1000);
        }
        const int step = WriteStep(*t, frames);
        if (step == kMore) continue;
        const bool failed = step == kFailed;
        std::lock_guard<std::mutex> lock(mu_);
        // Stop closes the file itself once it has joined this thread.
        if (t->stop) return;
        const bool closed = t->Close();
        // A file that cannot be finished or flushed counts as failed even if all its frames were
        // written.
        t->state = failed || !closed ? DownloadState::Failed : DownloadState::Complete;
        return;
    }
}

// Answers nothing for an unknown handle, -1 after a failure, and otherwise 0 to 100.
std::optional<int> DownloadTable::Position(int32_t handle) {
    {
        // The wait uses a lock of its own and comes before mu_, so held callers do not stop the
        // transfers or Stop. The handle is looked up afterwards, and a transfer stopped meanwhile
        // is reported as unknown.
        std::unique_lock<std::mutex> hold(holdMu_);
        if (holdPositions_) {
            ++held_;
            holdCv_.wait(hold, [&] { return !holdPositions_; });
            --held_;
        }
    }
    std::lock_guard<std::mutex> lock(mu_);
    auto it = transfers_.find(handle);
    if (it == transfers_.end() || !it->second) return std::nullopt;
    Transfer& t = *it->second;
    if (t.state == DownloadState::Failed) return -1;
    // The first question gets 0 even if the file is already complete; only a failure is reported
    // ahead of it.
    if (!t.asked) {
        t.asked = true;
        return 0;
    }
    if (t.state == DownloadState::Complete) return 100;
    return t.done.load() == 0 ? 0 : t.Percent();
}

// Ends a transfer in any state and frees its handle; the file stays on disk. False for an unknown
// handle or one whose file is still being made.
bool DownloadTable::Stop(int32_t handle) {
    std::shared_ptr<Transfer> t;
    {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = transfers_.find(handle);
        if (it == transfers_.end() || !it->second) return false;
        t = it->second;
        // Erased under the lock, so of two callers with the same handle only one goes on to join
        // the thread.
        transfers_.erase(it);
        t->stop = true;
    }
    // All transfers wait on the same condition, so all are woken; those not stopped wait on.
    wake_.notify_all();
    // Joined without mu_, because Run takes that lock and could not finish otherwise.
    if (t->thread.joinable()) t->thread.join();
    std::lock_guard<std::mutex> lock(mu_);
    // Does nothing if the thread has already closed the file.
    t->Close();
    return true;
}

// Accepts only a stalled transfer whose link is up again. It just leaves a mark, and writing goes
// on at the thread's next tick.
bool DownloadTable::Resume(int32_t handle) {
    std::shared_ptr<Transfer> t;
    {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = transfers_.find(handle);
        if (it == transfers_.end() || !it->second || it->second->state != DownloadState::Stalled) return false;
        t = it->second;
    }
    if (linkOf_(t->req.loginId) != TransferLink::Up) return false;
    std::lock_guard<std::mutex> lock(mu_);
    t->resumed = true;
    return true;
}

void DownloadTable::StopAll() {
    std::vector<int32_t> handles;
    {
        std::lock_guard<std::mutex> lock(mu_);
        // Handles are collected first because Stop takes mu_ itself and erases from the map being
        // walked.
        for (auto& [h, t] : transfers_)
            if (t) handles.push_back(h);
    }
    for (int32_t h : handles) Stop(h);
}

// Running transfers pick up the new pace at their next tick.
void DownloadTable::SetPace(int framesPerSecond) {
    std::lock_guard<std::mutex> lock(mu_);
    pace_ = std::max(1, framesPerSecond);
}

void DownloadTable::SetFaults(const DownloadFaults& f) {
    std::lock_guard<std::mutex> lock(mu_);
    faults_ = f;
}

void DownloadTable::Release() {
    std::lock_guard<std::mutex> lock(mu_);
    // Ends only the hold at a percent; the other faults stay set.
    faults_.holdAt = -1;
}

void DownloadTable::HoldPositions(bool hold) {
    {
        std::lock_guard<std::mutex> lock(holdMu_);
        // Changed under holdMu_ so that a caller about to wait in Position cannot miss the
        // wake-up.
        holdPositions_ = hold;
    }
    holdCv_.notify_all();
}

int DownloadTable::HeldPositions() {
    std::lock_guard<std::mutex> lock(holdMu_);
    return held_;
}

// Unlike Position, this does not use up a transfer's first 0, and a failed one shows how far it
// came, with the failure in its state.
std::vector<DownloadInfo> DownloadTable::List() {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<DownloadInfo> out;
    for (auto& [h, t] : transfers_) {
        if (!t) continue;
        const int percent = t->state == DownloadState::Complete ? 100 : t->done.load() ? t->Percent() : 0;
        out.push_back({h, t->req.devType, t->req.loginId, t->req.path, percent, t->state});
    }
    return out;
}

// Either writes one recording at once or adjusts pace and faults and then lists the downloads. An
// empty object changes nothing and is the way to just get the list.
bool RunDownloadControl(DownloadTable& table, const char* command, size_t size, std::string& reply) {
    using nlohmann::json;
    const json cmd = json::parse(command, command + size, nullptr, false);
    auto refuse = [&](const std::string& why) {
        reply = json{{"error", why}}.dump();
        return false;
    };
    if (!cmd.is_object()) return refuse("not a JSON object");
    if (cmd.value("op", "") == "write_recording") {
        DownloadRequest r;
        CivilTime from, to;
        const auto channels = cmd.find("channels");
        // A missing path reads as null here, which is not a text and is refused like a wrong type.
        if (!cmd.contains("family") || !cmd["family"].is_number_integer() || channels == cmd.end() ||
            !channels->is_array() || channels->empty() || !cmd.value("path", json()).is_string() ||
            !ParseCivil(cmd.value("start", ""), false, &from) || !ParseCivil(cmd.value("end", ""), false, &to))
            return refuse("write_recording takes family, channels, start, end and path");
        r.devType = cmd["family"].get<int>();
        for (const auto& c : *channels) {
            if (!c.is_number_integer() || c.get<int>() < 0 || c.get<int>() > 255)
                return refuse("channels are numbers 0..255");
            r.channels.push_back(c.get<int>());
        }
        // Only a dump, family 1, can mix several channels in one file.
        if (r.devType != 1 && r.channels.size() != 1) return refuse("families 0, 2 and 3 record one channel");
        r.start = ToCivilSeconds(from);
        r.end = ToCivilSeconds(to);
        r.path = cmd["path"].get<std::string>();
        r.sub = cmd.value("sub", false);
        r.width = r.sub ? 352 : 704;
        r.height = r.sub ? 288 : 576;
        std::string why;
        if (!table.WriteNow(r, &why)) return refuse(why);
        reply = json{{"written", r.path}}.dump();
        return true;
    }
    auto percent = [&](const char* key, int* out) {
        auto it = cmd.find(key);
        if (it == cmd.end()) return true;
        // Checked as long long before the read as int, where 4294967296 would be cut to 0 and
        // pass.
        if (!it->is_number_integer() || it->get<long long>() < 0 || it->get<long long>() > 100) return false;
        *out = it->get<int>();
        return true;
    };
    DownloadFaults f;
    if (!percent("fail_at", &f.failAt) || !percent("hold_at", &f.holdAt))
        return refuse("fail_at and hold_at are percents 0..100");
    auto flag = [&](const char* key, bool* out) {
        auto it = cmd.find(key);
        if (it == cmd.end()) return true;
        if (!it->is_boolean()) return false;
        *out = it->get<bool>();
        return true;
    };
    bool release = false, hold = false;
    if (!flag("never_start", &f.neverStart) || !flag("release", &release) || !flag("hold_positions", &hold))
        return refuse("never_start, release and hold_positions are true or false");
    // This is the last check that can refuse, so a refused command has changed neither pace nor
    // faults.
    if (auto it = cmd.find("pace"); it != cmd.end()) {
        if (!it->is_number_integer() || it->get<long long>() < 1 || it->get<long long>() > 1000000)
            return refuse("pace is frames per second, 1..1000000");
        table.SetPace(it->get<int>());
    }
    // The faults are replaced as a set: naming one of the three puts the other two back to their
    // defaults.
    if (cmd.contains("fail_at") || cmd.contains("never_start") || cmd.contains("hold_at")) table.SetFaults(f);
    // Comes after SetFaults, so release wins over a hold_at in the same command.
    if (release) table.Release();
    // Tests for the key, not its value, because false is what lets the held callers go.
    if (cmd.contains("hold_positions")) table.HoldPositions(hold);
    json list = json::array();
    for (const DownloadInfo& d : table.List())
        list.push_back({{"handle", d.handle},
                        {"type", d.devType},
                        {"login_id", d.loginId},
                        {"path", d.path},
                        {"percent", d.percent},
                        {"state", DownloadStateName(d.state)}});
    reply = json{{"downloads", list}, {"held_positions", table.HeldPositions()}}.dump();
    return true;
}

}  // namespace dremsim
