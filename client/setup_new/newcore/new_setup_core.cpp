#include "new_setup_core.h"

#include <cstdint>
#include <cwchar>

namespace vistrel::newsetup {

namespace {

bool InRanges(uint32_t code, std::initializer_list<std::pair<uint32_t, uint32_t>> ranges) {
    for (const auto& r : ranges)
        if (code >= r.first && code <= r.second) return true;
    return false;
}

void Add(std::vector<TreeBranch>& tree, int text, std::vector<TreeChild> children) {
    if (children.empty()) return;
    Page first = children.front().page;
    tree.push_back({text, first, std::move(children)});
}

}  // namespace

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

std::vector<TreeBranch> BuildTree(const TreeFacts& f) {
    std::vector<TreeBranch> tree;
    const bool unlisted = !f.listedModel;
    if (f.right1) {
        std::vector<TreeChild> device{{765, nullptr, Page::DeviceInfo}};
        if (unlisted && HasVideoStandardPage(f.modelCode)) device.push_back({773, nullptr, Page::DeviceVideoFormat});
        device.push_back({775, nullptr, Page::DeviceDate});
        if (!f.utcTimes) device.push_back({789, nullptr, Page::DeviceDaylight});
        Add(tree, 763, device);
        std::vector<TreeChild> live{{797, nullptr, Page::LiveBase}};
        if (unlisted) live.push_back({800, nullptr, Page::LiveShelter});
        Add(tree, 797, live);
    }
    if (f.right8) {
        Add(tree, 801,
            {{802, nullptr, Page::RecordBase},
             {808, nullptr, Page::RecordCodeStream},
             {824, nullptr, Page::RecordOverlying},
             {494, nullptr, Page::RecordRecycle}});
        std::vector<TreeChild> schedule{{828, nullptr, Page::ScheduleRecord3}, {829, nullptr, Page::ScheduleRecord4}};
        if (f.sensorAlarms) schedule.push_back({830, nullptr, Page::ScheduleRecord5});
        Add(tree, 827, schedule);
    }
    if (f.right9) {
        if (f.sensorAlarms)
            Add(tree, 831,
                {{845, nullptr, Page::SensorBase},
                 {846, nullptr, Page::SensorLinkage},
                 {851, nullptr, Page::SensorTrigger},
                 {854, nullptr, Page::SensorSchedule},
                 {947, nullptr, Page::SensorPtz}});
        std::vector<TreeChild> motion{{845, nullptr, Page::MotionBase},
                                      {846, nullptr, Page::MotionLinkage},
                                      {851, nullptr, Page::MotionTrigger},
                                      {854, nullptr, Page::MotionSchedule}};
        if (unlisted) motion.push_back({947, nullptr, Page::MotionPtz});
        Add(tree, 834, motion);
        std::vector<TreeChild> third{{846, nullptr, Page::ThirdLinkage}, {851, nullptr, Page::ThirdTrigger}};
        if (unlisted) third.push_back({947, nullptr, Page::ThirdPtz});
        Add(tree, 841, third);
        if (unlisted)
            Add(tree, 842,
                {{842, nullptr, Page::AlarmOutBase},
                 {855, nullptr, Page::AlarmOutVoice},
                 {854, nullptr, Page::AlarmOutSchedule}});
        else
            Add(tree, 842, {{855, nullptr, Page::AlarmOutVoice}});
        Add(tree, 939, {{939, nullptr, Page::OtherAlarm}});
    }
    if (f.right1)
        Add(tree, 858,
            {{858, nullptr, Page::NetBase},
             {859, nullptr, Page::NetAdvanced},
             {862, nullptr, Page::NetCodeStream},
             {863, nullptr, Page::NetEmail},
             {876, nullptr, Page::NetDdns},
             {0, "UPNP", Page::NetUpnp}});
    Add(tree, 884, {{884, nullptr, Page::UserBase}});
    if (f.right1 && unlisted) Add(tree, 913, {{914, nullptr, Page::Ptz}});
    if (f.right1) Add(tree, 591, {{591, nullptr, Page::Upgrade}});
    if (f.testNetSpeed) Add(tree, 976, {{976, nullptr, Page::BandwidthSpeed}});
    return tree;
}

FirstChoice FirstPage(const TreeFacts& f) {
    if (f.right1) return {Page::DeviceInfo, 763};
    if (f.right8) return {Page::RecordBase, 801};
    if (f.right9) return {Page::MotionBase, 834};
    return {Page::UserBase, 884};
}

std::wstring PageTitle(std::wstring_view branch, std::wstring_view page) {
    std::wstring t(branch);
    t += L"--";
    t += page;
    return t;
}

StatusLine ComposeStatus(int direction, int result, std::wstring_view pageTitle,
                         const std::function<std::wstring(int)>& lang) {
    std::wstring text;
    if (direction == kCfgRead)
        text = lang(243);
    else if (direction == kCfgWrite)
        text = lang(244);
    else if (direction == kCfgCheck)
        text = lang(751);
    text += L" ";
    text += pageTitle;
    text += L" ";
    switch (result) {
    case kCfgInProgress: return {text + lang(242), Buttons::Keep};
    case kCfgSuccess: return {text + lang(240), Buttons::Enable};
    case kCfgFailure: return {text + lang(241), Buttons::Enable};
    case kCfgUnchanged: return {lang(238), Buttons::Enable};
    case kCfgRefused: return {text + lang(970), Buttons::Enable};
    case kCfgNoButtons: return {std::wstring(), Buttons::Hide};
    default: return {text, Buttons::Keep};
    }
}

void RunRefresh(ShadowState& state, const PageSteps& steps) { devcfg::RunRefresh(state, steps, kNewSetupFlow); }

void RunSave(ShadowState& state, const PageSteps& steps) { devcfg::RunSave(state, steps, kNewSetupFlow); }

int SpeedRate(int bytes, int64_t firstUs, int64_t lastUs) {
    if (firstUs == 0 || lastUs == 0 || firstUs == lastUs) return 0;
    const float seconds = float(lastUs - firstUs) / 1000000.0f;
    const float rate = float(bytes) / seconds;
    if (!(rate < 2147483520.0f && rate > -2147483520.0f)) return rate > 0 ? INT32_MAX : INT32_MIN;
    return int(rate);
}

std::wstring SpeedText(int rate) {
    wchar_t buf[48];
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
        if (value > 65535) return false;
    }
    if (value == 0 && held != 0) return false;
    *port = uint16_t(value);
    return true;
}

bool DstRangeValid(int mode, const DstPoint& start, const DstPoint& end, int offsetSeconds) {
    const int64_t shiftedStart = int64_t(start.seconds) + offsetSeconds;
    if (mode == 1) {
        if (start.month != end.month) return start.month < end.month;
        if (start.day != end.day) return start.day < end.day;
        return shiftedStart <= end.seconds;
    }
    if (mode == 0) {
        if (start.month != end.month || start.week != end.week || start.weekday != end.weekday) return true;
        return shiftedStart <= end.seconds;
    }
    return true;
}

int ReselectDay(int index, int count) {
    if (count <= 0 || index < 0) return -1;  // nothing chosen stays so
    return index < count ? index : count - 1;
}

std::vector<MinuteSpan> DaySpans(const uint64_t (&hours)[24]) {
    std::vector<MinuteSpan> spans;
    bool inside = false;
    for (int h = 0; h < 24; ++h)
        for (int m = 0; m < 60; ++m) {
            const bool set = (hours[h] >> m) & 1;
            const int minute = h * 60 + m;
            if (set && !inside) spans.push_back({minute, minute});
            if (set) spans.back().last = minute;
            inside = set;
        }
    return spans;
}

void MarkSpan(uint64_t (&hours)[24], int first, int last, bool on) {
    if (first < 0) first = 0;
    if (last > 24 * 60 - 1) last = 24 * 60 - 1;
    for (int minute = first; minute <= last; ++minute) {
        const uint64_t bit = uint64_t(1) << (minute % 60);
        uint64_t& mask = hours[minute / 60];
        mask = on ? mask | bit : mask & ~bit;
    }
}

std::wstring MinuteText(int minuteOfDay) {
    wchar_t buf[16];
    swprintf(buf, 16, L"%02d:%02d", minuteOfDay / 60, minuteOfDay % 60);
    return buf;
}

int AlarmDelayEntry(uint32_t seconds) {
    for (int i = 0; i < kAlarmDelayEntries; ++i)
        if (kAlarmDelays[i] == seconds) return i;
    return -1;
}

int DiskThresholdEntry(uint32_t mb) {
    for (int i = 0; i < kDiskThresholdEntries; ++i)
        if (kDiskThresholds[i] == mb) return i;
    return kDiskThresholdEntries;
}

}  // namespace vistrel::newsetup
