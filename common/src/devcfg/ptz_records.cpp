/*
 * Encodes PTZ requests, decodes stored cruise points and edits the cruise table of a device.
 * CruiseTable keeps its lines as objects and a packed byte image beside them: headers first, then
 * the points of each line in turn. Load checks the incoming bytes and fills the lines; each
 * successful edit changes the lines and then rebuilds the image with Encode. Edits that grow the
 * table test the room first, because Encode itself doesn't.
 */
#include "vistrel/devcfg/ptz_records.h"

#include <algorithm>
#include <cstring>

#include "vistrel/bytes.h"

namespace vistrel::devcfg {

std::vector<uint8_t> PtzExBytes(uint32_t channel, uint32_t command, const std::vector<OrxCruisePoint>& points) {
    // Too many points give an empty vector, not a shortened request, so callers can tell it from a
    // request without points.
    if (points.size() > kPtzExMaxPoints) return {};
    std::vector<uint8_t> b(kPtzExHeadBytes + 8 * points.size(), 0);
    vistrel::StoreU32(b.data(), channel);
    vistrel::StoreU32(b.data() + 4, command);
    // The length covers the points only, not the head: 3 points store 24.
    vistrel::StoreU32(b.data() + 8, uint32_t(8 * points.size()));
    for (size_t i = 0; i < points.size(); ++i) {
        uint8_t* p = b.data() + kPtzExHeadBytes + 8 * i;
        vistrel::StoreU32(p, points[i].preset);
        // The dwell is a single byte behind the 4-byte preset; the other 3 bytes of the 8 stay
        // zero from the vector's construction.
        p[4] = points[i].dwell;
    }
    return b;
}

std::vector<OrxCruisePoint> OrxCruisePoints(const uint8_t* record) {
    std::vector<OrxCruisePoint> out;
    // The count sits behind the points and is capped at 256. The last point then ends at byte
    // 1025, still before the count, so the record must have at least 1032 bytes.
    const uint32_t n = std::min<uint32_t>(vistrel::LoadU32(record + 1028), 256);
    for (uint32_t i = 0; i < n; ++i) out.push_back({record[4 + 4 * i], record[5 + 4 * i]});
    return out;
}

// Cuts at a character boundary. An a followed by a two-byte character is 3 bytes; with max 2 the
// cut would split that character, so n drops to 1 and only the a remains.
std::string CutUtf8(const std::string& text, size_t max) {
    if (text.size() <= max) return text;
    size_t n = max;
    while (n > 0 && (uint8_t(text[n]) & 0xC0) == 0x80) --n;  // text[n] starts the first dropped character
    return text.substr(0, n);
}

// ---- cruise table ----

void CruiseTable::Clear() {
    lines_.clear();
    bytes_.fill(0);
}

// The caller must supply kCruiseTableBytes readable bytes. On failure the table is left empty, not
// in its former state, and why receives the reason if it isn't null.
bool CruiseTable::Load(const uint8_t* table, int32_t lines, std::string* why) {
    Clear();
    auto fail = [&](const std::string& text) {
        if (why) *why = text;
        Clear();
        return false;
    };
    // The sign is tested before the cast, which would turn -1 into a huge count.
    if (lines < 0 || size_t(lines) > kCruiseMaxLines)
        return fail("line count " + std::to_string(lines) + " outside 0.." + std::to_string(kCruiseMaxLines));
    size_t next = kCruiseHeaderBytes * size_t(lines);
    for (int32_t i = 0; i < lines; ++i) {
        const uint8_t* h = table + kCruiseHeaderBytes * size_t(i);
        const uint32_t count = vistrel::LoadU32(h + 4), first = vistrel::LoadU32(h + 44);
        // Points must follow the headers without gaps, each line's right behind the previous
        // one's. Encode lays them out the same way, so accepted start offsets come out unchanged.
        if (first != next)
            return fail("line " + std::to_string(i) + " starts at " + std::to_string(first) + ", not at " +
                        std::to_string(next));
        // Divides the room left instead of multiplying count, which comes from the table and could
        // overflow the product.
        if (count > (kCruiseTableBytes - next) / kCruisePointBytes)
            return fail("line " + std::to_string(i) + "'s " + std::to_string(count) + " points pass the table's end");
        Line l;
        l.number = vistrel::LoadU32(h);
        std::memcpy(l.name.data(), h + 8, kCruiseNameBytes);
        for (uint32_t k = 0; k < count; ++k) {
            const uint8_t* p = table + next + kCruisePointBytes * k;
            l.points.push_back({p[0], p[1], vistrel::LoadU16(p + 2)});
        }
        next += kCruisePointBytes * count;
        lines_.push_back(std::move(l));
    }
    // The image is rebuilt instead of copied, so bytes behind the last point become zero whatever
    // the input had there.
    Encode();
    return true;
}

// Must follow each change of lines_, since one added line or point moves the start of all points
// behind it. The start offsets at header byte 44 are recomputed here and kept nowhere else.
void CruiseTable::Encode() {
    bytes_.fill(0);
    size_t next = kCruiseHeaderBytes * lines_.size();
    for (size_t i = 0; i < lines_.size(); ++i) {
        uint8_t* h = bytes_.data() + kCruiseHeaderBytes * i;
        vistrel::StoreU32(h, lines_[i].number);
        vistrel::StoreU32(h + 4, uint32_t(lines_[i].points.size()));
        std::memcpy(h + 8, lines_[i].name.data(), kCruiseNameBytes);
        vistrel::StoreU32(h + 44, uint32_t(next));
        for (const CruisePoint& p : lines_[i].points) {
            bytes_[next] = p.preset;
            bytes_[next + 1] = p.speed;
            vistrel::StoreU16(bytes_.data() + next + 2, p.dwell);
            next += kCruisePointBytes;
        }
    }
}

// The extras answer whether a planned addition would fit: UsedBytes(1, 0) is the size with one
// more empty line.
size_t CruiseTable::UsedBytes(size_t extraHeaders, size_t extraPoints) const {
    size_t points = extraPoints;
    for (const Line& l : lines_) points += l.points.size();
    return kCruiseHeaderBytes * (lines_.size() + extraHeaders) + kCruisePointBytes * points;
}

size_t CruiseTable::FreeBytes() const { return kCruiseTableBytes - UsedBytes(0, 0); }

uint32_t CruiseTable::LineNumber(size_t line) const { return line < lines_.size() ? lines_[line].number : 0; }

uint32_t CruiseTable::FirstPoint(size_t line) const {
    // Taken from the image, so it is current only because edits end with Encode.
    return line < lines_.size() ? vistrel::LoadU32(bytes_.data() + kCruiseHeaderBytes * line + 44) : 0;
}

std::string CruiseTable::Name(size_t line) const {
    if (line >= lines_.size()) return std::string();
    const auto& n = lines_[line].name;
    // A name that fills its field has no zero, and then the whole field is returned.
    const auto end = std::find(n.begin(), n.end(), uint8_t(0));
    return std::string(n.begin(), end);
}

void CruiseTable::SetName(size_t line, const std::string& utf8) {
    if (line >= lines_.size()) return;
    // Leaves one byte free, so names set here stay zero-terminated. The fill below removes the
    // tail of a longer old name.
    const std::string cut = CutUtf8(utf8, kCruiseNameBytes - 1);
    lines_[line].name.fill(0);
    std::memcpy(lines_[line].name.data(), cut.data(), cut.size());
    Encode();
}

const std::vector<CruisePoint>& CruiseTable::Points(size_t line) const {
    // A shared empty list lets the method return a reference for a bad index too. A reference to
    // real points is valid only until the lines change.
    static const std::vector<CruisePoint> none;
    return line < lines_.size() ? lines_[line].points : none;
}

bool CruiseTable::AddLine(const std::string& name) {
    // A new line costs one header even without points.
    if (lines_.size() >= kCruiseMaxLines || UsedBytes(1, 0) > kCruiseTableBytes) return false;
    Line l;
    // The lowest number no line has: a start names one line only.
    while (std::any_of(lines_.begin(), lines_.end(), [&](const Line& o) { return o.number == l.number; }))
        ++l.number;
    const std::string cut = CutUtf8(name, kCruiseNameBytes - 1);
    std::memcpy(l.name.data(), cut.data(), cut.size());
    lines_.push_back(std::move(l));
    Encode();
    return true;
}

bool CruiseTable::DeleteLine(size_t line) {
    if (line >= lines_.size()) return false;
    // Later lines move down one index but keep their numbers. The freed number can be handed out
    // again by AddLine.
    lines_.erase(lines_.begin() + std::ptrdiff_t(line));
    Encode();
    return true;
}

bool CruiseTable::AddPoint(size_t line, CruisePoint p) {
    // The table has one shared pool of room, so points of other lines can make this fail.
    if (line >= lines_.size() || UsedBytes(0, 1) > kCruiseTableBytes) return false;
    lines_[line].points.push_back(p);
    Encode();
    return true;
}

bool CruiseTable::DeletePoint(size_t line, size_t index) {
    if (line >= lines_.size() || index >= lines_[line].points.size()) return false;
    auto& pts = lines_[line].points;
    pts.erase(pts.begin() + std::ptrdiff_t(index));
    Encode();
    return true;
}

bool CruiseTable::SetPoint(size_t line, size_t index, CruisePoint p) {
    if (line >= lines_.size() || index >= lines_[line].points.size()) return false;
    // Replaces a point by one of the same size, so no room has to be checked.
    lines_[line].points[index] = p;
    Encode();
    return true;
}

bool CruiseTable::MovePoint(size_t line, size_t from, size_t to) {
    if (line >= lines_.size()) return false;
    auto& pts = lines_[line].points;
    if (from >= pts.size() || to >= pts.size() || from == to) return false;
    // Copied first, because erase shifts the later points over this place.
    const CruisePoint p = pts[from];
    pts.erase(pts.begin() + std::ptrdiff_t(from));
    // The target is the final position after removal: moving 0 to 2 in A, B, C leaves B, C and
    // inserts at the end, giving B, C, A.
    pts.insert(pts.begin() + std::ptrdiff_t(to), p);
    Encode();
    return true;
}

bool CruiseTable::Entries(size_t line, std::vector<CruiseEntry>* out) const {
    out->clear();
    // An overlong line gives false and an empty list, not a shortened one. out is cleared
    // beforehand, so old entries don't survive a failure.
    if (line >= lines_.size() || lines_[line].points.size() > kCruiseMaxLinePoints) return false;
    for (const CruisePoint& p : lines_[line].points) out->push_back({p.preset, p.speed, p.dwell});
    return true;
}

}  // namespace vistrel::devcfg
