// The client's menu commands, in one list: each number with the pop-up menu that
// offers it. A number names one command: the video windows of the wall, of remote
// playback and of local playback share the name (and the number) of what they
// have in common, and each window answers only the commands of its own menu. The
// check below refuses two names with one number and numbers a menu item cannot carry.
// Add a command here, never in a module's header. No Windows header: the portable
// cores include it too.
#pragma once
#include <cstddef>

// X(name, number); in order of number.
#define VISTREL_CLIENT_COMMANDS(X)                                                               \
    /* the device tree's menu of an area */                                                      \
    X(ID_AREA_ADD, 30001)                                                                        \
    X(ID_AREA_RENAME, 30002)                                                                     \
    X(ID_AREA_ADD_DEVICE, 30003)                                                                 \
    X(ID_AREA_DELETE, 30004)                                                                     \
    X(ID_AREA_SEARCH, 30005) /* LAN device search */                                             \
    /* the device tree's menu of a device */                                                     \
    X(ID_DEVICE_PROPERTIES, 30006)                                                               \
    X(ID_DEVICE_DELETE, 30007)                                                                   \
    X(ID_DEVICE_LOGIN, 30008)                                                                    \
    X(ID_DEVICE_LOGOUT, 30009)                                                                   \
    X(ID_DEVICE_CONFIG, 30010) /* remote configuration */                                        \
    X(ID_DEVICE_TALK, 30011)                                                                     \
    X(ID_DEVICE_OPEN_ALL, 30012)                                                                 \
    X(ID_DEVICE_CLOSE_ALL, 30013)                                                                \
    X(ID_DEVICE_CAPTURE_ALL, 30014)                                                              \
    X(ID_DEVICE_RECORD_ALL, 30015)                                                               \
    X(ID_DEVICE_STOP_RECORD_ALL, 30016)                                                          \
    X(ID_DEVICE_MAIN_STREAM, 30017) /* all channels */                                           \
    X(ID_DEVICE_SUB_STREAM, 30018)                                                               \
    /* the device tree's menu of an area, again */                                               \
    X(ID_AREA_EXPAND, 30019)                                                                     \
    X(ID_AREA_COLLAPSE, 30020)                                                                   \
    X(ID_AREA_LOGIN_ALL, 30021)                                                                  \
    X(ID_AREA_LOGOUT_ALL, 30022)                                                                 \
    /* the device tree's menu of a channel */                                                    \
    X(ID_CHANNEL_RENAME, 30023)                                                                  \
    X(ID_CHANNEL_ALARM, 30024) /* alarm linkage */                                               \
    X(ID_CHANNEL_MAIN_STREAM, 30025)                                                             \
    X(ID_CHANNEL_SUB_STREAM, 30026)                                                              \
    /* the preview's event lists (alarm and operation) */                                        \
    X(ID_EVENT_LIST_CLEAR, 30027)                                                                \
    /* video windows: VIDEO in the menus of all three kinds or of wall and remote playback, */   \
    /* WALL the wall's, PB remote playback's, LOCAL local playback's */                          \
    X(ID_VIDEO_CAPTURE, 30028)                                                                   \
    X(ID_VIDEO_START_RECORD, 30029) /* wall: recording; remote playback: a clip */               \
    X(ID_VIDEO_STOP_RECORD, 30030)                                                               \
    X(ID_WALL_CLOSE, 30031)                                                                      \
    X(ID_VIDEO_FULL_SCREEN, 30032)                                                               \
    X(ID_VIDEO_LEAVE_FULL_SCREEN, 30033)                                                         \
    X(ID_WALL_RESTORE_PICTURE, 30034)                                                            \
    X(ID_LOCAL_OPEN_FILE, 30035)                                                                 \
    X(ID_WALL_SHOW_BIT_RATE, 30036)                                                              \
    X(ID_WALL_HIDE_BIT_RATE, 30037)                                                              \
    X(ID_PB_SHOW_BIT_RATE, 30038)                                                                \
    X(ID_PB_HIDE_BIT_RATE, 30039)                                                                \
    /* the e-map: map tree, map picture and pin menus (the map view takes them as one range) */  \
    X(ID_MAP_ADD, 30040)                                                                         \
    X(ID_MAP_RENAME, 30041)                                                                      \
    X(ID_MAP_DELETE, 30042)                                                                      \
    X(ID_MAP_ADD_HOT_AREA, 30043)                                                                \
    X(ID_MAP_AREA_PROPERTIES, 30044)                                                             \
    X(ID_MAP_AREA_DELETE, 30045)                                                                 \
    X(ID_MAP_POINT_PROPERTIES, 30046)                                                            \
    X(ID_MAP_POINT_DELETE, 30047)                                                                \
    /* the local settings' poll-group editor */                                                  \
    X(ID_POLL_EDITOR_ADD_GROUP, 30049)                                                           \
    X(ID_POLL_EDITOR_EDIT_GROUP, 30050)                                                          \
    X(ID_POLL_EDITOR_DELETE_GROUP, 30051)                                                        \
    X(ID_POLL_EDITOR_RENAME_CHANNEL, 30052)                                                      \
    X(ID_POLL_EDITOR_DELETE_CHANNEL, 30053)                                                      \
    /* the preview's poll-group tree, a group's menu (30059-30064 but the video windows' two) */ \
    X(ID_POLLGROUP_OPEN, 30059)                                                                  \
    X(ID_POLLGROUP_CLOSE, 30060)                                                                 \
    X(ID_PB_RESTORE_PICTURE, 30061)                                                              \
    X(ID_LOCAL_RESTORE_PICTURE, 30062)                                                           \
    X(ID_POLLGROUP_SHOW, 30063)                                                                  \
    X(ID_POLLGROUP_STOP, 30064)                                                                  \
    /* the P2P servers dialog, its server and group trees */                                     \
    X(ID_P2P_EDIT_SERVER, 30065)                                                                 \
    X(ID_P2P_DELETE_SERVER, 30066)                                                               \
    X(ID_P2P_RENAME_GROUP, 30067)                                                                \
    X(ID_P2P_DELETE_GROUP, 30068)                                                                \
    X(ID_P2P_REMOVE_SERVER, 30069) /* from the group */                                          \
    /* the preset panel's list */                                                                \
    X(ID_PRESET_TOGGLE, 30070) /* enable or disable */                                           \
    X(ID_PRESET_SET, 30071)                                                                      \
    X(ID_PRESET_CALL, 30072)                                                                     \
    /* a wall window's display types (DevType 2), then the video windows' page steps */          \
    X(ID_WALL_DISPLAY_TYPE3, 30073) /* original ratio */                                         \
    X(ID_WALL_DISPLAY_TYPE1, 30074) /* 4:3 */                                                    \
    X(ID_WALL_DISPLAY_TYPE2, 30075) /* 16:9 */                                                   \
    X(ID_WALL_DISPLAY_TYPE0, 30076) /* fill the window */                                        \
    X(ID_VIDEO_PREV_PAGE, 30077)                                                                 \
    X(ID_VIDEO_NEXT_PAGE, 30078)                                                                 \
    /* the local playback's file list */                                                         \
    X(ID_PBL_CONVERT_AVI, 30080) /* the H.264-to-AVI converter */

#define VISTREL_COMMAND_ENUM(name, number) name = number,
enum ClientCommand { VISTREL_CLIENT_COMMANDS(VISTREL_COMMAND_ENUM) };
#undef VISTREL_COMMAND_ENUM

namespace vistrel {

struct CommandNumber {
    unsigned number;
    const char* name;
};

#define VISTREL_COMMAND_ROW(name, number) CommandNumber{number, #name},
inline constexpr CommandNumber kClientCommands[] = {VISTREL_CLIENT_COMMANDS(VISTREL_COMMAND_ROW)};
#undef VISTREL_COMMAND_ROW

// A menu item's id is the low word of WM_COMMAND's wParam; 0 is a separator and
// 0xE000 up belongs to the framework's and the system menu's commands.
constexpr bool MenuNumber(unsigned number) { return number > 0 && number < 0xE000; }

// True when every command has a number of its own that a menu item can carry.
template <size_t N>
constexpr bool AllDistinct(const CommandNumber (&list)[N]) {
    for (size_t i = 0; i < N; ++i) {
        if (!MenuNumber(list[i].number)) return false;
        for (size_t j = i + 1; j < N; ++j)
            if (list[i].number == list[j].number) return false;
    }
    return true;
}

static_assert(AllDistinct(kClientCommands), "two client menu commands share a number, or one is no menu id");

}  // namespace vistrel
