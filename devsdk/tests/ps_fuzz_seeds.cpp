// Writes seed recordings for ps_file_fuzz through PSWriter: real H.264 access units and
// voice frames in one or two channels, spread over several index segments, as a live
// recording, a download and a self-playing download.
//   sorvik_ps_seeds MEDIA_DIR OUT_DIR      (MEDIA_DIR: the hisi test media folder)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hisi/annexb.h"
#include "hisi/hi_voice.h"
#include "vistrel/file_io.h"
#include "sorvik/ps_format.h"
#include "sorvik/ps_writer.h"

using namespace sorvik;

namespace {

// A failed read ends the process with status 1, so callers use the result without checking it.
std::vector<uint8_t> Load(const std::string& path) {
    vistrel::StdFileSystem fs;
    std::vector<uint8_t> bytes;
    if (!vistrel::ReadWholeFile(fs, path, 1 << 24, &bytes)) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        std::exit(1);
    }
    return bytes;
}

struct Unit {
    std::vector<uint8_t> bytes;
    bool key = false;
};

// Each unit owns a copy of its bytes, because main passes in a temporary from Load that is gone
// once the statement ends. The key flag comes from finding an IDR slice in the unit; Write turns
// it into frame kind 0.
std::vector<Unit> SplitUnits(const std::vector<uint8_t>& s) {
    std::vector<Unit> units;
    for (const hisi::ByteRange& r : hisi::SplitAtDelimiters(s.data(), s.size())) {
        Unit u;
        u.bytes.assign(s.begin() + long(r.offset), s.begin() + long(r.offset + r.size));
        u.key = hisi::HasIdrSlice(u.bytes.data(), u.bytes.size());
        units.push_back(std::move(u));
    }
    return units;
}

// One encoder state runs through all frames, since ADPCM codes samples relative to earlier ones,
// so the frames have to be encoded in order. A tail under 640 bytes is dropped and a frame the
// encoder refuses is skipped, so fewer than count frames can come back.
std::vector<std::vector<uint8_t>> VoiceFrames(const std::vector<uint8_t>& raw, size_t count) {
    std::vector<uint8_t> state(HI_VOICE_STATE_SIZE);
    HI_VOICE_EncReset(state.data(), HI_VOICE_ADPCM);
    std::vector<std::vector<uint8_t>> frames;
    for (size_t at = 0; frames.size() < count && at + 640 <= raw.size(); at += 640) {
        int16_t pcm[HI_VOICE_FRAME_SAMPLES];
        // The loop guarantees only 640 bytes from at, so sizeof pcm must not exceed that.
        std::memcpy(pcm, raw.data() + at, sizeof pcm);
        std::vector<uint8_t> f(HI_VOICE_FRAME_BYTES);
        if (HI_VOICE_EncodeFrame(state.data(), pcm, f.data(), HI_VOICE_FRAME_SAMPLES) == HI_VOICE_OK)
            frames.push_back(std::move(f));
    }
    return frames;
}

// The length field counts the payload alone: 100 payload bytes give length 100 in a vector of
// kPesPacketHeaderSize + 100 bytes.
std::vector<uint8_t> Packet(uint32_t channel, uint8_t type, uint8_t kind, uint32_t stamp, uint32_t ltime,
                            uint8_t audioLink, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> p(kPesPacketHeaderSize + payload.size());
    PesPacketHeader h;
    h.channel = channel;
    h.type = type;
    h.frameKind = kind;
    h.timeStamp = stamp;
    h.ltime = ltime;
    h.audioLink = audioLink;
    h.length = uint32_t(payload.size());
    WritePesPacketHeader(h, p.data());
    std::memcpy(p.data() + kPesPacketHeaderSize, payload.data(), payload.size());
    return p;
}

struct Track {
    uint32_t channel;
    std::vector<Unit> video;
    size_t frames;         // video frames taken
    uint32_t secondsEach;  // ltime step between frames: 20 s spreads a few frames over segments
};

// tracks needs at least one entry, because Write starts the file header from tracks[0]. Where
// filter is set, it has one bit per channel: 0x9 for channels 0 and 3, 0x4 for channel 2.
struct Seed {
    const char* name;
    std::vector<Track> tracks;
    bool live;
    uint8_t selfPlaying;
    uint32_t filter;
};

// Records into memory first and copies the result to disk after Close. The process ends with
// status 2 when the writer refuses to open, and 3 when the output cannot be created or fully
// written.
void Write(const std::string& out, const Seed& s, const std::vector<std::vector<uint8_t>>& voice) {
    vistrel::MemoryFileSystem fs;
    fs.Put("player\\player.exe", std::vector<uint8_t>{'M', 'Z', 0x90, 0, 3, 0, 0, 0, 4, 0, 0, 0, 0xFF, 0xFF});
    PSWriter w(fs, [](bool) { return std::string("player"); });
    uint8_t header[kPsFileHeaderSize];
    BuildLiveRecordingHeader(s.tracks[0].channel, 1, "Gate", 1, 1700000000, header);
    for (size_t t = 1; t < s.tracks.size(); ++t) {
        // A second channel: "门口" in code page 936, D1.
        uint8_t other[kPsFileHeaderSize];
        const char name[] = {char(0xC3), char(0xC5), char(0xBF), char(0xDA), 0};
        const uint32_t ch = s.tracks[t].channel;
        // A complete header is built for ch, but only that channel's slots move into the shared
        // one, which keeps the first channel's entries intact. Channel 3, for example, ORs 8 into
        // the mask and takes the 16 name bytes at offset 48.
        BuildLiveRecordingHeader(ch, 0, name, 0, 1700000000, other);
        StoreU32(header + kHdrChannelMask, LoadU32(header + kHdrChannelMask) | 1u << ch);
        std::memcpy(header + kHdrChannelNames + 16 * ch, other + kHdrChannelNames + 16 * ch, 16);
        header[kHdrResolution + ch] = other[kHdrResolution + ch];
        header[kHdrChannelMark + ch] = other[kHdrChannelMark + ch];
        std::memcpy(header + kHdrChannelBlocks + kChannelBlockSize * ch,
                    other + kHdrChannelBlocks + kChannelBlockSize * ch, kChannelBlockSize);
    }
    if (!w.Open("seed", header, kPsFileHeaderSize, s.live, s.filter, s.selfPlaying, 0)) std::exit(2);
    size_t most = 0;
    // The longest track sets the number of rounds: with 8 and 6 frames there are 8, and the last
    // two push the first track only.
    for (const Track& t : s.tracks) most = std::max(most, std::min(t.frames, t.video.size()));
    // All tracks draw from this one voice cursor. With 12 voice frames against 8 + 6 video frames,
    // the last two video packets get no audio.
    size_t v = 0;
    for (size_t i = 0; i < most; ++i) {
        for (const Track& t : s.tracks) {
            if (i >= t.frames || i >= t.video.size()) continue;
            // The two clocks run apart: with 20 s steps, frame 7 has ltime 1700000140 but stamp
            // 280.
            const uint32_t ltime = 1700000000 + uint32_t(i) * t.secondsEach;
            const uint32_t stamp = uint32_t(i) * 40;
            const auto& u = t.video[i];
            w.PushPacket(Packet(t.channel, kPacketVideo, u.key ? 0 : 1, stamp, ltime, uint8_t(t.channel + 1), u.bytes)
                             .data(),
                         uint32_t(kPesPacketHeaderSize + u.bytes.size()));
            if (v < voice.size()) {
                const auto a = Packet(t.channel, kPacketAudio, 0, stamp, ltime, 0, voice[v++]);
                w.PushPacket(a.data(), uint32_t(a.size()));
            }
        }
    }
    w.Close(false);
    const std::vector<uint8_t> bytes = fs.Get("seed");
    const std::string path = out + "/" + s.name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::exit(3);
    std::fclose(f);
    std::printf("%s: %zu bytes\n", path.c_str(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: sorvik_ps_seeds MEDIA_DIR OUT_DIR\n");
        return 1;
    }
    const std::string media = argv[1], out = argv[2];
    const auto narrow = SplitUnits(Load(media + "/narrow_interlaced.h264"));
    const auto small = SplitUnits(Load(media + "/user_data_order.h264"));
    const auto voice = VoiceFrames(Load(media + "/tone.raw"), 12);
    // The first and last frames lie 140 s apart in the one-channel live seed, 2 s in the short one
    // and 150 s in the self-playing one, provided the media holds enough units.
    const Seed seeds[] = {
        {"seed-live-one-channel", {{0, narrow, 8, 20}}, true, 0, 0},
        {"seed-live-short", {{0, narrow, 3, 1}}, true, 0, 0},
        {"seed-download-two-channels", {{0, narrow, 8, 15}, {3, small, 6, 15}}, false, 0, 0x9},
        {"seed-self-playing", {{2, small, 6, 30}}, false, 1, 0x4},
    };
    for (const Seed& s : seeds) Write(out, s, voice);
    return 0;
}
