/*
 * Holds the logic behind the settings pages for event, record, channel and user blocks, apart from
 * any window code. Choices read from controls arrive as plain values and are stored in the
 * configuration structures, and other functions copy blocks between channels or turn codes into
 * labels, colours and positions. Nothing here talks to a device or keeps state between calls.
 * Firmware numbers are passed in where ranges or lists differ.
 */
#include "vistrel/orxcfg/page_ops.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vistrel::orxcfg {

// Copies the source block over the blocks whose mask bit is set. With count 4 and source 1, mask
// 0b1101 writes blocks 0, 2 and 3 and then allBlock as well; mask 0b0101 misses block 3, so
// allBlock stays as it was.
void CopyToSelected(uint8_t* blocks, size_t blockSize, size_t source, uint32_t mask, size_t count, size_t allBlock) {
    if (!blocks || source >= kOrxBlocks) return;
    if (count > kOrxBlocks - 1) count = kOrxBlocks - 1;
    const uint8_t* from = blocks + source * blockSize;
    // A source outside the counted blocks can't stand for all of them, so allBlock is then left
    // alone.
    bool everyOther = source < count;
    for (size_t j = 0; j < count; ++j) {
        if (j == source) continue;
        if (mask >> j & 1)
            std::memcpy(blocks + j * blockSize, from, blockSize);
        else
            everyOther = false;
    }
    if (everyOther && allBlock != kNoAllBlock && allBlock < kOrxBlocks && allBlock != source)
        std::memcpy(blocks + allBlock * blockSize, from, blockSize);
}

uint32_t PickerMask(const bool (&checked)[16]) {
    uint32_t mask = 0;
    for (size_t k = 0; k < 16; ++k)
        if (checked[k]) mask |= uint32_t(1) << k;
    return mask;
}

// An index equal to channels means all of them: with 8 channels, index 8 writes blocks 0 to 8,
// while index 3 writes block 3 only. The cap on channels also bounds index. Only the linkage
// fields are copied, so areaRows in each target survives.
void StoreMotionLinkage(const OrxMotionBlock& v, size_t index, size_t channels, OrxEventCfg& cfg) {
    if (channels > kOrxBlocks - 1) channels = kOrxBlocks - 1;
    if (index > channels) return;
    const size_t first = index == channels ? 0 : index;
    for (size_t k = first; k <= index; ++k) {
        OrxMotionBlock& b = cfg.motion[k];
        b.recordMask = v.recordMask;
        b.workTime = v.workTime;
        b.outputMask = v.outputMask;
        b.sensitivity = v.sensitivity;
        b.mainSwitchChannel = v.mainSwitchChannel;
        b.spotSwitchChannel = v.spotSwitchChannel;
        b.buzzer = v.buzzer;
        b.sendMail = v.sendMail;
    }
}

// Matches whole mask values, not single bits, so an unlisted mask such as 2 gives an empty list.
// The order is not bit order: 5 puts D1 before CIF.
std::vector<const wchar_t*> ResolutionNames(uint32_t mask) {
    switch (mask) {
    case 1: return {L"CIF"};
    case 3: return {L"CIF", L"HD1"};
    case 4: return {L"D1"};
    case 5: return {L"D1", L"CIF"};
    case 7: return {L"D1", L"CIF", L"HD1"};
    default: return {};
    }
}

// Pairs each label with its code. The video standard changes only the labels: code 5 reads 30 for
// NTSC and 25 otherwise.
std::vector<FrameRateItem> FrameRateItems(int index, bool ntsc) {
    switch (index) {
    case 0: return {{L"2", 2}, {L"6", 3}};
    case 1: return {{L"2", 2}, {L"6", 3}, {ntsc ? L"15" : L"12", 4}, {ntsc ? L"30" : L"25", 5}};
    case 2: return {{L"2", 2}, {L"6", 3}, {ntsc ? L"15" : L"12", 4}};
    default: return {};
    }
}

bool FixedFrameRateBoard(uint32_t boardType) { return boardType == 22 || boardType == 32; }

// For indexes 0 to 2 this is the last code FrameRateItems lists: 3, 5 and 4. Other indexes give 5.
uint32_t FrameRateCodeFor(int index) { return index == 0 ? 3 : index == 2 ? 4 : 5; }

std::vector<const wchar_t*> CyclicOverwriteTexts(uint32_t firmware) {
    if (firmware < 0x20800) return {L"否", L"是"};
    return {L"关闭", L"自动", L"1天", L"7天", L"30天", L"90天"};
}

namespace {
// A negative choice leaves the field alone, as does one too large for its type: a uint8_t field
// takes 255 but ignores 256. The outer T cast undoes integer promotion, which would otherwise make
// the limit wrong for narrow types.
template <typename T>
void Keep(int64_t choice, T& field) {
    if (choice >= 0 && uint64_t(choice) <= uint64_t(T(~T(0)))) field = T(choice);
}
}  // namespace

void StoreRecordChoice(const RecordChoice& c, size_t channel, OrxRecordCfg& cfg) {
    // These two fields belong to the whole record, so they are stored even when the channel is out
    // of range.
    Keep(c.cyclicOverwrite, cfg.cyclicOverwrite);
    Keep(c.overlay, cfg.overlay);
    if (channel >= kOrxBlocks) return;
    OrxRecordChannel& b = cfg.channel[channel];
    Keep(c.resolution, b.resolution);
    Keep(c.frameRateCode, b.frameRate);
    Keep(c.preEventCode, b.preEventRate);
    Keep(c.quality, b.quality);
    Keep(c.audio, b.audio);
}

void CopyScheduleDay(OrxRecordChannel& channel, size_t from, size_t to) {
    if (from == to || from >= kOrxScheduleDays || to >= kOrxScheduleDays) return;
    std::memcpy(channel.schedule[to], channel.schedule[from], kOrxScheduleHours);
}

uint32_t ScheduleColour(uint8_t value) {
    switch (value) {
    case 0: return Rgb(100, 100, 100);
    case 2: return Rgb(0, 0, 255);
    case 3: return Rgb(255, 0, 0);
    default: return Rgb(0, 255, 0);
    }
}

// Integer division drops the remainder: width 100 over 16 columns gives cells 6 wide and 4 spare
// pixels at the right. A zero column or row count gives size 0, which Hit refuses.
GridGeometry::GridGeometry(int w, int h, int c, int r)
    : width(w), height(h), columns(c), rows(r), cellWidth(c > 0 ? w / c : 0), cellHeight(r > 0 ? h / r : 0) {}

bool GridGeometry::Hit(int x, int y, int* column, int* row) const {
    if (!(x > 0 && x < width && y > 0 && y < height) || cellWidth <= 0 || cellHeight <= 0) return false;
    const int c = x / cellWidth, r = y / cellHeight;
    // Points in the spare strip fall past the last cell: with cells 6 wide and 16 columns, x 95 is
    // column 15 but x 96 would be column 16.
    if (c >= columns || r >= rows) return false;
    if (column) *column = c;
    if (row) *row = r;
    return true;
}

CellRect GridGeometry::Cell(int c, int r) const {
    return {c * cellWidth + 1, r * cellHeight + 1, (c + 1) * cellWidth, (r + 1) * cellHeight};
}

int ChannelSliderMax(uint32_t firmware) { return firmware >= 0x30000 ? 255 : 259; }

// Older firmware divides by 260, where 128 would come out as 49, so the middle position is set to
// 50 by hand.
std::wstring SliderPercentText(uint32_t firmware, int position) {
    int percent;
    if (firmware >= 0x30000)
        percent = position * 100 / 255;
    else if (position >= 255)
        percent = 100;
    else if (position == 128)
        percent = 50;
    else
        percent = position * 100 / 260;
    return std::to_wstring(percent) + L"%";
}

int SliderPosFromPoint(int coordinate, int channelLeft, int channelRight, int minimum, int maximum) {
    if (channelRight <= channelLeft) return minimum;
    double f = double(coordinate - channelLeft) / double(channelRight - channelLeft);
    f = f < 0 ? 0 : f > 1 ? 1 : f;
    // The sum reduces to f times the range plus 0.5, which rounds to the nearest position. Halfway
    // along a 0 to 255 slider gives 128.
    return minimum + int(f * double(maximum - minimum + 1) + 0.5 - f);
}

void StoreChannelChoice(const ChannelChoice& c, uint32_t firmware, OrxChannelBlock& b) {
    if (c.protocol >= 0 && c.protocol <= UINT32_MAX) b.ptzProtocol = uint32_t(c.protocol);
    if (c.baudRate >= 0 && c.baudRate <= UINT32_MAX) b.ptzBaudRate = uint32_t(c.baudRate);
    b.ptzAddress = c.address;
    // Hue and brightness are stored around zero, so position 128 becomes 0. Position 259 is stored
    // as 131 on older firmware and capped to 127 from 0x30000 on.
    int hue = c.hue - 128, brightness = c.brightness - 128, saturation = c.saturation, contrast = c.contrast;
    if (firmware >= 0x30000) {
        hue = std::min(hue, 127);
        brightness = std::min(brightness, 127);
        saturation = std::min(saturation, 255);
        contrast = std::min(contrast, 255);
    }
    b.hue = int16_t(hue);
    b.brightness = int16_t(brightness);
    b.saturation = uint16_t(saturation);
    b.contrast = uint16_t(contrast);
}

// Leaves ptzAddress out, so the target channel keeps its own.
void CopyChannelSettings(const OrxChannelBlock& from, OrxChannelBlock& to) {
    to.ptzProtocol = from.ptzProtocol;
    to.ptzBaudRate = from.ptzBaudRate;
    to.hue = from.hue;
    to.saturation = from.saturation;
    to.contrast = from.contrast;
    to.brightness = from.brightness;
    std::memcpy(to.extra, from.extra, sizeof to.extra);
}

size_t OrxUsersInUse(const OrxUserCfg& cfg) {
    size_t n = 0;
    for (const OrxUserEntry& u : cfg.user) n += u.inUse != 0;
    return n;
}

// Compares all 8 bytes, ignoring ASCII case, without stopping at a zero; shorter names must be
// padded alike to match. The entry at except is skipped, so a user being edited does not clash
// with itself.
bool OrxUserNameTaken(const OrxUserCfg& cfg, const char (&name)[8], size_t except) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (size_t k = 0; k < kOrxUsers; ++k) {
        if (k == except || !cfg.user[k].inUse) continue;
        bool same = true;
        for (size_t i = 0; i < 8 && same; ++i) same = lower(cfg.user[k].name[i]) == lower(name[i]);
        if (same) return true;
    }
    return false;
}

int AddOrxUser(OrxUserCfg& cfg, const OrxUserEntry& entry) {
    for (size_t k = 0; k < kOrxUsers; ++k) {
        if (cfg.user[k].inUse) continue;
        cfg.user[k] = entry;
        cfg.user[k].inUse = 1;
        return int(k);
    }
    return -1;
}

// Closes the gap by moving later entries down one, so their indexes change; the freed last slot is
// zeroed.
void DeleteOrxUser(OrxUserCfg& cfg, size_t index) {
    if (index >= kOrxUsers) return;
    for (size_t k = index; k + 1 < kOrxUsers; ++k) cfg.user[k] = cfg.user[k + 1];
    std::memset(&cfg.user[kOrxUsers - 1], 0, sizeof cfg.user[kOrxUsers - 1]);
}

}  // namespace vistrel::orxcfg
