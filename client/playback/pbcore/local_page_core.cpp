/*
 * Maps slider positions to speed codes and back, steps pages and picks the tool bar's look,
 * keeping no state. Raw positions go through SnapSpeedPosition before SpeedCodeOfPosition, which
 * looks up exact steps only.
 */
#include "local_page_core.h"

namespace vistrel::pbcore {

namespace {
// Speed code by slider step (position / 10).
}  // namespace

int SnapSpeedPosition(int position) {
    int snapped = position / 10 * 10;
    const int rest = position % 10;
    if (rest >= 5) snapped += 10;
    // Division truncates toward zero, so -7 has remainder -7 and moves to -10; the clamp then
    // lifts it to 0.
    if (rest <= -5) snapped -= 10;
    return snapped < kSpeedMin ? kSpeedMin : snapped > kSpeedMax ? kSpeedMax : snapped;
}

int SpeedCodeOfPosition(int position) {
    // Tested before the table is read, so the index stays within 0 to 12.
    if (position < kSpeedMin || position > kSpeedMax || position % 10) return 1;
    return kSpeedCodes[position / 10];
}

int SpeedPositionOfCode(int code) {
    for (int step = 0; step < 13; ++step)
        if (kSpeedCodes[step] == code) return step * 10;
    return kSpeedNormal;
}

int StepPage(int page, int perPage, bool next) {
    if (next) return page < LastPage(perPage) ? page + 1 : page;
    return page > 0 ? page - 1 : page;
}

LocalToolStates LocalToolbarFor(int state, bool stepping) {
    const Btn O = Btn::Off, I = Btn::On;
    if (state == kWndPlaying) return stepping ? LocalToolStates{I, I, O, I, I, I} : LocalPlayingLook();
    if (state == kWndPaused) return {Btn::Keep, I, O, I, I, I};
    return {O, O, O, O, O, O};
}

LocalToolStates LocalPlayingLook() {
    const Btn O = Btn::Off, I = Btn::On;
    return {I, O, I, I, I, I};
}

}  // namespace vistrel::pbcore
