/*
 * Works out the remote-playback page's window layout, button states, texts, menu and picture
 * coordinates from plain values. For the tool bar, SetForWindow first reduces the selected
 * window's situation to a button set, and StatesOf then expands that set into one state for each
 * button. Page rules share kPbWindows and LastPage, so the slots and the greying of the menu's
 * page items follow the same window count.
 */
#include "pb_page_core.h"

#include <algorithm>
#include <cstdio>

#include "lang_ids.h"

namespace vistrel::pbcore {

int LastPage(int perPage) { return perPage <= 0 ? 0 : (kPbWindows + perPage - 1) / perPage - 1; }

// The remainder fills a last page that runs past window 15 from window 0 again: with 9 per page,
// page 1 shows windows 9 to 15, then 0 and 1.
int WindowInSlot(int page, int perPage, int slot) { return (page * perPage + slot) % kPbWindows; }

bool OnPage(int window, int page, int perPage) {
    // Slots are walked one by one because a wrapped page is no single range, and a window can lie
    // on two pages.
    for (int slot = 0; slot < perPage; ++slot)
        if (WindowInSlot(page, perPage, slot) == window) return true;
    return false;
}

ButtonStates StatesOf(ButtonSet set, bool downloadOpen) {
    const Btn off = Btn::Off, on = Btn::On, keep = Btn::Keep;
    // Only the Stopped and PlayOnly sets use this; Paused turns play on even while the download
    // dialog is open.
    const Btn playOn = downloadOpen ? keep : on;
    switch (set) {
    // The values are positional and follow the field order of ButtonStates, so reordering that
    // struct changes every row here.
    case ButtonSet::Stopped: return {playOn, off, off, off, off, on, off, off, off};
    case ButtonSet::Playing: return {off, on, on, off, on, off, on, on, keep};
    case ButtonSet::Paused: return {on, off, on, on, on, off, on, on, keep};
    case ButtonSet::Downloading: return {off, off, off, off, off, keep, off, off, on};
    case ButtonSet::PlayOnly: return {playOn, off, off, off, off, off, off, off, off};
    case ButtonSet::DownloadOnly: return {off, off, off, off, off, on, off, off, off};
    case ButtonSet::AllDisabled: break;
    }
    return {off, off, off, off, off, off, off, off, keep};
}

ButtonSet SetForWindow(int state, bool singleFrame, int rowSegments, bool canPlay, bool canDownload) {
    // The window's state is tested before segments and rights, so a window in use keeps its
    // controls even when its row is empty. Single-frame stepping takes the Paused set, which
    // enables play for resuming.
    if (state == kWndPlaying) return singleFrame ? ButtonSet::Paused : ButtonSet::Playing;
    if (state == kWndPaused) return ButtonSet::Paused;
    if (rowSegments <= 0) return ButtonSet::AllDisabled;
    if (canPlay && canDownload) return ButtonSet::Stopped;
    if (canPlay) return ButtonSet::PlayOnly;
    if (canDownload) return ButtonSet::DownloadOnly;
    return ButtonSet::AllDisabled;
}

std::string BitRateText(uint64_t bitsPerSecond) {
    const uint64_t bytes = bitsPerSecond / 8;
    char text[40];
    // The division to KB is done in whole numbers, so the decimal is always 0: 1536 bytes per
    // second reads 1.0 KB/S.
    if (bytes < 1024)
        std::snprintf(text, sizeof text, "%d Byte/S", int(bytes));
    else
        std::snprintf(text, sizeof text, "%.1f KB/S", double(bytes / 1024));
    return text;
}

MarkPlace MarkOf(int pictureWidth) {
    // Whole multiples only: a width of 704 gives k = 2, so height 50, x = 176 x 3 = 528 and y =
    // 40.
    const int k = pictureWidth >= 300 ? pictureWidth / 300 : 1;
    return {25 * k, (std::max(pictureWidth, 0) / 4) * 3, 20 * k};
}

bool ZoomRegion(Point start, Point end, int areaWidth, int areaHeight, int pictureWidth, int pictureHeight,
                Region* out) {
    // On false the output region is left untouched, and the tests on the area also guard the
    // divisions below.
    if ((start.x == end.x && start.y == end.y) || areaWidth <= 0 || areaHeight <= 0 || pictureWidth <= 0 ||
        pictureHeight <= 0)
        return false;
    // Taking the smaller and larger coordinate makes the drag's direction irrelevant: from 300 to
    // 100 in an area 400 wide gives 0.25 and 0.75, which is 176 to 528 on a picture 704 wide.
    const double l = double(std::min(start.x, end.x)) / areaWidth, r = double(std::max(start.x, end.x)) / areaWidth;
    const double t = double(std::min(start.y, end.y)) / areaHeight, b = double(std::max(start.y, end.y)) / areaHeight;
    *out = {int32_t(l * pictureWidth), int32_t(t * pictureHeight), int32_t(r * pictureWidth),
            int32_t(b * pictureHeight)};
    return true;
}

bool RubberBand(Point start, Point current, int areaWidth, int areaHeight, int pictureWidth, int pictureHeight,
                Region* out) {
    if (areaWidth <= 0 || areaHeight <= 0) return false;
    // The corners stay in drag order, unlike in ZoomRegion, so left exceeds right when the drag
    // goes leftwards.
    auto sx = [&](int x) { return int32_t(unsigned(x) * unsigned(pictureWidth) / unsigned(areaWidth)); };
    auto sy = [&](int y) { return int32_t(unsigned(y) * unsigned(pictureHeight) / unsigned(areaHeight)); };
    *out = {sx(start.x), sy(start.y), sx(current.x), sy(current.y)};
    return true;
}

std::vector<MenuItem> PlaybackMenu(const MenuInput& in) {
    std::vector<MenuItem> items;
    items.push_back({ID_VIDEO_CAPTURE, lang::kCapturePreviewPlaybackWindow, in.stopped});
    // While a clip runs, the stop item stays enabled whatever the window's state; only the start
    // item depends on it.
    if (in.clipping)
        items.push_back({ID_VIDEO_STOP_RECORD, lang::kStopRecording, false});
    else
        items.push_back({ID_VIDEO_START_RECORD, lang::kStartRecording, in.stopped});
    if (in.bitRateShown)
        items.push_back({ID_PB_HIDE_BIT_RATE, lang::kHideBitRate, false});
    else
        items.push_back({ID_PB_SHOW_BIT_RATE, lang::kShowBitRate, in.stopped || in.fullScreen});
    items.push_back({ID_PB_RESTORE_PICTURE, lang::kRestorePicture, in.stopped || !in.regionZoomed});
    items.push_back({0, -1, false});
    items.push_back({ID_VIDEO_PREV_PAGE, lang::kPreviousPage, in.page <= 0});
    items.push_back({ID_VIDEO_NEXT_PAGE, lang::kNextPage, in.page >= LastPage(in.perPage)});
    if (in.fullScreen)
        items.push_back({ID_VIDEO_LEAVE_FULL_SCREEN, lang::kExitFullScreen, false});
    else
        items.push_back({ID_VIDEO_FULL_SCREEN, lang::kFullScreenPreviewLocalPlayback, false});
    return items;
}

}  // namespace vistrel::pbcore
