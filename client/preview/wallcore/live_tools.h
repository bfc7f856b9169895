// Rules of a wall window's tools and of the device tree's configuration and
// stream commands, apart from any window: the context menu of a wall window,
// the display type of a menu item, the size check that rolls a recording over,
// the flags the configuration dispatcher hands a newer setup frame, and the
// stream argument of a stored stream choice. Pure functions for the
// user-interface thread.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "client_commands.h"

namespace wallcore {

struct LiveMenuInput {
    bool playing = false;
    bool recording = false;  // the window's channel records
    bool bitRateShown = false;
    bool fullScreen = false;  // the preview's full screen
    bool regionZoomed = false;
    bool devType2 = false;  // the window's device is of type 2
    int displayType = 0;
    int page = 0, lastPage = 0;
};
struct LiveMenuItem {
    int id;         // 0: separator
    int langIndex;  // -1: separator
    bool greyed;
    bool checked;
};
// The items of a wall window's context menu, in order.
std::vector<LiveMenuItem> LiveMenu(const LiveMenuInput& in);
// The display type of the ID_WALL_DISPLAY_TYPE items; -1 for another id.
int DisplayTypeOfCommand(int id);

// A running recording starts a new file: the file has reached the RecFileSize
// setting (whole MiB, 0 or below never), or a restart was asked for.
bool RollOverDue(uint64_t fileBytes, int recFileSizeMiB, bool restarting);

// What the dispatcher hands a newer setup frame of a DevType 2 device.
struct NewFrameFlags {
    int listed;      // a listed model whose capability bit 0 is clear
    int extraPages;  // the frame adds its further pages
};
// capFlags: the device record's; build: the device's build text (up to its
// first zero); features: the 32-bit feature word.
NewFrameFlags NewSetupFlags(uint32_t capFlags, uint32_t modelCode, std::string_view build, uint32_t features);
bool ModelListed(uint32_t modelCode);
bool ModelWithoutExtraPages(uint32_t modelCode);
// The leading decimal number of the build text's part before its first point
// (0 without a point or a leading digit).
uint32_t BuildNumber(std::string_view build);

// The argument of the library's stream switch for a stored choice: main (0)
// goes as 1, sub (1) as 0.
inline int32_t CodeStreamArgument(int32_t saveCodeStream) { return saveCodeStream == 0 ? 1 : 0; }

}  // namespace wallcore
