// The decisions of the plug-in's event and recording pages without windows:
// block copies to the channels a picker chose, the motion page's "all" store,
// the recording page's lists (resolution, frame rate, cyclic overwrite), its
// store that keeps a field whose list shows no selection, the copy of a day,
// and the geometry and colours of the schedule and area grids.
// Portable; the pages call them on their user-interface thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vistrel/orxcfg/records.h"

namespace vistrel::orxcfg {

// No all-channels block for CopyToSelected.
constexpr size_t kNoAllBlock = size_t(-1);

// Copies block source of blocks (kOrxBlocks blocks of blockSize bytes) into
// each block j below count (at most 16), j != source, whose bit j is set in
// mask. When every such j was selected and source < count, block allBlock
// (when not kNoAllBlock and below kOrxBlocks) gets the copy too. Bits at or
// above count are ignored; a source outside the blocks copies nothing.
void CopyToSelected(uint8_t* blocks, size_t blockSize, size_t source, uint32_t mask, size_t count, size_t allBlock);

// The picker's mask from its 16 boxes: bit k set when box k is checked.
uint32_t PickerMask(const bool (&checked)[16]);

// The motion page's store of a block's linkage (record and output masks,
// working time, sensitivity, switch channels, buzzer, e-mail; never the area
// rows): into block index, or, when index == channels (the "all" item), into
// every block 0 to channels. channels is clamped to 16.
void StoreMotionLinkage(const OrxMotionBlock& values, size_t index, size_t channels, OrxEventCfg& cfg);

// ---- Recording page ------------------------------------------------------

struct FrameRateItem {
    const wchar_t* text;
    uint32_t code;
};

// Resolution names of a capability mask (1, 3, 4, 5, 7); empty otherwise.
std::vector<const wchar_t*> ResolutionNames(uint32_t resolutionMask);
// Frame rates offered for a resolution index (0, 1, 2) and video standard.
std::vector<FrameRateItem> FrameRateItems(int resolutionIndex, bool ntsc);
// Board types whose frame-rate list is the index-1 list, never rebuilt.
bool FixedFrameRateBoard(uint32_t boardType);
// The frame-rate code a resolution change sets: 3, 4, or 5.
uint32_t FrameRateCodeFor(int resolutionIndex);
// The cyclic-overwrite texts of a firmware number.
std::vector<const wchar_t*> CyclicOverwriteTexts(uint32_t firmware);

// What the recording page's controls hold; kNoChoice where a list shows no selection.
constexpr int64_t kNoChoice = -1;
struct RecordChoice {
    int64_t cyclicOverwrite = kNoChoice;
    int64_t overlay = kNoChoice;
    int64_t resolution = kNoChoice;
    int64_t frameRateCode = kNoChoice;
    int64_t preEventCode = kNoChoice;
    int64_t quality = kNoChoice;
    int64_t audio = kNoChoice;
};
// Stores the choice into the record and channel block; a field without a
// choice (or one that does not fit the field) keeps the value as read.
void StoreRecordChoice(const RecordChoice& choice, size_t channel, OrxRecordCfg& cfg);

// Copies the 24 hours of day from over day to (both 0 to 6); same day or out
// of range changes nothing.
void CopyScheduleDay(OrxRecordChannel& channel, size_t from, size_t to);

// Colour of a schedule value as a COLORREF (0x00BBGGRR).
uint32_t ScheduleColour(uint8_t value);
constexpr uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b) { return r | uint32_t(g) << 8 | uint32_t(b) << 16; }
constexpr uint32_t kGridBackground = Rgb(212, 212, 212);
constexpr uint32_t kAreaOn = Rgb(255, 0, 0);
constexpr uint32_t kAreaOff = Rgb(232, 232, 232);

// ---- Grids ---------------------------------------------------------------

struct CellRect {
    int left, top, right, bottom;
};

// A grid of columns x rows cells on a static of width x height client pixels.
struct GridGeometry {
    GridGeometry(int width, int height, int columns, int rows);
    // The cell of a click in client coordinates; false on the edges (0),
    // outside, or in the strip beyond the last whole column or row.
    bool Hit(int x, int y, int* column, int* row) const;
    // The filled part of a cell: one pixel short of its left and top lines.
    CellRect Cell(int column, int row) const;
    int width, height, columns, rows, cellWidth, cellHeight;
};

// ---- Channel page --------------------------------------------------------

// Highest slider position: 255 from firmware 0x30000, 259 below.
int ChannelSliderMax(uint32_t firmware);
// The percentage text of a slider position ("50%").
std::wstring SliderPercentText(uint32_t firmware, int position);
// A click-to-position slider's position for a coordinate along its channel
// (left to right edge): minimum + f x (maximum - minimum) to the nearest
// whole number, f the coordinate's fraction of the channel, clamped to 0..1.
// An empty channel gives minimum.
int SliderPosFromPoint(int coordinate, int channelLeft, int channelRight, int minimum, int maximum);

// What the channel page's controls hold; kNoChoice where a list shows no
// selection (the field keeps its value as read).
struct ChannelChoice {
    int64_t protocol = kNoChoice;
    int64_t baudRate = kNoChoice;
    uint32_t address = 0;
    int brightness = 128, contrast = 128, saturation = 128, hue = 128;  // slider positions
};
// Stores the PTZ and picture values of choice into a block: hue and
// brightness as position - 128, from firmware 0x30000 limited to 127 and
// saturation and contrast to 255.
void StoreChannelChoice(const ChannelChoice& choice, uint32_t firmware, OrxChannelBlock& block);
// The copy to other channels: protocol, baud rate, picture values and the four
// extra bytes; name and PTZ address stay.
void CopyChannelSettings(const OrxChannelBlock& from, OrxChannelBlock& to);

// ---- User pages ----------------------------------------------------------

// Entries in use (first byte not 0).
size_t OrxUsersInUse(const OrxUserCfg& cfg);
// Whether an entry in use other than except has the name: the 8 name bytes
// compared with ASCII letters in either case.
bool OrxUserNameTaken(const OrxUserCfg& cfg, const char (&name)[8], size_t except = size_t(-1));
// Puts entry (marked in use) into the first free entry; its index, or -1 when
// the table is full.
int AddOrxUser(OrxUserCfg& cfg, const OrxUserEntry& entry);
// Removes entry index: the later entries move up one place, entry 14 is zeroed.
void DeleteOrxUser(OrxUserCfg& cfg, size_t index);

}  // namespace vistrel::orxcfg
