// Rules of the live preview's device tree that need no window: the display name
// of a stored channel name, the matching of area keys, which context-menu entries
// a node offers and enables, and which devices keep an area from being deleted.
// Pure functions, called on the user-interface thread by the device tree.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace vistrel::model {

// Tree images of devices and channels.
enum TreeImage {
    kImgArea = 0,
    kImgDevLoggedIn = 1,
    kImgDevIdle = 2,
    kImgDevLoggingIn = 3,
    kImgChnIdle = 4,
    kImgChnShown = 5,
    kImgChnRecording = 7,
    kImgChnOffline = 12,
    kImgDevLoggingOut = 39,
    kImgDevTalking = 40,
};

// A stored name whose part before its last two characters is one of the default
// channel words ("通道", "CH", "頻道", "Канал") shows as channelWord followed by
// those two characters; any other name shows as stored. Characters are code
// points (a surrogate pair counts once).
std::wstring ChannelDisplayName(std::wstring_view stored, std::wstring_view channelWord);

// Area keys are texts compared without regard to the case of ASCII letters.
bool AreaKeyEquals(std::wstring_view a, std::wstring_view b);

// One entry of a context menu: a command, or a separator (id 0).
struct MenuEntry {
    unsigned id;
    int text;  // language string; 0 for a separator
    bool enabled;
    bool checked;
    bool operator==(const MenuEntry& o) const {
        return id == o.id && text == o.text && enabled == o.enabled && checked == o.checked;
    }
};

// Area menu; firstTopLevel: the node is the tree's first top-level item.
std::vector<MenuEntry> AreaMenu(bool firstTopLevel);

// What the device menu depends on.
struct DeviceMenuState {
    int image = kImgDevIdle;  // the device item's current image
    int devType = 0;
    int loggingIn = 0;
    int loggedIn = 0;
    int loginId = 0;
    int talkHandle = 0;      // non-zero while this device talks
    int talkByte = 0;        // talk capability byte of the device information
    bool otherTalk = false;  // another device has a talk running
    bool pollBusy = false;   // group polling runs or a poll group is on the wall
};
std::vector<MenuEntry> DeviceMenu(const DeviceMenuState& s);

// Channel menu of a channel of a device of devType.
std::vector<MenuEntry> ChannelMenu(int devType, int saveCodeStream);

// A device below an area that keeps the area from being deleted: logged in,
// logging in, being logged out or talking, or holding a library instance while a
// login runs.
bool DeviceBlocksDeletion(int image, int instance, int loggingIn);

}  // namespace vistrel::model
