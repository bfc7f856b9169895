// Live calls of the wall windows for tests whose devices are not simulated: the
// test's own start and stop, and the other calls as quiet no-ops.
#pragma once
#include "live_video.h"

namespace livefakes {

inline BOOL WINAPI PlayRealStream(LONG, LONG) { return TRUE; }
inline BOOL WINAPI InsertPlayWnd(LONG, LONG, HWND, LONG, LONG) { return TRUE; }
inline LONG WINAPI GetPlayWndCount(LONG, LONG) { return 1; }
inline BOOL WINAPI RigisterDrawFun(LONG, LONG, DVR_DrawCallback, LONG, LONG, void*, LONG) { return TRUE; }

inline void Install(LONG(WINAPI* realPlay)(LONG, LONG, LONG, HWND, HWND, DWORD, LONG, LONG),
                    BOOL(WINAPI* stopRealPlay)(LONG, LONG, LONG)) {
    ChannelPlayers().calls = {realPlay, stopRealPlay, PlayRealStream, InsertPlayWnd, GetPlayWndCount, RigisterDrawFun};
}

}  // namespace livefakes
