// PTZ records exchanged with the device library: the command numbers of
// DVR_PTZControl per device type, the DevType 1 cruise request and cruise
// record, and the cruise line table of a DevType 2 channel (checked when read,
// edited in place keeping its layout, turned into the points a save sends).
// Shared by the client's panels and the library's stand-in; little-endian
// byte images; plain data, no locking.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vistrel::devcfg {

// Pad indexes: 0 up, 1 up-right, 2 right, 3 down-right, 4 down, 5 down-left,
// 6 left, 7 up-left, 8/9 zoom + and -, 10/11 focus + and -, 12/13 iris + and
// -, 14 stop, 15 automatic pan, 16 automatic pan stop.
constexpr int kPadEntries = 17;
// Command numbers by DevType (0-3) and pad index.
inline constexpr uint32_t kPtzCommandTable[4][kPadEntries] = {
    {21, 26, 24, 28, 22, 27, 23, 25, 11, 12, 14, 13, 15, 16, 14, 29, 0},
    {2, 18, 5, 20, 3, 19, 4, 17, 6, 7, 9, 8, 13, 14, 1, 16, 0},
    {3, 7, 2, 8, 4, 6, 1, 5, 11, 12, 10, 9, 13, 14, 0, 29, 30},
    {21, 26, 24, 28, 22, 27, 23, 25, 12, 11, 14, 13, 15, 16, 0, 29, 0},
};

// Preset and cruise commands of DVR_PTZControl (DevType 1 presets from 1,
// DevType 2 from 0) and DVR_PTZStartCruise (DevType 2 lines). The preset menu's
// "Set Preset" sends 10 or 15, "Go to Preset" 11 or 16.
constexpr uint32_t kPtz1SetPreset = 10, kPtz1GotoPreset = 11;
constexpr uint32_t kPtz1CruisePoints = 31, kPtz1ClearPresets = 32, kPtz1CruiseStart = 33, kPtz1CruiseStop = 35;
constexpr uint32_t kPtz2SetPreset = 15, kPtz2GotoPreset = 16;
constexpr uint32_t kCruiseLineStart = 22, kCruiseLineStop = 35;

// ---- DevType 1 cruise requests ---------------------------------------------

constexpr size_t kPtzExHeadBytes = 12;
constexpr size_t kPtzExMaxPoints = 256;

struct OrxCruisePoint {
    uint32_t preset = 0;  // from 1
    uint8_t dwell = 0;
};
// The request block: channel (from 1), command, length 8 x n, then n points
// (preset, dwell, three zero bytes). Empty when there are more than 256 points.
std::vector<uint8_t> PtzExBytes(uint32_t channel, uint32_t command, const std::vector<OrxCruisePoint>& points);

// The points in use of an ORX_PTZCRUISE record (1032 bytes): count at 1028,
// at most 256 entries of preset (byte 0) and dwell (byte 1) from offset 4.
constexpr size_t kOrxCruiseBytes = 1032;
std::vector<OrxCruisePoint> OrxCruisePoints(const uint8_t* record);

// ---- DevType 2 cruise lines ------------------------------------------------

constexpr size_t kCruiseTableBytes = 1024;
constexpr size_t kCruiseHeaderBytes = 48;
constexpr size_t kCruisePointBytes = 4;
constexpr size_t kCruiseNameBytes = 36;
constexpr size_t kCruiseMaxLines = kCruiseTableBytes / kCruiseHeaderBytes;  // 21
constexpr size_t kCruiseMaxLinePoints = 16;
// The dwell times the point dialog offers.
constexpr std::array<uint32_t, 6> kCruiseDwellTimes = {5, 10, 15, 20, 30, 60};

struct CruisePoint {
    uint8_t preset = 0;  // from 0
    uint8_t speed = 0;
    uint16_t dwell = 0;
};

// CruisePointEntry as DVR_SetCruise takes it (three 32-bit words).
struct CruiseEntry {
    uint32_t preset = 0;
    uint32_t speed = 0;
    uint32_t dwell = 0;
};

// A channel's lines: all 48-byte headers first, then the 4-byte points of line
// 0, 1, ... without gaps, each header's offset (at 44) naming its first point,
// zero after the last point. Every edit keeps that layout; an edit without room
// fails and changes nothing.
class CruiseTable {
public:
    // Takes a table read from the device; false (and why) when the count or a
    // header does not fit that layout inside the 1024 bytes. A failed load
    // leaves the table empty.
    bool Load(const uint8_t* table, int32_t lines, std::string* why = nullptr);
    void Clear();

    const std::array<uint8_t, kCruiseTableBytes>& Bytes() const { return bytes_; }
    size_t Lines() const { return lines_.size(); }
    uint32_t LineNumber(size_t line) const;
    std::string Name(size_t line) const;  // up to the first zero of the 36 bytes
    // Cut on a UTF-8 character boundary to 35 bytes.
    void SetName(size_t line, const std::string& utf8);
    uint32_t FirstPoint(size_t line) const;
    const std::vector<CruisePoint>& Points(size_t line) const;
    size_t FreeBytes() const;

    bool AddLine(const std::string& name);  // header with the next line number, no points
    bool DeleteLine(size_t line);
    bool AddPoint(size_t line, CruisePoint p);
    bool DeletePoint(size_t line, size_t index);
    bool SetPoint(size_t line, size_t index, CruisePoint p);
    // Moves point from to index to (the others keep their order).
    bool MovePoint(size_t line, size_t from, size_t to);
    // The entries a save sends; false when the line has more than 16 points.
    bool Entries(size_t line, std::vector<CruiseEntry>* out) const;

private:
    struct Line {
        uint32_t number = 0;
        std::array<uint8_t, kCruiseNameBytes> name{};
        std::vector<CruisePoint> points;
    };
    size_t UsedBytes(size_t extraHeaders, size_t extraPoints) const;
    void Encode();

    std::vector<Line> lines_;
    std::array<uint8_t, kCruiseTableBytes> bytes_{};
};

// Cut to at most max bytes on a UTF-8 character boundary.
std::string CutUtf8(const std::string& text, size_t max);

}  // namespace vistrel::devcfg
