#include "download_core.h"

#include "device_kind.h"

namespace vistrel::pbcore {

bool ListedInRange(int64_t entryStart, int64_t entryEnd, int64_t begin, int64_t end) {
    return entryEnd >= begin && entryStart < end;
}

PollEnd RunDownloadPoller(int devType, const DownloadPollIo& io, int64_t deadlineMs) {
    // A dump's progress goes by the login id: no transfer to look for, and every change is posted.
    const bool dump = vistrel::model::KindOf(devType).play.download == vistrel::model::PbDownload::Dump;
    const int64_t started = io.nowMs();
    long last = -1;
    bool moved = false;
    auto finish = [&](int value) {
        io.stopTransfer();
        // Off the list before the end is posted: the window reads the list when it gets the end.
        if (io.remove) io.remove();
        // A stop that took the transfer off the list first owns its end.
        if (io.stopped()) return PollEnd::Stopped;
        if (value != 100 && io.discard) io.discard();
        io.post(value);
        return value == 100 ? PollEnd::Finished : PollEnd::Failed;
    };
    for (;;) {
        if (io.stopped()) return PollEnd::Stopped;
        if (!dump && io.present && !io.present()) return PollEnd::Gone;
        const long pos = io.position();
        if (io.stopped()) return PollEnd::Stopped;
        if (pos == 100) return finish(100);
        if (pos < 0 || pos > 100) return finish(-1);
        if (pos > 0) moved = true;
        if (dump ? pos != last : pos > 0) io.post(int(pos));
        last = pos;
        if (!moved && io.nowMs() - started >= deadlineMs) return finish(-1);
        io.sleep(1000);
    }
}

std::wstring DownloadTargetName(int devType, int channel, const FileTime& entryStart, const FileTime& entryEnd,
                                const FileTime& chosenDay) {
    if (vistrel::model::KindOf(devType).play.download == vistrel::model::PbDownload::None) return {};
    return DownloadFileName(channel, DownloadStartTime(devType, entryStart, chosenDay), entryEnd, devType);
}

std::wstring NumberedTargetName(std::wstring_view name, int copy) {
    if (copy <= 0) return std::wstring(name);
    size_t dot = name.rfind(L'.');
    if (dot == std::wstring_view::npos) dot = name.size();
    return std::wstring(name.substr(0, dot)) + L"_" + std::to_wstring(copy) + std::wstring(name.substr(dot));
}

}  // namespace vistrel::pbcore
