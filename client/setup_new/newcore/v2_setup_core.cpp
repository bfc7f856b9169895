/*
 * Decides what the V2 setup frame shows: the branches and items of its page tree and the words of
 * its status line. BuildV2Tree appends branches in display order, leaving out or swapping those
 * the facts rule out, and returns the tree by value. ComposeV2Status joins strings that the
 * caller's function looks up by number. Neither keeps state between calls.
 */
#include "v2_setup_core.h"

#include "lang_ids.h"
#include "vistrel/devcfg/page_protocol.h"

namespace vistrel::newsetup {

std::vector<V2Branch> BuildV2Tree(const V2TreeFacts& f) {
    using P = V2Page;
    // Both conditions are needed: group 4 without the marker gets the full tree.
    if (f.rightsMarker && f.group == 4) return {{lang::kDeviceInformationSetupTreePage, P::User, {{lang::kUserManagementSetupTreeBranch, P::User}}, true}};
    std::vector<V2Branch> tree;
    // The first item repeats the page of its branch, so selecting either one leads to the same
    // page. Keep the two equal when the order of items changes.
    std::vector<V2Item> device{{lang::kDeviceInformationSetupTreePage, P::DevInfo}, {lang::kUserManagementSetupTreeBranch, P::User}, {lang::kDateTime, P::DateTime}};
    if (!f.utcTimes) device.push_back({lang::kDaylightSavingTimeSetupTreePage, P::Dst});
    tree.push_back({lang::kDeviceInformationSetupTreePage, P::DevInfo, device, true});
    std::vector<V2Item> live{{lang::kLiveViewSetupTreeBranch, P::Live}};
    // A listed model keeps only the live view item under the channel branch, 329[797] instead of
    // 329[797 800 913].
    if (!f.listedModel) {
        live.push_back({lang::kPrivacyMaskSetupTreePage, P::Shelter});
        live.push_back({lang::kPTZ, P::Ptz});
    }
    tree.push_back({lang::kChannelLabels, P::Live, live, true});
    tree.push_back({lang::kRecordingSetupTreeBranch, P::ScheduleRecord, {{lang::kRecordScheduleSetupTreeBranch, P::ScheduleRecord}, {lang::kRecordParameters, P::RecordAdvance}}, true});
    tree.push_back({lang::kMotionAlarmOlderSetupTree, P::Motion, {}, false});
    tree.push_back({lang::kVideoLossOlderSetupTree, P::Link2, {{lang::kAlarmLinkageSetupTreePage, P::Link2}, {lang::kTrigger, P::Trigger2}}, true});
    // A listed model shows sensor alarms only as model 5400, whatever else the flag says.
    const bool sensors = f.listedModel ? f.modelCode == 5400 : f.sensorAlarms;
    if (sensors) tree.push_back({lang::kSensorAlarmOlderSetupTree, P::Sensor, {{lang::kBasicSettings, P::Sensor}, {lang::kAlarmLinkageSetupTreePage, P::Link0}, {lang::kTrigger, P::Trigger0}}, true});
    // For a listed model neither the branch nor its buzzer item has a page. It is also the one
    // branch with children that is not marked for expanding.
    if (f.listedModel)
        tree.push_back({lang::kAlarmOutputSetupTreeBranch, P::None, {{lang::kBuzzerSetupTreePage, P::None}}, false});
    else
        tree.push_back({lang::kAlarmOutputSetupTreeBranch, P::AlarmOut, {}, false});
    tree.push_back({lang::kNetworkSetupTreeBranch, P::Network, {}, false});
    tree.push_back({lang::kFirmwareUpgrade, P::Upgrade, {}, false});
    return tree;
}

V2StatusLine ComposeV2Status(int direction, int result, std::wstring_view title,
                             const std::function<std::wstring(int)>& lang) {
    using namespace devcfg;
    // Tested before anything is composed, so neither direction nor title can leave text behind
    // when the buttons are hidden.
    if (result == kCfgNoButtons) return {std::wstring(), V2Buttons::Hide};
    std::wstring text;
    if (direction == kCfgRead)
        text = lang(lang::kReading);
    else if (direction == kCfgWrite)
        text = lang(lang::kSaving);
    else if (direction == kCfgCheck)
        text = lang(lang::kWarning);
    // Both blanks are added even when the direction has no text: an unknown direction with title
    // "T" and success gives " T " and the success string.
    text += L" ";
    text += title;
    text += L" ";
    switch (result) {
    case kCfgInProgress: text += lang(lang::kInProgress); break;
    case kCfgSuccess: text += lang(lang::kSucceeded); break;
    case kCfgFailure: text += lang(lang::kFailed); break;
    case kCfgUnchanged: text += lang(lang::kNoParametersWereChanged); break;
    // The two strings are joined without a blank between them, so any gap has to come from the
    // language strings.
    case kCfgPartlySaved: text += lang(lang::kPartlySaved) + lang(lang::kCheckValuesEntered); break;
    case kCfgRefused: text += lang(lang::kCheckValuesEntered); break;
    default: break;
    }
    return {text, V2Buttons::Enable};
}

}  // namespace vistrel::newsetup
