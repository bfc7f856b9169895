/*
 * Four H.264 clips are split into access units and interleaved picture by picture, each unit
 * behind a PES packet header, with an encoded tone frame after every picture of the first channel.
 * The file header and the encoder state are prepared before the loop, and the packets go through
 * one PSWriter, which is closed before the path is returned. Failed checks are recorded without
 * stopping the writing.
 */
#include "play_files.h"

#include <cmath>

#include "hisi/annexb.h"
#include "hisi/hi_voice.h"
#include "sorvik/ps_format.h"
#include "sorvik/ps_writer.h"
#include "sorvik_test_kit.h"
#include "vistrel/file_io.h"

#include <gtest/gtest.h>

namespace sorvik_test {

std::string WriteFourChannels(const char* name, uint32_t channelMask) {
    std::vector<Bytes> clips;
    std::vector<std::vector<hisi::ByteRange>> units;
    for (int ch = 1; ch <= 4; ++ch) {
        clips.push_back(ReadFile(std::string(SORVIK_TEST_MEDIA) + "/main_" + std::to_string(ch) + ".h264"));
        // The ranges are offsets into the clip bytes, so clips and units are used together, under
        // the same index.
        units.push_back(hisi::SplitAtDelimiters(clips.back().data(), clips.back().size()));
    }
    Bytes header(sorvik::kPsFileHeaderSize);
    vistrel::StoreU32(&header[sorvik::kHdrFormatTag], sorvik::kPsFormatTag);
    vistrel::StoreU32(&header[sorvik::kHdrChannelMask], channelMask);
    vistrel::StoreU32(&header[sorvik::kHdrSlotMask], 0xF);
    header[sorvik::kHdrVideoStandard] = 1;
    vistrel::StoreU32(&header[sorvik::kHdrTimeBegin], kBegin);
    vistrel::StoreU32(&header[sorvik::kHdrTimeEnd], kBegin + 1);
    const std::string path = Out(name);
    vistrel::StdFileSystem disk;
    sorvik::PSWriter w(disk);
    EXPECT_EQ(w.Open(path.c_str(), header.data(), sorvik::kPsFileHeaderSize, 1, 0, 0, 0), 1);
    std::vector<uint8_t> state(HI_VOICE_STATE_SIZE);
    HI_VOICE_EncReset(state.data(), HI_VOICE_ADPCM);
    int16_t tone[HI_VOICE_FRAME_SAMPLES];
    for (size_t i = 0; i < 50; ++i) {
        for (uint32_t ch = 0; ch < 4; ++ch) {
            // A clip with fewer than 50 units simply ends earlier; the other channels go on.
            if (i >= units[ch].size()) continue;
            const uint8_t* au = clips[ch].data() + units[ch][i].offset;
            const uint32_t size = uint32_t(units[ch][i].size);
            sorvik::PesPacketHeader h;
            h.channel = ch;
            h.type = sorvik::kPacketVideo;
            h.frameKind = hisi::HasIdrSlice(au, size) ? 0 : 1;
            h.audioLink = uint8_t(ch + 1);
            // Pictures are 40 ms apart, 25 to a second: i = 30 gives time stamp 1200 and second
            // kBegin + 1.
            h.timeStamp = uint32_t(i * 40);
            h.ltime = kBegin + uint32_t(i / 25);
            h.length = size;
            Bytes p(sorvik::kPesPacketHeaderSize);
            sorvik::WritePesPacketHeader(h, p.data());
            p.insert(p.end(), au, au + size);
            EXPECT_TRUE(w.PushPacket(p.data(), uint32_t(p.size())));
            if (ch != 0) continue;
            // The sample index runs on over the frames, so the tone has no phase jump where they
            // meet; 320 samples at 8000 Hz last 40 ms, as a picture does.
            for (int k = 0; k < HI_VOICE_FRAME_SAMPLES; ++k)
                tone[k] = int16_t(8000 * std::sin(2 * 3.14159265358979 * kLocalToneHz * double(i * 320 + k) / 8000));
            // The header is reused, so the voice frame keeps the channel, link and times of its
            // picture.
            h.type = sorvik::kPacketAudio;
            h.frameKind = 0;
            h.length = HI_VOICE_FRAME_BYTES;
            p.assign(sorvik::kPesPacketHeaderSize + HI_VOICE_FRAME_BYTES, 0);
            sorvik::WritePesPacketHeader(h, p.data());
            HI_VOICE_EncodeFrame(state.data(), tone, p.data() + sorvik::kPesPacketHeaderSize, HI_VOICE_FRAME_SAMPLES);
            EXPECT_TRUE(w.PushPacket(p.data(), uint32_t(p.size())));
        }
    }
    w.Close(false);
    return path;
}

}  // namespace sorvik_test
