// The channels' running recordings and their one owner: a wall window's recording of its live
// player (Kind::Window), an alarm reaction's recording of that player (Kind::Alarm) and a
// remote playback window's clip of one channel (Kind::Clip); one of each kind per channel.
//
// The views (the wall window, the playback window) and the alarm reactions ask; the owner makes
// the device library's calls (through Calls, which tests replace), is the only writer of the
// channel record's recording fields (Recording and RecordFileName, AlarmRecording and
// AlarmRecordPath, RemoteClipping and RemoteClipPath, under g_csChannel) and ends every
// recording in one place: its fields are cleared and its file, once the library closed it, is
// named with the end time ("-hhmmss" before its extension; a file under 30 KiB keeps its
// name). A file the library still holds at the end is named at a later look, with that time.
//
// When a recording stops:
// - a start needs Room() to be Enough: the reserve free on the save folder's disk;
// - Look() reads the free space once for every running file (the main frame runs it every
//   vistrel::kRecordingCheckMs). Below the reserve each recording stops with its entry
//   lang::kRecordingStoppedFreeDisk; a full disk (under one MB free), or a failed write the
//   library reported (WriteFailed: it counts for every recording then running), stops each
//   with lang::kRecordingStoppedDiskFull. A stop the library refuses leaves the recording
//   running and is tried at each look; lang::kFailedStopRecording is logged once per
//   recording until its state changes (a stop, or the disk fine again);
// - a file that has not grown for StillSeconds() while its stream delivers is no evidence
//   about the disk (a library may hold a low bit rate's writes for long): it gets one entry,
//   lang::kRecordingFileNotGrowing, and the recording goes on;
// - the device's connection ended (ConnectionEnded): every recording of it ended with it and
//   nothing is asked of the library.
// The owner logs the reason of a stop it makes, then tells the view (RecordingView). A stop
// or start a view asks for is the view's to tell.
//
// Threads: the alarm reactions start, stop and end Kind::Alarm recordings on the library's
// thread; everything else runs on the user-interface thread, where the views are told. No
// lock is held across a library call or a view's. A view is known by its address while it
// records; it calls Drop before it goes.
#pragma once
#include <afxwin.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core_helpers.h"
#include "device_model.h"
#include "vistrel/disk_guard.h"
#include "vistrel/record_files.h"

class RecordingView;

class Recordings {
public:
    enum class Kind { Window, Alarm, Clip };
    // Why the owner ended a recording.
    enum class Why { BelowReserve, DiskFull, ConnectionEnded };

    // The library's calls and what else the owner asks of the system.
    struct Calls {
        LONG(WINAPI* save)(LONG, LONG, const char*, LONG, LONG, LONG) = DVR_SaveRealData;
        BOOL(WINAPI* stopSave)(LONG, LONG, LONG, LONG, LONG) = DVR_StopSaveRealData;
        ULONGLONG(WINAPI* liveBitRate)(LONG, LONG) = DVR_GetLiveBitRate;
        std::function<float()> freeSpaceMB = SaveFolderFreeSpaceMB;  // set before any recording runs
        // An operation entry of the channel (user-interface thread).
        void (*log)(LONG devId, LONG channelId, const CString& text) = LogOperation;
        static void LogOperation(LONG devId, LONG channelId, const CString& text);
    };

    struct Request {
        Kind kind = Kind::Window;
        RecordingView* view = nullptr;  // Window and Clip: told of the owner's stops
        LONG devId = 0, channelId = -1, instance = 0;
        LONG handle = -1;   // the live player (Window, Alarm) or the playback (Clip)
        LONG channel = 0;   // a clip's channel, from 0
        int devType = 0;    // names the file at its end
        std::wstring path;  // fits the record's field
    };
    // Started: the fields name it. NoRoom: Room() was not Enough, nothing asked. Refused: the
    // library refused, or the channel is gone or records so already. Left: an alarm's player
    // left the channel while it started: it was stopped and named at once.
    enum class Started { Started, NoRoom, Refused, Left };
    Started Start(const Request& r);

    // The channel's recording of that kind stops (handle: only one on that player, -1 any).
    // Stopped: ended (kept: its file long enough to keep, now named); Refused: it goes on;
    // Nothing: no such recording, or another stop of it is under way.
    enum class Stopped { Nothing, Stopped, Refused };
    Stopped Stop(Kind kind, LONG channelId, LONG handle = -1, bool* kept = nullptr);
    // The library ended it without a stop (its player or playback stopped): it ends, no call,
    // nobody told. True when its file was long enough to keep.
    bool Ended(Kind kind, LONG channelId, LONG handle = -1);
    // Every recording of the device ended with its connection: ended, views told.
    void ConnectionEnded(LONG devId);
    // A size split (Window and Clip): the running file is stopped and named, and the recording
    // goes on in path. Refused: the stop was refused, the old file goes on; Ended: the new file
    // did not start (or path is empty), the recording ended; Nothing: no such recording.
    enum class Split { Split, Refused, Ended, Nothing };
    Split Restart(Kind kind, LONG channelId, const std::wstring& path);

    // What the save folder's disk leaves a recording now.
    vistrel::DiskRoom Room();
    // The look over every running file (see above).
    void Look();
    // The library told of a failed write (DVR_COMMAND_SAVE_FAILED): the disk counts as full for
    // every recording running now, which the look that follows at once stops.
    void WriteFailed(LONG loginId, const SaveFailedEntry& entry);
    // The view goes: its recordings are no longer told to it.
    void Drop(RecordingView* view);

    bool Records(Kind kind, LONG channelId) const;
    // The seconds a file may stand still while its stream delivers before its entry: 60, or
    // the whole-program tests' VISTREL_TEST_RECORDING_STILL_S (2 to 600).
    static int StillSeconds();
    // Files ended while the library held them, still to be named.
    size_t Unnamed() const;

    Calls calls;

private:
    struct Running {
        Kind kind = Kind::Window;
        RecordingView* view = nullptr;
        LONG devId = 0, channelId = -1, instance = 0, handle = -1, channel = 0;
        int devType = 0;
        std::wstring path;
        uint64_t serial = 0;
        bool stopping = false;     // a stop's library call is under way
        bool diskFull = false;     // a failed write was reported while it ran
        bool refusedTold = false;  // its refused stop is logged
        vistrel::RecordingWatch watch;
    };
    struct EndedFile {
        std::wstring path;
        int devType = 0;
        vistrel::FileTime end;
    };
    using Key = std::pair<int, LONG>;
    static Key KeyOf(Kind kind, LONG channelId) { return {int(kind), channelId}; }
    // Under g_csChannel: the record's fields of the kind set or cleared.
    static void WriteFields(_CHANNEL_INFO__* c, Kind kind, const std::wstring* path);
    // Under g_csChannel: the entry goes and its fields are cleared; what names its file after.
    EndedFile TakeOut(std::map<Key, Running>::iterator it);
    // Outside the lock: the file named with its end time (kept: long enough to keep). A move the
    // file's holder refuses is tried again at the next looks.
    bool Name(const EndedFile& file);
    void NameHeld();
    bool StreamRuns(const Running& r);
    // A stop for the disk (UI thread): the library's stop, then the entry and the view told;
    // a refusal logged once.
    void StopFor(Key key, uint64_t serial, Why why);

    std::map<Key, Running> m_running;  // under g_csChannel
    std::vector<EndedFile> m_unnamed;  // under g_csChannel
    uint64_t m_serial = 0;             // under g_csChannel
};

// What shows a running recording: the wall window, the remote playback window.
class RecordingView {
public:
    // Whether the stream recorded delivers now (not paused, not stalled); asked of a file
    // that did not grow.
    virtual bool StreamRuns() = 0;
    // The owner ended the view's recording (its fields are cleared, its entry written): the
    // view shows it stopped. kept: its file was long enough to keep.
    virtual void RecordingStopped(Recordings::Why why, bool kept) = 0;

protected:
    ~RecordingView() = default;
};

// The one owner of the client's recordings.
Recordings& ChannelRecordings();
