// The PTZ, preset and cruise panels' rules, apart from any window: which
// DVR_PTZControl call a pad press or release makes per device type, the bytes
// of a DevType 1 cruise request, and the cruise line table of a DevType 2
// channel (checked when read, edited in place, turned into the points a save
// sends). The panels call it on the user-interface thread; plain data, no
// locking. Tables are little-endian byte images of what the device library
// exchanges.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ptzcore {

// ---- pad commands ----------------------------------------------------------

constexpr int kPadEntries = 17;
constexpr int kPadRelease = 14;  // lParam of a release; also the stop entry
constexpr int kPadAutoPan = 15;
constexpr int kPadAutoPanStop = 16;

// Command numbers by DevType (0-3) and pad index.
extern const uint32_t kPtzCommandTable[4][kPadEntries];

struct PadCall {
    bool send = false;
    bool liveHandle = false;  // link argument: the channel's live handle, else the login id
    int32_t channel = 0;      // as sent
    uint32_t command = 0;
    int32_t stop = 0;
};
// The call for a press or release of pad index pad on channel channelNo (from
// 0). Nothing is sent for a type outside 0-3 or a pad outside 0-16.
PadCall PadCallFor(int devType, int pad, bool release, int32_t channelNo);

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

}  // namespace ptzcore
