// The client's private window messages, in one list: each number with what it
// carries and whether it is posted or sent. The device library's own messages
// (dremlib.h) are part of the check below: no two messages may share a number,
// except the pairs listed in kSharedMessageNumbers, whose receivers never meet.
// Add a message here, never in a module's header. A message that hands over an object
// carries a ticket of posted_objects.h, never an address: any program can post to our windows.
#pragma once
#include <cstddef>

#include "dremlib.h"

// ---- controls (posted to the control's parent unless said otherwise)
#define WM_CHECKLIST_CHANGED 0x52C   // posted; wParam control ID (0 from the header to its list), lParam 0
#define WM_TIMEBAR_CLICK 0x590       // posted; wParam control ID, lParam row clicked
#define WM_TREE_DROP 0x670           // posted to the drop's receiver; wParam HTREEITEM dragged, lParam 0
#define WM_MAPPIN_POINT_MOVED 0x67A  // posted to the map view; wParam hot point ID, lParam CMapPin*
#define WM_MAPPIN_AREA_MOVED 0x67B   // posted to the map view; wParam hot area ID, lParam CMapPin*
#define WM_PTZ_PAD 0x688             // posted; wParam pad index, lParam 0 press or PTZ_PAD_RELEASE
#define WM_SLIDER_MOVING 0x28D1      // posted while dragged; wParam control ID, lParam position
#define WM_SLIDER_MOVED 0x28D2       // posted when released or set by key; wParam control ID, lParam position

// ---- pages and the main frame
#define WM_CFG_REFRESH 0x676        // posted by a setup frame to its shown page (or a page to itself); wParam, lParam 0
#define WM_CFG_SAVE 0x677           // posted by a setup frame to its shown page; wParam, lParam 0
#define WM_CFG_PREVIEW_START 0x678  // posted by the classic frame to its privacy-mask page; wParam, lParam 0
#define WM_CFG_PREVIEW_STOP 0x679   // posted by the classic frame to its privacy-mask page; wParam, lParam 0
#define WM_MAP_TREE_REFRESH 0x67D   // posted by the live-preview page to the e-map's map tree; wParam, lParam 0
#define WM_MAP_PINS_RELOAD 0x67C    // posted by the e-map page to itself, once per burst of asks; wParam, lParam 0
#define WM_POLL_GROUP_START 0x67E   // posted to the main frame; wParam, lParam 0
#define WM_POLL_GROUP_SHOW 0x67F    // posted by the polling thread to the main frame; wParam group ID, lParam 0
#define WM_SDK_ALARM 0x683          // posted to the main frame: alarm work queued (alarm_reactions.h); wParam, lParam 0
#define WM_POLL_PAGE_START 0x689    // posted to the main frame; wParam group ID, lParam 0
#define WM_POLL_PAGE_SHOW 0x68A     // posted by the polling thread to the main frame; wParam page ID, lParam 0
#define WM_MAPVIDEO_SHOW 0x68B      // posted by a map video pop-up to itself; wParam SW_SHOW or SW_HIDE, lParam 0
#define WM_CAPTURE_REQUEST 0x6A4    // posted by the device tree's capture thread to a wall window; wParam, lParam 0
#define WM_RECORD_ROLLOVER 0x6A5    // posted by the stream switch to a recording wall window; wParam, lParam 0
#define WM_SEARCH_DONE 0x6A2        // posted by the LAN search callback to the search dialog; wParam, lParam 0
#define WM_SEARCH_RESULT 0x6C1      // posted to the search dialog; wParam ticket of a SearchDeviceRecord, lParam 0
#define WM_SEARCH_ROWS 0x6A8  // posted by the LAN search callback to the search dialog: answers wait; wParam, lParam 0
#define WM_DOWNLOAD_LIST_READY 0x7E9  // posted by the list-filling thread to the download dialog; wParam, lParam 0
#define WM_DOWNLOAD_POS \
    0x674  // posted by a download poller to the download dialog; wParam row+fill, lParam percent or -1
#define WM_RESUME_DOWNLOAD 0x6A7   // posted by a device's login success to the download dialog; wParam its DevID
#define WM_CFG_UPGRADED 0x7E9      // posted by the upgrade page to the setup frame; wParam, lParam 0
#define WM_PB_SEARCH_RESULT 0x7F0  // posted to the search bar; wParam search number, lParam ticket of a PbSearchResult
#define WM_PB_SEARCH_DONE 0x7F1    // posted to the search bar; wParam search number, lParam 0
#define WM_AVI_CONVERT_DONE 0x7EB  // posted by the converter callback to its dialog; wParam 0 done, 1 failed; lParam 0
#define WM_AVI_CONVERT_POS 0x7EC   // posted by the converter callback to its dialog; wParam 0, lParam percent
#define WM_DEVICE_RIGHTS (WM_APP + 0x10C)  // posted by a device's login success to the device tree; wParam its DevID
#define WM_TALK_STATE 0x6A6     // posted by the device tree's talk to the wall's tool bar; wParam 1 on, 0 off
#define WM_PANEL_REFRESH 0x673  // posted by the preview's lower tabs to the panel shown; wParam, lParam 0
#define WM_EVENT_LOG_ROW \
    (WM_APP + 0x10A)  // posted by AddEventLog to the event lists; wParam kind, lParam an EventLogRow's ticket
#define WM_DB_ERROR_SHOW \
    (WM_APP + 0x10B)  // posted to the error sink's own window; lParam ticket of the error,
                      // or wParam 1 (lParam 0): show the burst gathered so far
#define WM_RECORDING_WRITE_FAILED \
    (WM_APP + 0x118)  // posted by the device library's message callback to the
                      // main frame; wParam ticket of a RecordingWriteFailure

// ---- the newer setup frame (it also sends WM_CFG_PREVIEW_STOP to its motion and privacy-mask pages)
#define WM_CFG_TEST_STARTED 0x685  // posted by a newer page to its frame before a test starts; wParam, lParam 0
#define WM_CFG_TEST_RESULT 0x686   // posted by a test thread to the newer frame; wParam the library's result, lParam 0
#define WM_CFG_NTP_SYNC \
    0x68C  // posted by the date page to the newer frame; wParam ticket of an NtpSyncRequest (thread frees)
#define WM_LOCAL_CAPTURE_DONE \
    0x675  // posted by the local display callback to the asking window; wParam, lParam 0 done or 1 failed
#define WM_LOCAL_PLAY_NOTIFY 0x68D  // posted by Dremlib to a family-2 local window; wParam 11 at the end, lParam 0
#define WM_CFG_RESULT 0x7E8         // posted by a newer page to its frame; wParam direction, lParam result

namespace vistrel {

struct MessageNumber {
    unsigned number;
    const char* name;
};

#define VISTREL_MESSAGE(m) \
    MessageNumber { m, #m }
inline constexpr MessageNumber kClientMessages[] = {
    VISTREL_MESSAGE(WM_CHECKLIST_CHANGED),
    VISTREL_MESSAGE(WM_TIMEBAR_CLICK),
    VISTREL_MESSAGE(WM_TREE_DROP),
    VISTREL_MESSAGE(WM_MAPPIN_POINT_MOVED),
    VISTREL_MESSAGE(WM_MAPPIN_AREA_MOVED),
    VISTREL_MESSAGE(WM_PTZ_PAD),
    VISTREL_MESSAGE(WM_SLIDER_MOVING),
    VISTREL_MESSAGE(WM_SLIDER_MOVED),
    VISTREL_MESSAGE(WM_CFG_REFRESH),
    VISTREL_MESSAGE(WM_CFG_SAVE),
    VISTREL_MESSAGE(WM_CFG_PREVIEW_START),
    VISTREL_MESSAGE(WM_CFG_PREVIEW_STOP),
    VISTREL_MESSAGE(WM_MAP_TREE_REFRESH),
    VISTREL_MESSAGE(WM_MAP_PINS_RELOAD),
    VISTREL_MESSAGE(WM_POLL_GROUP_START),
    VISTREL_MESSAGE(WM_POLL_GROUP_SHOW),
    VISTREL_MESSAGE(WM_SDK_ALARM),
    VISTREL_MESSAGE(WM_POLL_PAGE_START),
    VISTREL_MESSAGE(WM_POLL_PAGE_SHOW),
    VISTREL_MESSAGE(WM_MAPVIDEO_SHOW),
    VISTREL_MESSAGE(WM_CAPTURE_REQUEST),
    VISTREL_MESSAGE(WM_RECORD_ROLLOVER),
    VISTREL_MESSAGE(WM_SEARCH_DONE),
    VISTREL_MESSAGE(WM_SEARCH_RESULT),
    VISTREL_MESSAGE(WM_SEARCH_ROWS),
    VISTREL_MESSAGE(WM_DOWNLOAD_LIST_READY),
    VISTREL_MESSAGE(WM_DOWNLOAD_POS),
    VISTREL_MESSAGE(WM_RESUME_DOWNLOAD),
    VISTREL_MESSAGE(WM_CFG_UPGRADED),
    VISTREL_MESSAGE(WM_EVENT_LOG_ROW),
    VISTREL_MESSAGE(WM_DB_ERROR_SHOW),
    VISTREL_MESSAGE(WM_RECORDING_WRITE_FAILED),
    VISTREL_MESSAGE(WM_PANEL_REFRESH),
    VISTREL_MESSAGE(WM_TALK_STATE),
    VISTREL_MESSAGE(WM_DEVICE_RIGHTS),
    VISTREL_MESSAGE(WM_PB_SEARCH_RESULT),
    VISTREL_MESSAGE(WM_PB_SEARCH_DONE),
    VISTREL_MESSAGE(WM_AVI_CONVERT_DONE),
    VISTREL_MESSAGE(WM_AVI_CONVERT_POS),
    VISTREL_MESSAGE(WM_CFG_TEST_STARTED),
    VISTREL_MESSAGE(WM_CFG_TEST_RESULT),
    VISTREL_MESSAGE(WM_CFG_NTP_SYNC),
    VISTREL_MESSAGE(WM_CFG_RESULT),
    VISTREL_MESSAGE(WM_LOCAL_CAPTURE_DONE),
    VISTREL_MESSAGE(WM_LOCAL_PLAY_NOTIFY),
    // the device library's
    VISTREL_MESSAGE(WM_DEVICE_EVENT),
    VISTREL_MESSAGE(WM_REALPLAY_RESULT),
    VISTREL_MESSAGE(WM_PLAYBACK_STARTED),
    VISTREL_MESSAGE(WM_PLAYBACK_FAILED),
};
#undef VISTREL_MESSAGE

// Numbers two messages may share: they go to window classes that never receive the other.
struct SharedNumber {
    const char* first;
    const char* second;
};
inline constexpr SharedNumber kSharedMessageNumbers[] = {
    {"WM_DOWNLOAD_LIST_READY", "WM_CFG_UPGRADED"},  // the download dialog; the setup frames
};

constexpr bool SameName(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

constexpr bool SharingAllowed(const char* a, const char* b) {
    for (const auto& s : kSharedMessageNumbers)
        if ((SameName(s.first, a) && SameName(s.second, b)) || (SameName(s.first, b) && SameName(s.second, a)))
            return true;
    return false;
}

// True when no two messages of the list share a number, but for the allowed pairs.
template <size_t N>
constexpr bool AllDistinct(const MessageNumber (&list)[N]) {
    for (size_t i = 0; i < N; ++i)
        for (size_t j = i + 1; j < N; ++j)
            if (list[i].number == list[j].number && !SharingAllowed(list[i].name, list[j].name)) return false;
    return true;
}

static_assert(AllDistinct(kClientMessages), "two client messages share a number");

}  // namespace vistrel
