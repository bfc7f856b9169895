#include "dremsim/local_media.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dremsim/avi_writer.h"
#include "dremsim/downloads.h"
#include "dremsim/picture.h"
#include "dremsim/recordings.h"
#include "vistrel/bytes.h"

namespace dremsim {
namespace {

uint32_t Id(const char* id) { return vistrel::LoadU32(reinterpret_cast<const uint8_t*>(id)); }

// The stream of a 'kkdc' chunk id, -1 for other ids.
int StreamOf(uint32_t id) {
    const int a = int(id & 0xFF) - '0', b = int((id >> 8) & 0xFF) - '0';
    if (a < 0 || a > 9 || b < 0 || b > 9 || (id >> 16) != (Id("00dc") >> 16)) return -1;
    return a * 10 + b;
}

// The civil second of a dump's group record text, -1 for none.
int64_t GroupSecond(const std::string& group, int* channel = nullptr) {
    int c = 0;
    CivilTime t;
    char date[16] = {}, time[16] = {};
    if (group.empty() || std::sscanf(group.c_str(), "channel=%d time=%15s %15s", &c, date, time) != 3 ||
        !ParseCivil(std::string(date) + " " + time, false, &t))
        return -1;
    if (channel) *channel = c;
    return ToCivilSeconds(t);
}

bool Fail(std::string* why, const char* text) {
    *why = text;
    return false;
}

// A header of 8 (or 12) bytes at off; false past the end.
bool Head(vistrel::IFile& f, uint64_t off, uint64_t size, uint8_t* out, size_t n) {
    return off + n <= size && f.ReadAt(off, out, n) == n;
}

// Walks the chunks in file order, lists entered, their sizes not trusted: a
// growing file's sizes lag behind its frames, and a cut file ends inside one.
bool ReadAvi(vistrel::IFile& f, uint64_t size, LocalMedia* out, std::string* why) {
    out->avi = true;
    bool family = false;
    int64_t second = -1;  // of the last group record
    uint64_t at = 0;
    while (at + 8 <= size) {
        uint8_t c[12];
        if (!Head(f, at, size, c, 8)) break;
        const uint32_t id = vistrel::LoadU32(c);
        const uint64_t length = vistrel::LoadU32(c + 4);
        if (id == Id("RIFF") || id == Id("LIST")) {
            if (!Head(f, at, size, c, 12)) break;
            const uint32_t type = vistrel::LoadU32(c + 8);
            if (id == Id("RIFF") && (at == 0 ? type != Id("AVI ") : type != Id("AVIX"))) {
                if (at == 0) return Fail(why, "not an AVI file");
                break;
            }
            at += 12;
            continue;
        }
        if (id == Id("vfam") && length <= 4096 && at + 8 + length <= size) {
            std::vector<uint8_t> bytes(static_cast<size_t>(length));
            if (f.ReadAt(at + 8, bytes.data(), bytes.size()) != bytes.size()) break;
            family = ParseFamilyText(ReadFamilyRecord(bytes.data(), bytes.size()), &out->family, &out->channels);
        } else if (id == Id("avih") && length >= 4 && at + 12 <= size) {
            uint8_t us[4];
            const uint32_t perFrame = f.ReadAt(at + 8, us, 4) == 4 ? vistrel::LoadU32(us) : 0;
            if (perFrame) out->frameRate = int((1000000 + perFrame / 2) / perFrame);
        } else if (StreamOf(id) >= 0) {
            if (!family) return Fail(why, "no family record");
            if (at + 8 + length > size) break;  // cut: the frame before was the last whole one
            const size_t stream = size_t(StreamOf(id));
            // Parameter sets and an encoder's SEI can come before the slice.
            std::vector<uint8_t> lead(static_cast<size_t>(std::min<uint64_t>(length, 64 * 1024)));
            const size_t n = lead.size();
            if (f.ReadAt(at + 8, lead.data(), n) != n) break;
            LocalFrame fr;
            fr.offset = at + 8;
            fr.size = uint32_t(length);
            fr.key = IsKeyFrame(lead.data(), n);
            // Stream k holds the k-th channel of the family record; a dump's group record keeps its time.
            if (stream >= out->channels.size()) return Fail(why, "a stream the family record does not name");
            fr.channel = out->channels[stream];
            const int64_t t = GroupSecond(ReadGroupRecord(lead.data(), n));
            if (t >= 0) second = t;
            fr.second = second;
            out->frames.push_back(fr);
        } else if (id != Id("JUNK") && (id & 0xFFFF) != (Id("ix00") & 0xFFFF) && id != Id("idx1") && id != Id("strh") &&
                   id != Id("strf") && id != Id("indx") && id != Id("dmlh")) {
            if (!family) return Fail(why, "an AVI file of another writer");
            break;  // bytes past the last chunk of a growing file
        }
        at += 8 + length + (length & 1);
    }
    if (!family) return Fail(why, "no family record");
    if (out->frames.empty()) return Fail(why, "no whole frame");
    return true;
}

bool ReadRaw(vistrel::IFile& f, uint64_t size, LocalMedia* out, std::string* why) {
    if (size > kMaxRawRecording) return Fail(why, "raw recording too large");
    std::vector<uint8_t> s(static_cast<size_t>(size));
    if (f.ReadAt(0, s.data(), s.size()) != s.size()) return Fail(why, "unreadable");
    // The family record is the first unit.
    size_t first = 0;
    for (size_t i = 4; i + 3 < s.size(); ++i)
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
            first = s[i - 1] == 0 ? i - 1 : i;
            break;
        }
    if (!first || !ParseFamilyText(ReadFamilyRecord(s.data(), first), &out->family, &out->channels))
        return Fail(why, "no family record");
    auto clip = SplitClip(s.data() + first, s.size() - first);
    if (!clip) return Fail(why, "no H.264 frame starting with a key frame");
    int channel = out->channels.empty() ? -1 : out->channels[0];
    int64_t second = -1;
    uint64_t at = first;
    for (size_t i = 0; i < clip->units.size(); ++i) {
        const auto& u = clip->units[i];
        // A dump's group record leads its first unit.
        int c = channel;
        const int64_t t = GroupSecond(ReadGroupRecord(u.data(), u.size()), &c);
        if (t >= 0) {
            channel = c;
            second = t;
        }
        out->frames.push_back({at, uint32_t(u.size()), bool(clip->keys[i]), channel, second});
        at += u.size();
    }
    return true;
}

}  // namespace

bool ParseFamilyText(const std::string& text, int* devType, std::vector<int>* channels) {
    int t = -1, used = 0;
    if (std::sscanf(text.c_str(), "DevType=%d channels=%n", &t, &used) != 1 || used == 0 || t < 0 || t > 3)
        return false;
    std::vector<int> list;
    const char* p = text.c_str() + used;
    while (*p) {
        char* end = nullptr;
        const long c = std::strtol(p, &end, 10);
        if (end == p || c < 0 || c > 255) return false;
        list.push_back(int(c));
        p = end;
        if (*p == ',')
            ++p;
        else if (*p)
            return false;
    }
    if (list.empty()) return false;
    *devType = t;
    *channels = std::move(list);
    return true;
}

bool ReadLocalMedia(vistrel::IFile& file, LocalMedia* out, std::string* why) {
    *out = LocalMedia{};
    const uint64_t size = file.Size();
    uint8_t head[12] = {};
    if (size < 12 || file.ReadAt(0, head, 12) != 12) return Fail(why, "too short");
    if (vistrel::LoadU32(head) == Id("RIFF")) return ReadAvi(file, size, out, why);
    return ReadRaw(file, size, out, why);
}

}  // namespace dremsim
