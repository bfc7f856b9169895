// Portable rules of the V2 setup frame: its page tree from the device user's
// group, the device's time mode and the model, and its status line. Pure
// functions; the frame calls them on the user-interface thread.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vistrel::newsetup {

// The V2 frame's page objects that tree items show.
enum class V2Page : int {
    None = 0,  // an item without a page
    DevInfo,
    User,
    DateTime,
    Dst,
    Live,
    Shelter,
    Ptz,
    ScheduleRecord,
    RecordAdvance,
    Motion,
    Link2,
    Trigger2,
    Sensor,
    Link0,
    Trigger0,
    AlarmOut,
    Network,
    Upgrade,
};

struct V2TreeFacts {
    bool rightsMarker = false;  // the device user's rights apply
    uint32_t group = 0;         // Group of the logged-in user's rights copy
    bool utcTimes = false;      // time mode 2
    bool listedModel = false;
    uint32_t modelCode = 0;
    bool sensorAlarms = false;  // the dispatcher's flag
};

struct V2Item {
    int text;  // language string
    V2Page page;
};
struct V2Branch {
    int text;
    V2Page page;  // the page of its first child, or its own
    std::vector<V2Item> children;
    bool expand;  // expanded after its children are added
};

// Restricted form (marker and group 4): the users group alone; else the full tree.
std::vector<V2Branch> BuildV2Tree(const V2TreeFacts& facts);

enum class V2Buttons { Enable, Hide };
struct V2StatusLine {
    std::wstring text;
    V2Buttons buttons;
};
// Direction text, blank, title, blank, result text (directions and results of
// vistrel/devcfg/page_protocol.h); no-buttons empties the text and hides the buttons.
V2StatusLine ComposeV2Status(int direction, int result, std::wstring_view title,
                             const std::function<std::wstring(int)>& lang);

}  // namespace vistrel::newsetup
