#include "v2_setup_core.h"

namespace vistrel::newsetup {

std::vector<V2Branch> BuildV2Tree(const V2TreeFacts& f) {
    using P = V2Page;
    if (f.rightsMarker && f.group == 4) return {{765, P::User, {{884, P::User}}, true}};
    std::vector<V2Branch> tree;
    std::vector<V2Item> device{{765, P::DevInfo}, {884, P::User}, {775, P::DateTime}};
    if (!f.utcTimes) device.push_back({789, P::Dst});
    tree.push_back({765, P::DevInfo, device, true});
    std::vector<V2Item> live{{797, P::Live}};
    if (!f.listedModel) {
        live.push_back({800, P::Shelter});
        live.push_back({913, P::Ptz});
    }
    tree.push_back({329, P::Live, live, true});
    tree.push_back({801, P::ScheduleRecord, {{827, P::ScheduleRecord}, {993, P::RecordAdvance}}, true});
    tree.push_back({995, P::Motion, {}, false});
    tree.push_back({996, P::Link2, {{846, P::Link2}, {851, P::Trigger2}}, true});
    // A listed model shows sensor alarms only as model 5400, whatever else the flag says.
    const bool sensors = f.listedModel ? f.modelCode == 5400 : f.sensorAlarms;
    if (sensors) tree.push_back({997, P::Sensor, {{845, P::Sensor}, {846, P::Link0}, {851, P::Trigger0}}, true});
    if (f.listedModel)
        tree.push_back({842, P::None, {{855, P::None}}, false});
    else
        tree.push_back({842, P::AlarmOut, {}, false});
    tree.push_back({858, P::Network, {}, false});
    tree.push_back({591, P::Upgrade, {}, false});
    return tree;
}

V2StatusLine ComposeV2Status(int direction, int result, std::wstring_view title,
                             const std::function<std::wstring(int)>& lang) {
    if (result == 6) return {std::wstring(), V2Buttons::Hide};
    std::wstring text;
    if (direction == 1)
        text = lang(243);
    else if (direction == 0)
        text = lang(244);
    else if (direction == 2)
        text = lang(751);
    text += L" ";
    text += title;
    text += L" ";
    switch (result) {
    case 0: text += lang(242); break;
    case 1: text += lang(240); break;
    case 2: text += lang(241); break;
    case 3: text += lang(238); break;
    case 4: text += lang(239) + lang(970); break;
    case 5: text += lang(970); break;
    default: break;
    }
    return {text, V2Buttons::Enable};
}

}  // namespace vistrel::newsetup
