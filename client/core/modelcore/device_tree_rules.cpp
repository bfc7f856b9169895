/*
 * Builds menus and labels, and judges whether a device blocks an area's deletion, from the values
 * passed in and the rules of the device kind. An action that cannot run now stays in its menu
 * disabled, while one the device kind lacks is left out. DeviceMenu decides mainly by the item's
 * image, then lets the kind's rules and the login fields correct the log-out entry.
 */
#include "device_tree_rules.h"

#include "client_commands.h"
#include "device_kind.h"
#include "lang_ids.h"

namespace vistrel::model {

namespace {

// Where wchar_t is wider than 16 bits a character is one unit, so nothing counts as a surrogate
// half there.
bool IsLowSurrogate(wchar_t c) { return sizeof(wchar_t) == 2 && c >= 0xDC00 && c <= 0xDFFF; }

// Start of the last character of s[0, end).
size_t PreviousCharacter(std::wstring_view s, size_t end) {
    // end must be at least 1, since end - 1 would wrap at 0.
    size_t i = end - 1;
    if (i > 0 && IsLowSurrogate(s[i])) --i;
    return i;
}

}  // namespace

std::wstring ChannelDisplayName(std::wstring_view stored, std::wstring_view channelWord) {
    static const std::wstring_view kWords[] = {L"\u901A\u9053", L"CH", L"\u983B\u9053",
                                               L"\u041A\u0430\u043D\u0430\u043B"};
    if (stored.size() < 2) return std::wstring(stored);
    // The inner call finds the last character, the outer one the character before it. "CH01" gives
    // 3, then 2, so the head is "CH" and "01" is kept. "CH100" splits into "CH1" and "00", matches
    // no word and shows as stored.
    const size_t split = PreviousCharacter(stored, PreviousCharacter(stored, stored.size()));
    const std::wstring_view head = stored.substr(0, split);
    for (std::wstring_view word : kWords)
        if (head == word) return std::wstring(channelWord) + std::wstring(stored.substr(split));
    return std::wstring(stored);
}

bool AreaKeyEquals(std::wstring_view a, std::wstring_view b) {
    // Equal lengths let the loop index both texts with one counter.
    if (a.size() != b.size()) return false;
    // Folds A to Z by hand, so the result does not depend on the locale; letters beyond ASCII must
    // match exactly.
    auto fold = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? wchar_t(c - L'A' + L'a') : c; };
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

std::vector<MenuEntry> AreaMenu(bool firstTopLevel) {
    return {{ID_AREA_ADD, lang::kAddAreaDeviceTreeMenu, true, false},
            {ID_AREA_RENAME, lang::kRenameAreaDeviceTreeMenu, !firstTopLevel, false},
            {ID_AREA_ADD_DEVICE, lang::kAddDeviceTreeAreaMenu, true, false},
            {ID_AREA_DELETE, lang::kDeleteDeviceTreeMenus, !firstTopLevel, false},
            {ID_AREA_SEARCH, lang::kLANDeviceSearch, true, false},
            {0, 0, true, false},
            {ID_AREA_EXPAND, lang::kExpandAll, true, false},
            {ID_AREA_COLLAPSE, lang::kCollapseAll, true, false},
            {0, 0, true, false},
            {ID_AREA_LOGIN_ALL, lang::kLogInAllDevices, true, false},
            {ID_AREA_LOGOUT_ALL, lang::kLogOutAllDevicesDeviceTreeArea, true, false}};
}

std::vector<MenuEntry> DeviceMenu(const DeviceMenuState& s) {
    const int img = s.image;
    // Defined by exclusion: any image other than these three counts as connected, the talking one
    // included.
    const bool connected = img != kImgDevIdle && img != kImgDevLoggingIn && img != kImgDevLoggingOut;
    const bool login = img != kImgDevLoggedIn && img != kImgDevLoggingIn && img != kImgDevLoggingOut &&
                       img != kImgDevTalking && !s.pollBusy;
    // Logging in is not excluded here, so log out stays on during an attempt unless one of the
    // kind's two rules below turns it off.
    bool logout = img != kImgDevIdle && img != kImgDevLoggingOut && !s.pollBusy;
    const DeviceKind& kind = KindOf(s.devType);
    if (img == kImgDevLoggingIn) {
        // This rule looks at the answer (loggedIn), the next one at whether a login id has been
        // given; a kind has one rule at most, so the two never combine.
        if (kind.tree.logout == LogoutRule::NotBeforeAnswer && s.loggingIn && !s.loggedIn) logout = false;
        if (kind.tree.logout == LogoutRule::NotWithoutLoginId && s.loginId == 0) logout = false;
    }
    // A failed login of types 1 and 3 shows idle but keeps its connection until logged out.
    if (img == kImgDevIdle && s.loggingIn && !s.pollBusy) logout = true;
    // A device that is itself talking still counts as connected, so its entry stays enabled and
    // carries the check mark.
    const bool talk = connected && s.talkByte != 0 && !s.otherTalk;
    std::vector<MenuEntry> m = {
        {ID_DEVICE_PROPERTIES, lang::kDevicePropertiesTreeMenu, true, false},
        {ID_DEVICE_DELETE, lang::kDeleteDeviceTreeMenus, img == kImgDevIdle, false},
        {0, 0, true, false},
        {ID_DEVICE_LOGIN, lang::kLogIn, login, false},
        {ID_DEVICE_LOGOUT, lang::kLogOut, logout, false},
        {0, 0, true, false},
        {ID_DEVICE_CONFIG, lang::kRemoteConfigurationDeviceTreeDevice, connected, false},
        {0, 0, true, false},
        {ID_DEVICE_TALK, lang::kTalk, talk, s.talkHandle != 0},
        {0, 0, true, false},
        {ID_DEVICE_OPEN_ALL, lang::kOpenAllChannels, connected && !s.pollBusy, false},
        {ID_DEVICE_CLOSE_ALL, lang::kCloseAllChannels, connected && !s.pollBusy, false},
        {0, 0, true, false},
        {ID_DEVICE_CAPTURE_ALL, lang::kCaptureAll, connected, false},
        {0, 0, true, false},
        {ID_DEVICE_RECORD_ALL, lang::kStartRecordingAll, connected, false},
        {ID_DEVICE_STOP_RECORD_ALL, lang::kStopRecordingAll, connected, false},
    };
    // Unlike most entries above, these two stay enabled whatever the image is.
    if (kind.tree.deviceStreams) {
        m.push_back({0, 0, true, false});
        m.push_back({ID_DEVICE_MAIN_STREAM, lang::kAllChannelsMainStream, true, false});
        m.push_back({ID_DEVICE_SUB_STREAM, lang::kAllChannelsSubStream, true, false});
    }
    return m;
}

std::vector<MenuEntry> ChannelMenu(int devType, int saveCodeStream) {
    std::vector<MenuEntry> m = {{ID_CHANNEL_RENAME, lang::kRenameChannelDeviceTreeMenu, true, false}};
    const TreeRules& tree = KindOf(devType).tree;
    if (tree.alarmLinkage) m.push_back({ID_CHANNEL_ALARM, lang::kAlarmLinkageChannelMenu, true, false});
    if (tree.channelStreams) {
        m.push_back({0, 0, true, false});
        // The check mark follows the saved value: 0 marks main, 1 marks sub, and any other value
        // marks neither.
        m.push_back({ID_CHANNEL_MAIN_STREAM, lang::kMainStream, true, saveCodeStream == 0});
        m.push_back({ID_CHANNEL_SUB_STREAM, lang::kSubStream, true, saveCodeStream == 1});
    }
    return m;
}

bool DeviceBlocksDeletion(int image, int instance, int loggingIn) {
    // The image alone is not enough: an item that shows idle still blocks while it holds an
    // instance and loggingIn is exactly 1.
    return image == kImgDevLoggedIn || image == kImgDevLoggingIn || image == kImgDevLoggingOut ||
           image == kImgDevTalking || (instance != 0 && loggingIn == 1);
}

}  // namespace vistrel::model
