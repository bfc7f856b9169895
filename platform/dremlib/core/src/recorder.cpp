#include "dremsim/recorder.h"

#include <condition_variable>
#include <thread>

#include "dremsim/media.h"
#include "vistrel/bytes.h"

namespace dremsim {

struct Recorder::Recording {
    std::string path;
    int channel = 0;
    uint32_t growBytes = 0;
    bool fed = false;
    bool keyed = false;  // a fed recording has had its first key frame
    std::mutex mu;  // everything below
    std::unique_ptr<vistrel::IFile> file;
    uint64_t size = 0;
    uint32_t chunks = 0;
    bool stop = false;
    std::condition_variable wake;
    std::thread writer;

    // Appends at the end of what was written; a failed write leaves the size.
    void Append(const std::vector<uint8_t>& bytes) {
        if (file->WriteAt(size, bytes.data(), bytes.size())) size += bytes.size();
    }
    void AppendChunk(uint32_t bytes) { Append(RecordingChunk(channel, chunks++, bytes)); }
};

Recorder::Recorder(vistrel::IFileSystem& fs, std::chrono::milliseconds period) : fs_(fs), period_(period) {}

Recorder::~Recorder() { StopAll(); }

Recorder::Start Recorder::Begin(int32_t player, const std::string& path, const RecordingSpec& spec) {
    return Open(player, path, &spec, nullptr);
}

Recorder::Start Recorder::BeginFed(int32_t player, const std::string& path, const std::vector<uint8_t>& lead) {
    return Open(player, path, nullptr, &lead);
}

Recorder::Start Recorder::Open(int32_t player, const std::string& path, const RecordingSpec* specp,
                               const std::vector<uint8_t>* lead) {
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (!open_.emplace(player, nullptr).second) return Start::AlreadyRecording;  // the slot is ours now
    }
    auto r = std::make_unique<Recording>();
    r->path = path;
    r->fed = lead != nullptr;
    r->file = fs_.Open(path, vistrel::FileMode::CreateReadWrite);
    if (!r->file) {
        std::lock_guard<std::mutex> lock(mu_);
        open_.erase(player);
        return Start::CannotCreate;
    }
    if (lead) {
        r->Append(*lead);
        std::lock_guard<std::mutex> lock(mu_);
        open_[player] = std::move(r);
        return Start::Started;
    }
    const RecordingSpec& spec = *specp;
    r->channel = spec.channel;
    r->growBytes = spec.growBytes;
    const auto header = RecordingHeader();
    r->Append(header);
    if (spec.recordBytes > header.size()) r->AppendChunk(uint32_t(spec.recordBytes - header.size()));
    Recording* raw = r.get();
    r->writer = std::thread([raw, period = period_] {
        std::unique_lock<std::mutex> lock(raw->mu);
        while (!raw->wake.wait_for(lock, period, [raw] { return raw->stop; }))
            if (raw->growBytes) raw->AppendChunk(raw->growBytes);
    });
    std::lock_guard<std::mutex> lock(mu_);
    open_[player] = std::move(r);
    return Start::Started;
}

bool Recorder::Append(int32_t player, const uint8_t* bytes, size_t size, bool key) {
    std::lock_guard<std::mutex> lock(mu_);  // held: a stop waits for the write
    auto it = open_.find(player);
    if (it == open_.end() || !it->second || !it->second->fed) return false;
    Recording& r = *it->second;
    std::lock_guard<std::mutex> fileLock(r.mu);
    r.keyed = r.keyed || key;
    if (r.keyed && r.file && r.file->WriteAt(r.size, bytes, size)) r.size += size;
    return true;
}

void Recorder::Finish(Recording& r) {
    {
        std::lock_guard<std::mutex> lock(r.mu);
        r.stop = true;
    }
    r.wake.notify_all();
    if (r.writer.joinable()) r.writer.join();
    std::lock_guard<std::mutex> lock(r.mu);
    if (r.fed) {
        r.file->Flush();
        r.file.reset();
        return;
    }
    uint8_t riff[4], movi[4];
    vistrel::StoreU32(riff, RiffSize(r.size));
    vistrel::StoreU32(movi, MoviSize(r.size));
    r.file->WriteAt(kRiffSizeOffset, riff, 4);
    r.file->WriteAt(kMoviSizeOffset, movi, 4);
    r.file->Flush();
    r.file.reset();
}

std::optional<Recorder::Finished> Recorder::Stop(int32_t player) {
    std::unique_ptr<Recording> r;
    {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = open_.find(player);
        if (it == open_.end() || !it->second) return std::nullopt;  // a start still running counts as not recording
        r = std::move(it->second);
        open_.erase(it);
    }
    Finish(*r);
    return Finished{r->path, r->size};
}

std::vector<std::pair<int32_t, Recorder::Finished>> Recorder::StopAll() {
    std::map<int32_t, std::unique_ptr<Recording>> open;
    {
        std::lock_guard<std::mutex> lock(mu_);
        for (auto it = open_.begin(); it != open_.end();) {
            if (it->second) {
                open.emplace(it->first, std::move(it->second));
                it = open_.erase(it);
            } else {
                ++it;
            }
        }
    }
    std::vector<std::pair<int32_t, Finished>> finished;
    for (auto& [player, r] : open) {
        Finish(*r);
        finished.push_back({player, Finished{r->path, r->size}});
    }
    return finished;
}

}  // namespace dremsim
