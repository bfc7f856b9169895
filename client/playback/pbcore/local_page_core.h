// Rules of the local-playback page, free of windows: the speed slider's snap
// and its Dremlib speed codes both ways, the page steps of the window manager,
// and the tool bar's enabled controls for the selected window. Pure functions,
// called by the tool bar and the manager on the user-interface thread.
#pragma once
#include "pb_page_core.h"

namespace vistrel::pbcore {

constexpr int kSpeedMin = 0, kSpeedMax = 120, kSpeedNormal = 40;
// The DVR_SetPlayMode codes of the slider's steps of 10, from position 0.
inline constexpr int kSpeedCodes[13] = {7, 6, 5, 4, 1, 16, 17, 18, 19, 20, 21, 22, 23};

// The position snapped to the nearest multiple of 10 (a remainder below 5 goes
// down), then clamped to 0-120.
int SnapSpeedPosition(int position);
// The DVR_SetPlayMode code of a snapped position: 7, 6, 5, 4 slow, 1 normal at
// 40, 16 to 23 fast. A position off the table gives 1.
int SpeedCodeOfPosition(int position);
// The slider position of a window's code; 40 for a code off the table.
int SpeedPositionOfCode(int code);

// The page after a step of the manager: unchanged on page 0 going back and on
// the last page (LastPage) going on.
int StepPage(int page, int perPage, bool next);

// The tool bar's controls by the selected window's state (kWndPlaying,
// kWndPaused, kWndStopped) and single-frame flag; Keep leaves a control as it is.
struct LocalToolStates {
    Btn zoom, play, pause, stop, frame, speed;
};
LocalToolStates LocalToolbarFor(int state, bool stepping);
// After a play, a resume or a speed change: the playing look.
LocalToolStates LocalPlayingLook();

}  // namespace vistrel::pbcore
