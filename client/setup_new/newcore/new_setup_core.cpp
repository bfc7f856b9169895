/*
 * Works out what the setup frame shows and which values it takes, without touching a window.
 * Rights and model facts become the tree, and FirstPage picks the opening page from the same
 * rights, so its choice has to exist in that tree. Other functions turn page reports into status
 * text, check typed ports and daylight-saving ends, and convert minute masks to spans and back.
 * Nothing is stored here; RunSave works on the state its caller passes in.
 */
#include "new_setup_core.h"

#include <cstdint>
#include <cwchar>

#include "lang_ids.h"

namespace vistrel::newsetup {

namespace {

// Both ends count: {11803, 11803} matches one code, {10400, 10402} matches three.
bool InRanges(uint32_t code, std::initializer_list<std::pair<uint32_t, uint32_t>> ranges) {
    for (const auto& r : ranges)
        if (code >= r.first && code <= r.second) return true;
    return false;
}

// A branch opens the page of its first child, so an empty list adds no branch. The page is read
// before the children are moved into the tree, because afterwards the vector can no longer be
// relied on.
void Add(std::vector<TreeBranch>& tree, int text, std::vector<TreeChild> children) {
    if (children.empty()) return;
    Page first = children.front().page;
    tree.push_back({text, first, std::move(children)});
}

}  // namespace

// Works by exclusion: a code outside these ranges has the page. 11802 has it, for example,
// although its neighbours 11801 and 11803 do not.
bool HasVideoStandardPage(uint32_t code) {
    return !InRanges(code, {{10400, 10402},
                            {11400, 11405},
                            {11800, 11801},
                            {11803, 11803},
                            {11805, 11805},
                            {11809, 11809},
                            {11904, 11905}});
}

bool IsStreamModel(uint32_t code) {
    return InRanges(code, {{7604, 7604},
                           {7606, 7610},
                           {10404, 10405},
                           {10704, 10704},
                           {10706, 10706},
                           {11806, 11808},
                           {12400, 12405},
                           {13000, 13001},
                           {14000, 14000}});
}

// Branches and children are shown in the order they are added, and the first child also becomes
// the branch's own page, so moving a line changes what a click on the branch opens.
std::vector<TreeBranch> BuildTree(const TreeFacts& f) {
    std::vector<TreeBranch> tree;
    const bool unlisted = !f.listedModel;
    if (f.right1) {
        std::vector<TreeChild> device{{lang::kDeviceInformationSetupTreePage, nullptr, Page::DeviceInfo}};
        if (unlisted && HasVideoStandardPage(f.modelCode)) device.push_back({lang::kVideoStandard, nullptr, Page::DeviceVideoFormat});
        device.push_back({lang::kDateTime, nullptr, Page::DeviceDate});
        if (!f.utcTimes) device.push_back({lang::kDaylightSavingTimeSetupTreePage, nullptr, Page::DeviceDaylight});
        Add(tree, lang::kDeviceSettings, device);
        std::vector<TreeChild> live{{lang::kLiveViewSetupTreeBranch, nullptr, Page::LiveBase}};
        if (unlisted) live.push_back({lang::kPrivacyMaskSetupTreePage, nullptr, Page::LiveShelter});
        Add(tree, lang::kLiveViewSetupTreeBranch, live);
    }
    if (f.right8) {
        Add(tree, lang::kRecordingSetupTreeBranch,
            {{lang::kRecordSettingsSetupTreePage, nullptr, Page::RecordBase},
             {lang::kStreamSettings, nullptr, Page::RecordCodeStream},
             {lang::kOSDOverlay, nullptr, Page::RecordOverlying},
             {lang::kRecycleRecording, nullptr, Page::RecordRecycle}});
        std::vector<TreeChild> schedule{{lang::kScheduledRecordingSetupTreePage, nullptr, Page::ScheduleRecord3}, {lang::kMotionRecording, nullptr, Page::ScheduleRecord4}};
        if (f.sensorAlarms) schedule.push_back({lang::kSensorRecording, nullptr, Page::ScheduleRecord5});
        Add(tree, lang::kRecordScheduleSetupTreeBranch, schedule);
    }
    if (f.right9) {
        if (f.sensorAlarms)
            Add(tree, lang::kSensorAlarmSetupTreeBranch,
                {{lang::kBasicSettings, nullptr, Page::SensorBase},
                 {lang::kAlarmLinkageSetupTreePage, nullptr, Page::SensorLinkage},
                 {lang::kTrigger, nullptr, Page::SensorTrigger},
                 {lang::kArmingScheduleSetupTreePage, nullptr, Page::SensorSchedule},
                 {lang::kPTZLinkage, nullptr, Page::SensorPtz}});
        std::vector<TreeChild> motion{{lang::kBasicSettings, nullptr, Page::MotionBase},
                                      {lang::kAlarmLinkageSetupTreePage, nullptr, Page::MotionLinkage},
                                      {lang::kTrigger, nullptr, Page::MotionTrigger},
                                      {lang::kArmingScheduleSetupTreePage, nullptr, Page::MotionSchedule}};
        if (unlisted) motion.push_back({lang::kPTZLinkage, nullptr, Page::MotionPtz});
        Add(tree, lang::kMotionDetectionSetupTreeBranch, motion);
        // This branch has no basic settings child, so its linkage page leads.
        std::vector<TreeChild> third{{lang::kAlarmLinkageSetupTreePage, nullptr, Page::ThirdLinkage}, {lang::kTrigger, nullptr, Page::ThirdTrigger}};
        if (unlisted) third.push_back({lang::kPTZLinkage, nullptr, Page::ThirdPtz});
        Add(tree, lang::kVideoLossSetupTreeBranch, third);
        // Listed models keep the branch but get the buzzer page alone, which then becomes the
        // branch's page.
        if (unlisted)
            Add(tree, lang::kAlarmOutputSetupTreeBranch,
                {{lang::kAlarmOutputSetupTreeBranch, nullptr, Page::AlarmOutBase},
                 {lang::kBuzzerSetupTreePage, nullptr, Page::AlarmOutVoice},
                 {lang::kArmingScheduleSetupTreePage, nullptr, Page::AlarmOutSchedule}});
        else
            Add(tree, lang::kAlarmOutputSetupTreeBranch, {{lang::kBuzzerSetupTreePage, nullptr, Page::AlarmOutVoice}});
        Add(tree, lang::kOtherAlarms, {{lang::kOtherAlarms, nullptr, Page::OtherAlarm}});
    }
    if (f.right1)
        Add(tree, lang::kNetworkSetupTreeBranch,
            {{lang::kNetworkSetupTreeBranch, nullptr, Page::NetBase},
             {lang::kAdvanced, nullptr, Page::NetAdvanced},
             {lang::kNetworkStream, nullptr, Page::NetCodeStream},
             {lang::kEMail, nullptr, Page::NetEmail},
             {lang::kDDNSSetupTreePage, nullptr, Page::NetDdns},
             {0, "UPNP", Page::NetUpnp}});
    // Added without any condition, so the tree is never empty and FirstPage can fall back on this
    // page.
    Add(tree, lang::kUserManagementSetupTreeBranch, {{lang::kUserManagementSetupTreeBranch, nullptr, Page::UserBase}});
    if (f.right1 && unlisted) Add(tree, lang::kPTZ, {{lang::kPTZSettings, nullptr, Page::Ptz}});
    if (f.right1) Add(tree, lang::kFirmwareUpgrade, {{lang::kFirmwareUpgrade, nullptr, Page::Upgrade}});
    if (f.testNetSpeed) Add(tree, lang::kBandwidthTest, {{lang::kBandwidthTest, nullptr, Page::BandwidthSpeed}});
    return tree;
}

// Tests the rights in the order BuildTree adds their main branches. Right 9 leads to the motion
// page and not to the sensor page, because the sensor branch also needs sensorAlarms while the
// motion branch needs nothing more.
FirstChoice FirstPage(const TreeFacts& f) {
    if (f.right1) return {Page::DeviceInfo, lang::kDeviceSettings};
    if (f.right8) return {Page::RecordBase, lang::kRecordingSetupTreeBranch};
    if (f.right9) return {Page::MotionBase, lang::kMotionDetectionSetupTreeBranch};
    return {Page::UserBase, lang::kUserManagementSetupTreeBranch};
}

std::wstring PageTitle(std::wstring_view branch, std::wstring_view page) {
    std::wstring t(branch);
    t += L"--";
    t += page;
    return t;
}

// Joins the verb for the direction, the page title and the outcome, with spaces between. An
// unknown direction gives no verb, so the text then starts with a space.
StatusLine ComposeStatus(int direction, int result, std::wstring_view pageTitle,
                         const std::function<std::wstring(int)>& lang) {
    std::wstring text;
    if (direction == kCfgRead)
        text = lang(lang::kReading);
    else if (direction == kCfgWrite)
        text = lang(lang::kSaving);
    else if (direction == kCfgCheck)
        text = lang(lang::kWarning);
    text += L" ";
    text += pageTitle;
    text += L" ";
    switch (result) {
    case kCfgInProgress: return {text + lang(lang::kInProgress), Buttons::Keep};
    case kCfgSuccess: return {text + lang(lang::kSucceeded), Buttons::Enable};
    case kCfgFailure: return {text + lang(lang::kFailed), Buttons::Enable};
    // Replaces the composed text: verb and title are dropped here.
    case kCfgUnchanged: return {lang(lang::kNoParametersWereChanged), Buttons::Enable};
    case kCfgRefused: return {text + lang(lang::kCheckValuesEntered), Buttons::Enable};
    case kCfgNoButtons: return {std::wstring(), Buttons::Hide};
    // An unknown result shows verb and title without an outcome and leaves the buttons as they
    // are.
    default: return {text, Buttons::Keep};
    }
}


// Fixes the rules to kNewSetupFlow; a page with other rules, such as kUserListFlow, cannot save
// through this function.
void RunSave(ShadowState& state, const PageSteps& steps) { devcfg::RunSave(state, steps, kNewSetupFlow); }

int SpeedRate(int bytes, int64_t firstUs, int64_t lastUs) {
    // A stamp of 0 counts as not taken, and equal stamps would divide by zero.
    if (firstUs == 0 || lastUs == 0 || firstUs == lastUs) return 0;
    const float seconds = float(lastUs - firstUs) / 1000000.0f;
    const float rate = float(bytes) / seconds;
    // Converting a float beyond int's range is undefined, so the rate is limited first; 2147483520
    // is the largest float below 2^31. Stamps in reverse order give a negative rate, hence the
    // lower limit.
    if (!(rate < 2147483520.0f && rate > -2147483520.0f)) return rate > 0 ? INT32_MAX : INT32_MIN;
    return int(rate);
}

std::wstring SpeedText(int rate) {
    wchar_t buf[48];
    // The division drops the fraction: 2047 shows as 1 KB/s, while 1024 itself still shows in
    // bytes.
    if (rate > 1024)
        swprintf(buf, 48, L"%d KB/s", rate / 1024);
    else
        swprintf(buf, 48, L"%d Byte/s", rate);
    return buf;
}

bool ParsePort(std::wstring_view text, uint16_t held, uint16_t* port) {
    uint32_t value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        value = value * 10 + uint32_t(c - L'0');
        // Checked after each digit, so value never exceeds 655359 and long input cannot overflow
        // it.
        if (value > 65535) return false;
    }
    // Empty text and "000" both arrive here as 0. A refusal leaves *port untouched.
    if (value == 0 && held != 0) return false;
    *port = uint16_t(value);
    return true;
}

bool DstRangeValid(int mode, const DstPoint& start, const DstPoint& end, int offsetSeconds) {
    // Added in 64 bits so that no offset can overflow the sum. A start of 7200 with offset 3600
    // gives 10800: an end of 10800 passes, 10799 does not.
    const int64_t shiftedStart = int64_t(start.seconds) + offsetSeconds;
    if (mode == 1) {
        if (start.month != end.month) return start.month < end.month;
        if (start.day != end.day) return start.day < end.day;
        return shiftedStart <= end.seconds;
    }
    if (mode == 0) {
        // By week, differing positions are accepted in either order, so a period may run across
        // the new year.
        if (start.month != end.month || start.week != end.week || start.weekday != end.weekday) return true;
        return shiftedStart <= end.seconds;
    }
    return true;
}

int ReselectDay(int index, int count) {
    if (count <= 0 || index < 0) return -1;  // nothing chosen stays so
    // With the last of 31 days chosen, index 30 becomes 27 when the new month has 28.
    return index < count ? index : count - 1;
}

// Walks the 1440 minutes in order. inside is carried over from one hour to the next, so bit 59 of
// hour 1 and bit 0 of hour 2 give the single span {119, 120}.
std::vector<MinuteSpan> DaySpans(const uint64_t (&hours)[24]) {
    std::vector<MinuteSpan> spans;
    bool inside = false;
    for (int h = 0; h < 24; ++h)
        for (int m = 0; m < 60; ++m) {
            const bool set = (hours[h] >> m) & 1;
            const int minute = h * 60 + m;
            if (set && !inside) spans.push_back({minute, minute});
            // A set minute has either just opened a span or continues one, so back() exists.
            // Moving last forward each time means a span that reaches midnight needs no closing
            // step.
            if (set) spans.back().last = minute;
            inside = set;
        }
    return spans;
}

// The ends are limited to 0 and 1439 first, which keeps the index into hours valid. When first is
// after last nothing changes.
void MarkSpan(uint64_t (&hours)[24], int first, int last, bool on) {
    if (first < 0) first = 0;
    if (last > 24 * 60 - 1) last = 24 * 60 - 1;
    for (int minute = first; minute <= last; ++minute) {
        // The 1 must be 64 bits wide, since the shift goes up to 59. Minute 90 is bit 30 of
        // hours[1].
        const uint64_t bit = uint64_t(1) << (minute % 60);
        uint64_t& mask = hours[minute / 60];
        mask = on ? mask | bit : mask & ~bit;
    }
}

// 1439 gives 23:59.
std::wstring MinuteText(int minuteOfDay) {
    wchar_t buf[16];
    swprintf(buf, 16, L"%02d:%02d", minuteOfDay / 60, minuteOfDay % 60);
    return buf;
}

// The loop stops before the table's seventh value, so 65535 ends in -1 like an unlisted delay.
int AlarmDelayEntry(uint32_t seconds) {
    for (int i = 0; i < kAlarmDelayEntries; ++i)
        if (kAlarmDelays[i] == seconds) return i;
    return -1;
}

int DiskThresholdEntry(uint32_t mb) {
    for (int i = 0; i < kDiskThresholdEntries; ++i)
        if (kDiskThresholds[i] == mb) return i;
    // An unlisted size such as 100 lands on the same entry as kNoDiskThreshold.
    return kDiskThresholdEntries;
}

}  // namespace vistrel::newsetup
