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

// What a wall window does differently per DevType (0-3).
enum class LiveZoom : int8_t {
    None,    // no digital zoom
    Window,  // a region of the picture in the video window (channel number, show 1)
    Stream,  // a region of the stream (channel 0, no window), undone by an empty region
};
// How a wall window's sound is played.
enum class LiveSound : int8_t {
    None,          // no sound
    Stream,        // the player's audio stream (DVR_OpenAudioStream on the player); no volume
    StreamVolume,  // the same, with DVR_SetAudioVolume on the player
    RealAudio,     // an audio handle of the login (DVR_OpenAudioStream, DVR_PlayRealAudio) when the stream has sound
    PlayAudio,     // DVR_StartPlayAudio and DVR_SetPlayVolume_s on the player
};
struct LiveTypeRules {
    bool checkPicture;  // a capture counts only when its file reads back
    bool recordRight;   // local recording asks the device user's right
    LiveZoom zoom;
    bool playerIndex;    // picture size and region go to the library's player index
    int8_t restoreShow;  // show argument restoring a Window zoom's whole picture; -1 none
    bool displayTypes;   // the window offers display types
    LiveSound sound;
};
inline constexpr LiveTypeRules kLiveTypeTable[4] = {
    {false, false, LiveZoom::Window, true, 1, false, LiveSound::Stream},
    {false, false, LiveZoom::Window, false, 0, false, LiveSound::RealAudio},
    {true, true, LiveZoom::Stream, false, -1, true, LiveSound::PlayAudio},
    {false, false, LiveZoom::None, false, -1, false, LiveSound::StreamVolume},
};
// The row of a DevType; nullptr past 3.
inline const LiveTypeRules* LiveRulesOf(int devType) {
    return devType >= 0 && devType < 4 ? &kLiveTypeTable[devType] : nullptr;
}
inline LiveSound LiveSoundOf(int devType) {
    const LiveTypeRules* rules = LiveRulesOf(devType);
    return rules ? rules->sound : LiveSound::None;
}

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
