/*
 * Decides what a wall window's menu offers, when a recording moves to a new file and which flags a
 * setup frame gets, from the arguments alone and without shared state. LiveMenu uses
 * DisplayTypeOfCommand to tick the current display type, so menu ids and type numbers are matched
 * in one place. NewSetupFlags builds on ModelListed, BuildNumber and ModelWithoutExtraPages, asked
 * in that order.
 */
#include "live_tools.h"

#include "lang_ids.h"

namespace wallcore {

std::vector<LiveMenuItem> LiveMenu(const LiveMenuInput& in) {
    const bool idle = !in.playing;
    std::vector<LiveMenuItem> items;
    items.push_back({ID_VIDEO_CAPTURE, lang::kCapturePreviewPlaybackWindow, idle, false});
    // Stopping is never greyed, even in an idle window, because the channel can record without the
    // window playing.
    if (in.recording)
        items.push_back({ID_VIDEO_STOP_RECORD, lang::kStopRecording, false, false});
    else
        items.push_back({ID_VIDEO_START_RECORD, lang::kStartRecording, idle, false});
    items.push_back({ID_WALL_CLOSE, lang::kCloseChannel, idle, false});
    if (in.bitRateShown)
        items.push_back({ID_WALL_HIDE_BIT_RATE, lang::kHideBitRate, false, false});
    else
        items.push_back({ID_WALL_SHOW_BIT_RATE, lang::kShowBitRate, idle || in.fullScreen, false});
    items.push_back({ID_WALL_RESTORE_PICTURE, lang::kRestorePicture, idle || !in.regionZoomed, false});
    items.push_back({0, -1, false, false});
    items.push_back({ID_VIDEO_PREV_PAGE, lang::kPreviousPage, in.page <= 0, false});
    items.push_back({ID_VIDEO_NEXT_PAGE, lang::kNextPage, in.page >= in.lastPage, false});
    if (in.fullScreen)
        items.push_back({ID_VIDEO_LEAVE_FULL_SCREEN, lang::kExitFullScreen, false, false});
    else
        items.push_back({ID_VIDEO_FULL_SCREEN, lang::kFullScreenPreviewLocalPlayback, false, false});
    if (in.devType2) {
        items.push_back({0, -1, false, false});
        const struct {
            int id, lang;
        } types[] = {{ID_WALL_DISPLAY_TYPE3, lang::kOriginalRatio},
                     {ID_WALL_DISPLAY_TYPE1, lang::kN43},
                     {ID_WALL_DISPLAY_TYPE2, lang::kN169},
                     {ID_WALL_DISPLAY_TYPE0, lang::kFillWindow}};
        // The item whose type equals displayType is ticked; a value outside 0 to 3 ticks none.
        for (const auto& t : types) items.push_back({t.id, t.lang, idle, DisplayTypeOfCommand(t.id) == in.displayType});
    }
    return items;
}

int DisplayTypeOfCommand(int id) {
    switch (id) {
    case ID_WALL_DISPLAY_TYPE3: return 3;
    case ID_WALL_DISPLAY_TYPE1: return 1;
    case ID_WALL_DISPLAY_TYPE2: return 2;
    case ID_WALL_DISPLAY_TYPE0: return 0;
    default: return -1;
    }
}

bool RollOverDue(uint64_t fileBytes, int recFileSizeMiB, bool restarting) {
    if (restarting) return true;
    // The shift drops the part of a MiB: 31457279 bytes give 29 and miss a setting of 30, one byte
    // more gives 30 and meets it. The sign test comes first, since a negative setting would turn
    // huge as unsigned.
    return recFileSizeMiB > 0 && (fileBytes >> 20) >= uint64_t(recFileSizeMiB);
}

bool ModelListed(uint32_t code) {
    switch (code) {
    case 5400:
    case 7400:
    case 7401:
    case 7402:
    case 10600:
    case 10601:
    case 10602:
    case 11700:
    case 11701:
    case 12000:
    case 12001:
    case 12002:
    case 12100:
    case 12101:
    case 12102: return true;
    default: return false;
    }
}

bool ModelWithoutExtraPages(uint32_t code) {
    return (code >= 7600 && code <= 7606) || (code >= 10700 && code <= 10707) || (code >= 12400 && code <= 12405) ||
           code == 12409 || code == 13000 || code == 13001 || code == 14001;
}

uint32_t BuildNumber(std::string_view build) {
    const size_t point = build.find('.');
    if (point == std::string_view::npos) return 0;
    uint32_t n = 0;
    for (size_t i = 0; i < point && build[i] >= '0' && build[i] <= '9'; ++i) {
        // At the limit, 100000000 * 10 + 9 still fits 32 bits. Stopping early leaves a number far
        // above 2422, so the comparison in NewSetupFlags comes out the same.
        if (n > 100000000u) break;  // far above every build number; no overflow
        n = n * 10 + uint32_t(build[i] - '0');
    }
    return n;
}

NewFrameFlags NewSetupFlags(uint32_t capFlags, uint32_t modelCode, std::string_view build, uint32_t features) {
    NewFrameFlags f{};
    // A set capability bit 0 takes a listed model out of this rule, and the build or model rule
    // below then decides.
    f.listed = (capFlags & 1u) == 0 && ModelListed(modelCode) ? 1 : 0;
    if (f.listed) {
        f.extraPages = modelCode == 5400 ? 1 : 0;
    } else if (BuildNumber(build) >= 2422) {
        // From build 2422 on, feature bit 26 alone decides and the model no longer matters.
        f.extraPages = (features >> 26) & 1u;
    } else {
        f.extraPages = ModelWithoutExtraPages(modelCode) ? 0 : 1;
    }
    return f;
}

}  // namespace wallcore
