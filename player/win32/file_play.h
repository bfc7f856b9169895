// Local-file play instances (type 0): a recording or AVI file read through its file reader and
// played by the stream instance's paced play loop, with fast, slow and backward play and seeks.
// The fetch runs on the decode step's work item, seeks by time at the next render tick on the
// timer thread, the control operations on the caller's thread. Owns its reader and its one
// frame buffer, which the play loop borrows for each decode step.
#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "play_instance.h"
#include "qdplay/file_fetch.h"
#include "qdplay/file_reader.h"
#include "vistrel/file_io.h"

namespace qdplay {

class CLocalFilePlay : public CNetFilePlay, private FetchHost {
public:
    CLocalFilePlay();
    ~CLocalFilePlay() override;

    int OpenPlayFile(const char* path, short kind) override;
    int ClosePlayFile() override;
    int StartPlay() override;
    int StopPlay() override;
    int SetPlayMode(int mode) override;
    // A conversion records through slot 0: while it runs, the caller's calls on that slot fail.
    int Startlocalrecord(const char* path, unsigned int kind, unsigned int index) override;
    int SwitchRecordFile(const char* path, unsigned int kind, unsigned int index) override;
    int Stoplocalrecord(unsigned int index) override;
    void SetBackwardFlag(int flag) override { backward_ = flag; }
    // kFail without a file, or when the file has no times to seek by (an AVI file not recorded
    // here, or a recording never closed).
    int SetCurPlayedTime(uint64_t micros) override;
    void SetCurPlayFrameNo(int frame) override;
    int GetPlayFileTimeRange(uint64_t* start, uint64_t* end) override;
    int GetPlayFileIFrameCount() override;
    uint64_t GetPlayFileTimeLastIFrame() override;
    int GetCurrentFrameNo() override;
    int FindIndexByTime(uint64_t micros) override;
    uint64_t GetIndexTime(int entry) override;
    uint16_t GetRecordType() override;
    FramePtr TakeNextFrame() override;
    bool StartH264ToAvi(const char* source, QDProgressFun fn, unsigned int user, const char* target) override;
    bool StopH264ToAvi() override;
    void FastTick() override;
    // Under the list lock, as the fetch lends it out: a decode step in flight as a capture
    // worker starts gives the frame back while the worker reads the file.
    void FreeFrame(FramePtr frame) override {
        input_.Locked([&] { fetch_.GiveBack(std::move(frame)); });
    }
    // Tests: starts and stops of a conversion waiting for the tick in progress to return.
    int TickWaiters() { return tickWaiters_; }
    // Tests: play starts waiting for a conversion's start or stop on another thread.
    int StartWaiters() { return startWaiters_; }
    // Tests: called as the conversion's start, or a caller's call on recording slot 0, is about to
    // take the slot.
    static void (*slotPauseForTests)();
    // Tests: called as a conversion's stop is about to let go of the source and its file.
    static void (*stopPauseForTests)();

protected:
    bool RepositionInput() override;
    bool HasFile();

private:
    // The caller's call on a recording slot; on slot 0 refused while a conversion holds it.
    int OnCallersSlot(unsigned int index, const std::function<int()>& call);
    // FetchHost
    bool SoundOpen() override { return input_.SoundOpen(); }
    bool Recording() override { return input_.AnyRecording(); }
    bool PassOn(const Frame& frame) override { return input_.PassOn(frame); }
    const AesDecryptor* Key() override;

    vistrel::StdFileSystem fs_;
    std::mutex fileLock_;  // the reader against the fetch
    std::unique_ptr<IFileReader> reader_;
    uint16_t fileKind_ = 0;
    FileFetch fetch_;
    std::atomic<int> backward_{0};
    std::mutex seekLock_;
    bool seekPending_ = false;
    uint64_t seekTime_ = 0;

    // The conversion: written by Start and Stop on the caller's thread, read by FastTick on the
    // timer thread only while the fast timer is attached.
    void Report(uint16_t state, uint32_t percent);
    static void Report(QDProgressFun fn, unsigned int user, const std::string& source, uint16_t state, uint32_t percent);
    // The conversion ends: no further ticks; the AVI file is complete before the report.
    void EndConversion(uint16_t state);
    void ConvertTick();
    // A tick in progress reads the conversion's state and reports; a stop from another thread
    // waits until it has returned (without convertLock_: a report's callback may start or stop
    // a conversion itself). The end report comes once the conversion has let go of everything
    // (finalReport_), from copies: a start need not wait for it, and a stop from a thread
    // answering a sent message does not (the report may be waiting for that very answer), so
    // that stop may return while the end report already under way still runs.
    bool TickInProgress(bool spareFinalReport = false);
    void WaitForTickToLeave(bool spareFinalReport = false);
    std::mutex tickLock_;
    std::condition_variable tickLeft_;
    bool inTick_ = false;
    bool finalReport_ = false;
    // Start and Stop against each other; recursive: a failed start calls back, and the callback
    // may stop or destroy the instance.
    std::recursive_mutex convertLock_;
    std::atomic<bool> converting_{false};
    std::string source_;
    QDProgressFun progress_ = nullptr;
    unsigned int progressUser_ = 0;
    uint32_t iFrames_ = 0;
    int64_t lastPercent_ = -1;
    std::atomic<int> tickWaiters_{0};
    std::atomic<int> startWaiters_{0};
};

}  // namespace qdplay
