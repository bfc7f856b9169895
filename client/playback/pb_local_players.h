// The record of calls a local-playback window makes for each way the library's local
// players play a kind's files (LocalPlayer of the kind's row): on the window's port,
// as a dump over the page's windows, by key frames, and the none row's record for a
// window without a file, whose calls take nothing and close nothing. Private to the
// window's two source files; user-interface thread only.
#pragma once
#include "pb_local_video.h"

struct CDlgPbLocalVideo::Player {
    // Opens the file in the kind's player for window w: the handle that names it and the
    // channels it has; false when the player does not take it.
    bool (*take)(CDlgPbLocalVideo& w, const vistrel::model::DeviceKind& kind, const char* path, LONG* handle,
                 DWORD* channels);
    // Starts the taken file (the window holds its kind, instance, handle and channels):
    // 1 playing, 0 refused (RefuseOpen).
    int (*start)(CDlgPbLocalVideo& w);
    // The progress tick: false when it met the end and closed the file.
    bool (*tick)(CDlgPbLocalVideo& w);
    // A seek to the slider's percent: FALSE when the library refused it.
    BOOL (*seek)(CDlgPbLocalVideo& w, int percent);
    // Closes the file, and the windows it played in go idle.
    void (*close)(CDlgPbLocalVideo& w);
    bool byPort;     // the library names the file by the window's port, else by its handle
    bool pageWide;   // the file's channels play in the page's windows (a dump)
    bool endNotice;  // the file's end comes by a notice to the window
    bool backward;   // a resume clears the backward flag

    // The record of a way: its calls and its flags (kByPort, kPageWide, kEndNotice, kBackward).
    template <class Way>
    static constexpr Player Of();
    struct NoFile;
    struct OnPort;
    struct Dump;
    struct KeyFrames;
};
