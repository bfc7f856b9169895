/*
 * Checks that packets stored by PSWriter come back unchanged through CPSFile, and that damaged
 * files and failed writes are refused or contained. Synthetic packets from MakeStream go through
 * the writer into an in-memory file, whose bytes are compared with the expected layout, altered,
 * or read back. Many expected numbers follow from two facts: a stream holds two packets a second,
 * video first, and a video packet 60 seconds after the segment start closes that segment with an
 * index packet. The writer is used in the order Open, PushPacket, Close; the reader starts on the
 * first packet once Open succeeds.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ps_test_util.h"
#include "sorvik/ps_file.h"
#include "sorvik/ps_writer.h"
#include "vistrel/test_folder.h"

using namespace sorvik;
using vistrel::FileMode;
using vistrel::IFile;
using vistrel::MemoryFileSystem;
using vistrel::StdFileSystem;
using namespace sorvik::test;

namespace {

using Packets = std::vector<std::vector<uint8_t>>;

uint32_t U32At(const std::vector<uint8_t>& b, size_t off) { return LoadU32(&b[off]); }
void SetU32(std::vector<uint8_t>& b, size_t off, uint32_t v) { StoreU32(&b[off], v); }

// Writes packets as a live recording of channel 0 into an in-memory file.
std::vector<uint8_t> WriteLive(MemoryFileSystem& fs, const std::string& path, const Packets& packets,
                               bool close = true) {
    // With close set to false the file handle is dropped by CloseFile without a last index packet,
    // which leaves the file as an interrupted recording would. The bytes are fetched only after
    // either kind of closing.
    PSWriter w(fs);
    const auto header = LiveHeader(0, 999);
    // The arguments after the header size are, in order, live, channel filter, self-playing and
    // whether the player program comes from the system folder. Live makes the writer take the
    // start time from the first packet.
    EXPECT_EQ(w.Open(path.c_str(), header.data(), kPsFileHeaderSize, 1, 0, 0, 0), 1);
    EXPECT_TRUE(PushAll(w, packets));
    if (close) w.Close(false);
    else w.CloseFile();
    return fs.Get(path);
}

// Reads every packet from item 0 on; index packets are returned too.
Packets ReadAll(CPSFile& r) {
    Packets out;
    // Copies the raw 24-byte header and the payload of the current packet into one vector, the
    // same form PushPacket was given, so whole streams can be compared byte for byte. The copy is
    // needed because the next read replaces the reader's current packet.
    auto take = [&] {
        std::vector<uint8_t> p(r.GetPacketHead().GetRawHeader(),
                               r.GetPacketHead().GetRawHeader() + kPesPacketHeaderSize);
        p.insert(p.end(), r.GetPayload(), r.GetPayload() + r.GetPayloadLength());
        out.push_back(std::move(p));
    };
    // First both positions on item 0 and loads its packet, so that packet is taken before the
    // first ReadNext; otherwise it would be missing from the result.
    if (!r.First()) return out;
    take();
    while (r.ReadNext()) take();
    return out;
}

// Drops the packets the writer added itself, so that what remains can be compared with the stream
// pushed in. Byte 7 of a packet header is its type.
Packets WithoutIndexPackets(const Packets& in) {
    Packets out;
    for (const auto& p : in)
        if (p[7] != kPacketIndex) out.push_back(p);
    return out;
}

// Follows one recording of 150 seconds with a key frame every 5 through header, index, sequential
// reading and key frame steps. The 30 items split into 13 for 1000 to 1060, 12 for 1065 to 1120
// and 5 for 1125 to 1145.
TEST(PsFile, LiveRecordingRoundTripsThroughSegments) {
    MemoryFileSystem fs;
    const Packets stream = MakeStream(1000, 150, 5);
    const auto file = WriteLive(fs, "a.ps", stream);

    // Header: tag, channel, start = first packet, end = last packet, 30 key frames,
    // indexed end = end of file.
    EXPECT_EQ(U32At(file, kHdrFormatTag), kPsFormatTag);
    EXPECT_EQ(U32At(file, kHdrChannelMask), 1u);
    EXPECT_EQ(U32At(file, kHdrSlotMask), 0xFFFFu);
    EXPECT_EQ(U32At(file, kHdrTimeBegin), 1000u);
    EXPECT_EQ(U32At(file, kHdrTimeEnd), 1149u);
    EXPECT_EQ(U32At(file, kHdrIndexCount), 30u);
    EXPECT_EQ(LoadU64(&file[kHdrIndexedEnd]), file.size());

    CPSFile r(fs);
    uint32_t mask = 0;
    ASSERT_EQ(r.Open("a.ps", &mask), 1);
    EXPECT_EQ(mask, 1u);
    EXPECT_EQ(r.PrefixSize(), 0u);
    ASSERT_EQ(r.IndexCount(), 30u);
    for (uint32_t i = 0; i < 30; ++i) EXPECT_EQ(r.IndexItems()[i].time, 1000 + 5 * i);

    // Sequential reading gives back every packet, with one index packet per segment; the
    // position counts the key frames read.
    const Packets read = ReadAll(r);
    EXPECT_EQ(WithoutIndexPackets(read), stream);
    EXPECT_EQ(read.size() - stream.size(), 3u);  // segments closed at 1060, 1120 and by Close
    EXPECT_EQ(r.Position(), 29u);
    EXPECT_TRUE(r.IsAtEnd());
    EXPECT_EQ(r.ReadNext(), 0);

    // Key frame to key frame, both ways.
    ASSERT_EQ(r.First(), 1);
    EXPECT_TRUE(r.IsAtStart());
    for (uint32_t i = 1; i < 30; ++i) {
        ASSERT_EQ(r.NextKeyFrame(), 1);
        EXPECT_EQ(r.Position(), i);
        EXPECT_EQ(r.GetCurLtime(), 1000 + 5 * i);
        EXPECT_EQ(r.GetFrameKind(), 0u);
    }
    // Remembers the file offset because a step that returns 0 must leave both the position and the
    // offset as they were, so that a player can go on from the same place.
    const uint64_t at = r.CurrentOffset();
    EXPECT_EQ(r.NextKeyFrame(), 0);  // at the last item: nothing changes
    EXPECT_EQ(r.Position(), 29u);
    EXPECT_EQ(r.CurrentOffset(), at);
    // The decrement happens in the condition, so the body runs with 28 down to 0: 29 successful
    // steps back from item 29, after which one more must be refused.
    for (uint32_t i = 29; i-- > 0;) {
        ASSERT_EQ(r.PrevKeyFrame(), 1);
        EXPECT_EQ(r.GetCurLtime(), 1000 + 5 * i);
    }
    EXPECT_EQ(r.PrevKeyFrame(), 0);
    EXPECT_EQ(r.Position(), 0u);

    // Each item points at its key frame; the audio map follows the video packets.
    ASSERT_EQ(r.SeekToIndex(7), 1);
    ASSERT_EQ(r.ReadNext(), 1);
    EXPECT_EQ(r.GetCurLtime(), 1035u);
    EXPECT_EQ(r.GetChannel(), 0u);
    EXPECT_EQ(r.GetFrameType(), kPacketVideo);
    EXPECT_EQ(r.GetAudioChannel(0), 0u);
    // Channels run from 0 to 15, so 16 is the first one out of range and gives 0xFF instead of a
    // mapped channel.
    EXPECT_EQ(r.GetAudioChannel(16), 0xFF);
    // Valid items are 0 to 29; an index equal to the count is already refused.
    EXPECT_EQ(r.SeekToIndex(30), 0);
    r.CloseFile();
    EXPECT_FALSE(r.IsOpen());
}

// Works out where the first index packet must lie by adding up packet sizes, then checks its bytes
// directly instead of through the reader. A mistake shared by writer and reader would pass the
// round trip but not this.
TEST(PsFile, SegmentLayoutOnDisk) {
    MemoryFileSystem fs;
    const Packets stream = MakeStream(1000, 150, 5);
    const auto file = WriteLive(fs, "a.ps", stream);

    // The first segment ends with the video packet of ltime 1060 (121 packets).
    uint64_t offset = kPsFileHeaderSize, bytes = 0;
    std::vector<uint64_t> keyOffsets;
    for (size_t i = 0; i < 121; ++i) {
        // Byte 11 is the frame kind, where 0 marks a key frame. Only video packets of that kind
        // get an index item, and the offset is noted before it moves past the packet.
        if (stream[i][7] == kPacketVideo && stream[i][11] == 0) keyOffsets.push_back(offset);
        offset += stream[i].size();
        bytes += stream[i].size();
    }
    ASSERT_EQ(keyOffsets.size(), 13u);
    const PesPacketHeader ih = ParsePesPacketHeader(&file[offset]);
    EXPECT_EQ(ih.channel, kIndexPacketChannel);
    EXPECT_EQ(ih.type, kPacketIndex);
    // The payload is 13 items of 10 bytes and a trailer of 76, thus 206 bytes. With the 24-byte
    // packet header the whole index packet takes 230.
    EXPECT_EQ(ih.length, 13 * 10 + 76u);
    for (size_t b = 4; b < 20; ++b)
        if (b != 7) {
            EXPECT_EQ(file[offset + b], 0) << "index packet header byte " << b;
        }
    for (size_t i = 0; i < 13; ++i) {
        const PsIndexItem item = ParseIndexItem(&file[offset + 24 + 10 * i]);
        EXPECT_EQ(item.time, 1000 + 5 * i);
        EXPECT_EQ(item.flags, 0);
        EXPECT_EQ(item.offset, keyOffsets[i]);
    }
    const size_t trailer = offset + 24 + 130;
    // The trailer starts with sixteen 32-bit sizes, one for each channel, rounded down to KiB.
    // They count whole packets with their headers, but not the index packet itself.
    EXPECT_EQ(U32At(file, trailer), uint32_t(bytes >> 10));  // channel 0, in KiB
    for (int c = 1; c < 16; ++c) EXPECT_EQ(U32At(file, trailer + 4 * c), 0u);
    EXPECT_EQ(U32At(file, trailer + 64), 13u);
    // The segment size includes its own index packet, hence the 230 added to the packet bytes.
    // Going back by this size from the end of one segment gives the end of the one before.
    EXPECT_EQ(U32At(file, trailer + 68), uint32_t(bytes + 230));
    // Four bytes are compared, so the zero that ends the string literal is part of the tag.
    EXPECT_EQ(std::memcmp(&file[trailer + 72], "NUX", 4), 0);
}

TEST(PsFile, SegmentWithoutKeyFrameGetsAnEmptyTrailer) {
    MemoryFileSystem fs;
    Packets stream = MakeStream(1000, 200, 5);
    // No key frame from 1061 to 1129: the second segment (1060..1120) has none.
    for (auto& p : stream) {
        // Key frames at 1065 to 1125 become kind 1, which gives them no index item. The times 1060
        // and 1130 stay key frames, so the gap covers the whole second segment.
        const uint32_t t = ParsePesPacketHeader(p.data()).ltime;
        if (p[7] == kPacketVideo && t > 1060 && t < 1130) p[11] = 1;
    }
    const auto file = WriteLive(fs, "a.ps", stream);

    CPSFile r(fs);
    ASSERT_EQ(r.Open("a.ps", nullptr), 1);
    // The first segment gives 13 items. The other 14 are 11 for 1130 to 1180 and 3 for 1185 to
    // 1195; the segment between them adds none but must not break the chain of trailers.
    EXPECT_EQ(r.IndexCount(), 13u + 14u);
    EXPECT_EQ(r.IndexItems()[12].time, 1060u);
    EXPECT_EQ(r.IndexItems()[13].time, 1130u);
    const Packets read = ReadAll(r);
    EXPECT_EQ(WithoutIndexPackets(read), stream);
    // Segments of 13, 0, 11 and 3 items: the empty one has its own index packet.
    std::vector<uint32_t> indexLengths;
    for (const auto& p : read)
        if (p[7] == kPacketIndex) indexLengths.push_back(LoadU32(&p[20]));
    EXPECT_EQ(indexLengths, std::vector<uint32_t>({13 * 10 + 76, 76, 11 * 10 + 76, 3 * 10 + 76}));
}

// A file whose header counts no index items is refused even though it was closed properly and may
// hold packets. A key frame interval of 0 gives a stream without key frames.
TEST(PsFile, RecordingsWithoutIndexAreRefused) {
    struct Case { const char* name; uint32_t seconds; uint32_t keyEvery; };
    const Case cases[] = {
        {"no packets", 0, 5},
        {"closed before the first key frame", 30, 0},
    };
    for (const Case& c : cases) {
        MemoryFileSystem fs;
        const auto file = WriteLive(fs, "a.ps", MakeStream(1000, c.seconds, c.keyEvery));
        EXPECT_EQ(U32At(file, kHdrIndexCount), 0u) << c.name;
        CPSFile r(fs);
        EXPECT_EQ(r.Open("a.ps", nullptr), 0) << c.name;
    }
}

TEST(PsFile, UnfinishedRecordingPlaysToItsLastSegment) {
    MemoryFileSystem fs;
    const Packets stream = MakeStream(1000, 150, 5);
    const auto file = WriteLive(fs, "a.ps", stream, /*close=*/false);
    // The header was last rewritten when the segment ending at 1120 closed, so its indexed end
    // lies before the packets that came later.
    EXPECT_LT(LoadU64(&file[kHdrIndexedEnd]), file.size());
    EXPECT_EQ(U32At(file, kHdrTimeEnd), 1120u);

    CPSFile r(fs);
    ASSERT_EQ(r.Open("a.ps", nullptr), 1);
    // 13 items of the first segment and 12 of the second. The key frames from 1125 on were still
    // waiting for an index packet and are reachable only by sequential reading.
    ASSERT_EQ(r.IndexCount(), 25u);
    while (r.NextKeyFrame()) {
    }
    EXPECT_EQ(r.GetCurLtime(), 1120u);
    // Sequential reading goes on into the unindexed stretch until the file ends.
    const Packets read = ReadAll(r);
    EXPECT_EQ(WithoutIndexPackets(read), stream);
}

// A refused packet must change neither the write offset nor the pending index; otherwise later
// items would point at the wrong bytes. The offset is checked after each refusal, and SaveIndex
// finding nothing to write shows that no item was kept.
TEST(PsFile, RefusedPacketsCountNowhere) {
    MemoryFileSystem fs;
    PSWriter w(fs);
    ASSERT_EQ(w.Open("a.ps", nullptr, 0, 0, 0, 0, 0), 1);
    auto good = MakePacket({0, kPacketVideo, 0, 1000, 10});
    auto bad16 = MakePacket({16, kPacketVideo, 0, 1000, 10});
    auto mismatch = good;
    SetU32(mismatch, 20, 11);  // header says 11 payload bytes, 10 given
    const auto tiny = MakePacket({0, kPacketVideo, 0, 1000, 0});
    struct Case { const char* name; const uint8_t* p; uint32_t len; };
    // The null case passes a plausible length of 40, so that the pointer alone is the reason for
    // the refusal. A bare 24-byte header is refused even though its length field of 0 agrees with
    // it.
    const Case cases[] = {
        {"null", nullptr, 40},
        {"header only", tiny.data(), 24},
        {"channel 16", bad16.data(), uint32_t(bad16.size())},
        {"length disagrees with header", mismatch.data(), uint32_t(mismatch.size())},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(w.PushPacket(c.p, c.len)) << c.name;
        EXPECT_EQ(w.WriteOffset(), kPsFileHeaderSize) << c.name;
    }
    EXPECT_FALSE(w.SaveIndex());  // nothing pending
    EXPECT_TRUE(w.PushPacket(good.data(), uint32_t(good.size())));
    EXPECT_TRUE(w.SaveIndex());
    // The one accepted packet is a key frame, so the saved segment holds exactly one item. A
    // second SaveIndex has nothing left to write and returns false.
    EXPECT_EQ(w.TotalIndexCount(), 1u);
    EXPECT_FALSE(w.SaveIndex());  // the segment was written
    w.Close(false);
    EXPECT_FALSE(w.PushPacket(good.data(), uint32_t(good.size())));  // no file
}

TEST(PsFile, HeaderOfDownloads) {
    std::vector<uint8_t> device(kPsFileHeaderSize);
    // Neighbouring bytes of this pattern differ, so a cleared or shifted channel block cannot pass
    // for a copied one.
    for (size_t i = 0; i < device.size(); ++i) device[i] = uint8_t(i * 3 + 1);
    SetU32(device, kHdrFormatTag, kPsFormatTag);
    SetU32(device, kHdrChannelMask, 0xB);  // channels 0, 1, 3
    const auto stream = MakeStream(5000, 10, 5, 1);

    struct Case { const char* name; uint32_t filter; uint32_t mask; uint32_t keptBlocks; };
    // The stored mask is the device's mask limited by the filter: 0xB & 0x3 = 0x3, and 0xB & 0xF0
    // = 0. A filter of 0 means no filter, and then even the blocks of channels absent from the
    // mask are kept.
    const Case cases[] = {
        {"no filter keeps mask and blocks", 0, 0xB, 0xFFFF},
        {"filter keeps common channels", 0x3, 0x3, 0x3},
        {"filter with channels not recorded", 0xF0, 0x0, 0x0},
    };
    for (const Case& c : cases) {
        MemoryFileSystem fs;
        PSWriter w(fs);
        ASSERT_EQ(w.Open("d.ps", device.data(), kPsFileHeaderSize, 0, c.filter, 0, 0), 1);
        ASSERT_TRUE(PushAll(w, stream));
        w.Close(false);
        const auto file = fs.Get("d.ps");
        EXPECT_EQ(U32At(file, kHdrChannelMask), c.mask) << c.name;
        for (uint32_t ch = 0; ch < 16; ++ch) {
            const size_t at = kHdrChannelBlocks + ch * kChannelBlockSize;
            const bool kept = c.keptBlocks & (1u << ch);
            EXPECT_EQ(std::memcmp(&file[at], &device[at], kChannelBlockSize) == 0, kept) << c.name << ch;
            if (!kept) {
                EXPECT_EQ(file[at], 0) << c.name << ch;
            }
        }
        // Downloads keep the device's start time; other bytes are copied.
        EXPECT_EQ(U32At(file, kHdrTimeBegin), U32At(device, kHdrTimeBegin)) << c.name;
        // The end time comes from the packets pushed, 10 seconds from 5000, while the start time
        // stays the device's because the file is not a live recording.
        EXPECT_EQ(U32At(file, kHdrTimeEnd), 5009u) << c.name;
        EXPECT_EQ(std::memcmp(&file[8], &device[8], kHdrChannelBlocks - 8), 0) << c.name;
    }
}

TEST(PsFile, MissingHeaderIsWrittenAsZerosAndRefused) {
    const std::vector<uint8_t> shortHeader(kPsFileHeaderSize - 1, 0x55);
    // A null pointer with the right size and a real buffer one byte too short are treated alike:
    // neither is used. The writer still accepts packets and fills in the count, end time and
    // indexed end, but the format tag stays 0 and the reader refuses the file for it.
    for (const uint8_t* header : {static_cast<const uint8_t*>(nullptr), shortHeader.data()}) {
        MemoryFileSystem fs;
        PSWriter w(fs);
        ASSERT_EQ(w.Open("a.ps", header, header ? uint32_t(shortHeader.size()) : kPsFileHeaderSize, 0, 0,
                         0, 0),
                  1);
        ASSERT_TRUE(PushAll(w, MakeStream(1000, 10, 5)));
        w.Close(false);
        const auto file = fs.Get("a.ps");
        EXPECT_EQ(U32At(file, kHdrFormatTag), 0u);
        EXPECT_EQ(U32At(file, kHdrIndexCount), 2u);
        EXPECT_EQ(U32At(file, kHdrTimeEnd), 1009u);
        EXPECT_EQ(LoadU64(&file[kHdrIndexedEnd]), file.size());
        CPSFile r(fs);
        EXPECT_EQ(r.Open("a.ps", nullptr), 0);
    }
}

TEST(PsFile, CloseDeletesOnRequestAndWriterReopens) {
    MemoryFileSystem fs;
    PSWriter w(fs);
    ASSERT_EQ(w.Open("a.ps", nullptr, 0, 0, 0, 0, 0), 1);
    // A second Open on a busy writer is refused and leaves the current recording running, as the
    // pushes to the first file then show.
    EXPECT_EQ(w.Open("b.ps", nullptr, 0, 0, 0, 0, 0), 0);  // already open
    ASSERT_TRUE(PushAll(w, MakeStream(1000, 3, 1)));
    w.Close(true);
    EXPECT_FALSE(fs.Exists("a.ps"));
    EXPECT_FALSE(w.IsOpen());

    const auto header = LiveHeader();
    ASSERT_EQ(w.Open("b.ps", header.data(), kPsFileHeaderSize, 1, 0, 0, 0), 1);
    // Offset and index must start afresh for the second recording. Left over from the first, they
    // would shift each item of the new file.
    EXPECT_EQ(w.WriteOffset(), kPsFileHeaderSize);
    ASSERT_TRUE(PushAll(w, MakeStream(2000, 3, 1)));
    w.Close(false);
    EXPECT_TRUE(fs.Exists("b.ps"));
    CPSFile r(fs);
    ASSERT_EQ(r.Open("b.ps", nullptr), 1);
    EXPECT_EQ(r.IndexCount(), 3u);
    EXPECT_EQ(U32At(fs.Get("b.ps"), kHdrTimeBegin), 2000u);
}

// Makes one of the three writes that end a segment fail: the packet, its index packet, or the
// header rewrite. The segment must stay pending in each case, so that a later attempt can index it
// and the finished file reads back whole.
TEST(PsFile, WriteFailuresKeepTheFileReadable) {
    const Packets stream = MakeStream(1000, 100, 5);
    // Index of the video packet of ltime 1060, which closes the first segment.
    const size_t closing = 120;
    // Size of the first index packet: 24 bytes of header, 13 items of 10 and a trailer of 76,
    // together 230. Adding it to the packet size gives a budget that runs out exactly at the
    // header rewrite.
    const uint64_t indexBytes = 13 * 10 + 100;
    struct Case { const char* name; uint64_t budget; bool packetWritten; };
    const Case cases[] = {
        {"packet write fails", 10, false},
        {"index packet write fails", stream[closing].size(), true},
        {"header rewrite fails", stream[closing].size() + indexBytes, true},
    };
    for (const Case& c : cases) {
        MemoryFileSystem fs;
        PSWriter w(fs);
        const auto header = LiveHeader();
        ASSERT_EQ(w.Open("a.ps", header.data(), kPsFileHeaderSize, 1, 0, 0, 0), 1);
        for (size_t i = 0; i < closing; ++i) ASSERT_TRUE(w.PushPacket(stream[i].data(), uint32_t(stream[i].size())));
        const uint64_t before = w.WriteOffset();
        fs.FailWritesAfter(c.budget);
        // The result speaks only for the packet. It is true when the packet was stored, even if
        // the index or header write behind it failed.
        EXPECT_EQ(w.PushPacket(stream[closing].data(), uint32_t(stream[closing].size())), c.packetWritten) << c.name;
        // The offset moves past the packet but not past an index packet, even one whose bytes
        // reached the file before the header rewrite failed. The next packet is thus written over
        // those bytes.
        EXPECT_EQ(w.WriteOffset(), before + (c.packetWritten ? stream[closing].size() : 0)) << c.name;
        EXPECT_EQ(w.TotalIndexCount(), 0u) << c.name;
        EXPECT_EQ(U32At(fs.Get("a.ps"), kHdrIndexCount), 0u) << c.name;  // header as before

        fs.FailWritesAfter(UINT64_MAX);
        // A caller must push a refused packet again but not one that was accepted. Starting at the
        // wrong one would lose or double the packet of 1060.
        for (size_t i = c.packetWritten ? closing + 1 : closing; i < stream.size(); ++i)
            ASSERT_TRUE(w.PushPacket(stream[i].data(), uint32_t(stream[i].size()))) << c.name;
        w.Close(false);

        CPSFile r(fs);
        ASSERT_EQ(r.Open("a.ps", nullptr), 1) << c.name;
        // Key frames at 1000 to 1095 give 20 items, the same as without a failure.
        EXPECT_EQ(r.IndexCount(), 20u) << c.name;
        EXPECT_EQ(WithoutIndexPackets(ReadAll(r)), stream) << c.name;
    }
}

// Every write of a recording fails in turn, once or for good. A single failure
// loses nothing but the packet refused: the reader sees what a recording of the
// accepted packets shows. A lasting one keeps what a reader saw before it and
// shows nothing that was not recorded. Close reports success exactly when the
// file holds the whole recording, indexed to its end.
TEST(PsFile, WriteFailureSweepKeepsWhatWasStored) {
    const Packets stream = MakeStream(1000, 150, 5);  // segments end at 1060, 1120 and at the close
    const auto header = LiveHeader();
    // Reads a copy of the bytes, so looking at a recording in progress neither disturbs the writer
    // nor adds to its write count. A file the reader refuses counts as showing no packets.
    auto readable = [](const std::vector<uint8_t>& bytes) {
        MemoryFileSystem copy;
        copy.Put("a.ps", bytes);
        CPSFile r(copy);
        return r.Open("a.ps", nullptr) == 1 ? WithoutIndexPackets(ReadAll(r)) : Packets();
    };
    // Makes one recording and collects the accepted packets. With steps given, it notes after the
    // opening and after each push how many writes were made and what a reader would see; closed
    // receives the result of Close. It returns false only when Open refuses.
    auto record = [&](MemoryFileSystem& fs, const Packets& packets, Packets* accepted,
                      std::vector<std::pair<uint64_t, Packets>>* steps, bool* closed = nullptr) {
        PSWriter w(fs);
        if (w.Open("a.ps", header.data(), kPsFileHeaderSize, 1, 0, 0, 0) != 1) return false;
        if (steps) steps->push_back({fs.WriteCount(), readable(fs.Get("a.ps"))});
        for (const auto& p : packets) {
            if (w.PushPacket(p.data(), uint32_t(p.size()))) accepted->push_back(p);
            if (steps) steps->push_back({fs.WriteCount(), readable(fs.Get("a.ps"))});
        }
        const bool whole = w.Close(false);
        if (closed) *closed = whole;
        return true;
    };
    // The run without failures: writes so far and what a reader sees, after each step.
    MemoryFileSystem counting;
    Packets all;
    std::vector<std::pair<uint64_t, Packets>> steps;
    bool whole = false;
    ASSERT_TRUE(record(counting, stream, &all, &steps, &whole));
    EXPECT_TRUE(whole);
    ASSERT_EQ(readable(counting.Get("a.ps")), stream);
    const uint64_t writes = counting.WriteCount();
    for (bool andAfter : {false, true}) {
        // The count was taken after Close, so the sweep also covers the writes made while closing,
        // which no recorded step includes.
        for (uint64_t k = 1; k <= writes; ++k) {
            const std::string what = "write " + std::to_string(k) + (andAfter ? " and after" : " once");
            MemoryFileSystem fs;
            fs.FailWrite(k, andAfter);
            Packets accepted;
            bool closed = false;
            if (!record(fs, stream, &accepted, nullptr, &closed)) {
                // The first step holds the writes made by Open. A failure with a higher number
                // happens after Open has succeeded and must not appear as a refused open.
                EXPECT_LE(k, steps[0].first) << what << ": only a write of the opening may refuse the open";
                continue;
            }
            Packets expected;
            if (andAfter) {
                // What the last step whose writes all came before the failing one showed.
                const auto last = std::find_if(steps.rbegin(), steps.rend(), [&](const auto& s) { return s.first < k; });
                // The search runs backward to find the latest step that needed fewer than k
                // writes. With steps at 1, 2 and 3 writes and k = 3, it takes the step at 2.
                if (last != steps.rend()) expected = last->second;
            } else {
                // After a single failure the yardstick is a fresh recording of just the accepted
                // packets on a file system without failures, since the refused packet may be
                // missing but nothing else.
                MemoryFileSystem clean;
                Packets again;
                ASSERT_TRUE(record(clean, accepted, &again, nullptr));
                expected = readable(clean.Get("a.ps"));
            }
            const std::vector<uint8_t> bytes = fs.Get("a.ps");
            const Packets stored = readable(bytes);
            const bool indexedToTheEnd = vistrel::LoadU64(bytes.data() + kHdrIndexedEnd) == bytes.size();
            // Both conditions are needed: a file can give back each packet by sequential reading
            // although its last stretch is not indexed, and Close must then report failure.
            EXPECT_EQ(closed, stored == stream && indexedToTheEnd)
                << what << ": " << stored.size() << " of " << stream.size() << " packets, indexed to the end "
                << indexedToTheEnd;
            auto startsWith = [](const Packets& a, const Packets& b) {
                return a.size() >= b.size() && std::equal(b.begin(), b.end(), a.begin());
            };
            if (andAfter) {  // the writes before the failure may show a packet more than the last step did
                // Bounds the result from both sides: what was visible before the failure must
                // still be there, and whatever is read must be an unbroken beginning of the real
                // stream.
                EXPECT_TRUE(startsWith(stored, expected) && startsWith(stream, stored))
                    << what << ": " << stored.size() << " packets read, " << expected.size() << " seen before";
            } else {
                EXPECT_TRUE(stored == expected)
                    << what << ": " << stored.size() << " packets read, " << expected.size() << " expected";
            }
        }
    }
}

TEST(PsFile, RefusedOpensLeaveNothingOpenAndDeleteNothing) {
    MemoryFileSystem fs;
    PSWriter w(fs);
    fs.FailCreate(true);
    EXPECT_EQ(w.Open("a.ps", nullptr, 0, 0, 0, 0, 0), 0);
    fs.FailCreate(false);
    // The budget of 100 bytes is less than the file header, so the file gets created but its
    // header fails, which must also count as a failed Open.
    fs.FailWritesAfter(100);  // the header cannot be written
    EXPECT_EQ(w.Open("a.ps", nullptr, 0, 0, 0, 0, 0), 0);
    EXPECT_TRUE(fs.Exists("a.ps"));  // a created file stays
    EXPECT_FALSE(w.IsOpen());
    EXPECT_EQ(w.Open(nullptr, nullptr, 0, 0, 0, 0, 0), 0);

    // A refused Open followed by Close with delete file removes nothing: neither the
    // file of the last recording nor one that happens to have the name asked for.
    fs.FailWritesAfter(UINT64_MAX);
    ASSERT_EQ(w.Open("last.ps", nullptr, 0, 0, 0, 0, 0), 1);
    w.Close(false);
    fs.Put("other.ps", {1, 2, 3});
    // The missing player program must be noticed before the target is created; otherwise the three
    // bytes of the existing file would be lost to a recording that cannot start.
    EXPECT_EQ(w.Open("other.ps", nullptr, 0, 0, 0, /*selfPlaying=*/1, 0), 0);  // no player program
    w.Close(true);
    EXPECT_TRUE(fs.Exists("last.ps"));
    EXPECT_EQ(fs.Get("other.ps"), std::vector<uint8_t>({1, 2, 3}));
}

// Self-playing recordings: the player program and the marker in front of the recording.
class SelfPlaying : public ::testing::Test {
protected:
    PSWriter::PlayerFolder folder = [](bool system) { return std::string(system ? "C:\\sys" : "C:\\app"); };

    // The bytes count upward from 0 to 250 and begin again, so the program cannot contain the
    // marker text by chance, which would make the writer refuse it.
    std::vector<uint8_t> Program(size_t size) {
        std::vector<uint8_t> p(size);
        for (size_t i = 0; i < size; ++i) p[i] = uint8_t(i % 251);
        return p;
    }

    // Writes a self-playing download; returns the writer's Open result.
    int Write(const std::string& path, uint8_t selfPlaying = 1, uint8_t live = 0, uint8_t fromSystem = 1) {
        PSWriter w(fs, folder);
        std::vector<uint8_t> header(kPsFileHeaderSize);
        SetU32(header, kHdrFormatTag, kPsFormatTag);
        SetU32(header, kHdrChannelMask, 1);
        const int ok = w.Open(path.c_str(), header.data(), kPsFileHeaderSize, live, 0, selfPlaying, fromSystem);
        // The writer is not closed here. Its end of scope must finish the recording, and the check
        // that the indexed end equals the file size depends on it.
        if (ok) {
            EXPECT_TRUE(PushAll(w, stream));
        }
        return ok;
    }

    MemoryFileSystem fs;
    // 70 seconds span two segments, one closed at 1060 and one at the end, so the reader also has
    // to follow the chain of trailers behind a prefix.
    Packets stream = MakeStream(1000, 70, 5);
};

TEST_F(SelfPlaying, OffsetsCountFromTheFirstByteOfTheFile) {
    const auto program = Program(5000);
    fs.Put("C:\\sys\\player.exe", program);
    ASSERT_EQ(Write("rec.exe"), 1);
    const auto file = fs.Get("rec.exe");
    ASSERT_GT(file.size(), 5016u + kPsFileHeaderSize);
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 5000), program);
    EXPECT_EQ(std::memcmp(&file[5000], "TorvanQuillsmere", 16), 0);
    EXPECT_EQ(U32At(file, 5016 + kHdrFormatTag), kPsFormatTag);
    // The prefix is 5000 bytes of program and 16 of marker. Offsets in the header and in the items
    // include these 5016 bytes, so the recording cannot be moved within its file without rewriting
    // them.
    EXPECT_EQ(LoadU64(&file[5016 + kHdrIndexedEnd]), file.size());

    CPSFile r(fs);
    ASSERT_EQ(r.Open("rec.exe", nullptr), 1);
    EXPECT_EQ(r.PrefixSize(), 5016u);
    EXPECT_EQ(r.IndexItems()[0].offset, 5016u + kPsFileHeaderSize);
    EXPECT_EQ(WithoutIndexPackets(ReadAll(r)), stream);
}

TEST_F(SelfPlaying, ProgramFolderAndForm) {
    fs.Put("C:\\app\\player.exe", Program(100));
    EXPECT_EQ(Write("a.exe", 1, 0, /*fromSystem=*/1), 0);  // no fallback to the plain form
    EXPECT_EQ(Write("a.exe", 1, 0, /*fromSystem=*/0), 1);
    // Only 1 asks for the self-playing form, and never for a live recording.
    EXPECT_EQ(Write("b.ps", 2), 1);
    EXPECT_EQ(U32At(fs.Get("b.ps"), kHdrFormatTag), kPsFormatTag);
    EXPECT_EQ(Write("c.ps", 1, /*live=*/1, 0), 1);
    EXPECT_EQ(U32At(fs.Get("c.ps"), kHdrFormatTag), kPsFormatTag);
}

TEST_F(SelfPlaying, ProgramMustLeaveTheMarkerInsideTheSearchedSpan) {
    struct Case { size_t size; bool writes; };
    const Case cases[] = {{kMaxPlayerProgramSize, true}, {kMaxPlayerProgramSize + 1, false}};
    for (const Case& c : cases) {
        fs.Put("C:\\sys\\player.exe", Program(c.size));
        // Without this the file from the first size would still be there, and the reader would
        // open it after the refused write of the second.
        fs.Remove("big.exe");
        EXPECT_EQ(Write("big.exe"), c.writes ? 1 : 0) << c.size;
        CPSFile r(fs);
        EXPECT_EQ(r.Open("big.exe", nullptr), c.writes ? 1 : 0) << c.size;
        if (c.writes) {
            EXPECT_EQ(r.PrefixSize(), kMaxPlayerProgramSize + 16u) << c.size;
        }
    }
    // A program that holds the marker itself would hide the recording.
    auto program = Program(300);
    std::memcpy(&program[100], "TorvanQuillsmere", 16);
    fs.Put("C:\\sys\\player.exe", program);
    EXPECT_EQ(Write("m.exe"), 0);
}

TEST_F(SelfPlaying, ReaderSearchesByNameEnding) {
    fs.Put("C:\\sys\\player.exe", Program(700));
    ASSERT_EQ(Write("rec.exe"), 1);
    ASSERT_EQ(Write("plain.ps", 0), 1);
    struct Case { const char* name; const char* from; int opens; };
    // The last three letters decide, in either case and without a dot, but only in names of at
    // least four characters. Other names are read as a plain recording from the first byte.
    const Case cases[] = {
        {"x.exe", "rec.exe", 1}, {"x.EXE", "rec.exe", 1}, {"x.Exe", "rec.exe", 1}, {"xexe", "rec.exe", 1},
        {"x.ps", "rec.exe", 0},  // its first bytes are no header
        {"y.exe", "plain.ps", 0},  // no marker
        {"y.ps", "plain.ps", 1},
        {"exe", "rec.exe", 0},  // three characters are not enough to be searched
    };
    for (const Case& c : cases) {
        fs.Put(c.name, fs.Get(c.from));
        CPSFile r(fs);
        EXPECT_EQ(r.Open(c.name, nullptr), c.opens) << c.name;
    }
}

TEST_F(SelfPlaying, MarkerBeyondTheSearchedSpanIsNotFound) {
    fs.Put("C:\\sys\\player.exe", Program(100));
    ASSERT_EQ(Write("rec.exe"), 1);
    const auto file = fs.Get("rec.exe");
    for (size_t at : {size_t(0x1FFFEF), size_t(0x1FFFF0)}) {
        // The recording moved behind a larger prefix (its offsets then no longer fit,
        // which only matters when the marker is found).
        std::vector<uint8_t> moved(at, 0);
        // Skips the 100 bytes of the program but keeps the marker, which thus starts exactly at
        // the chosen position.
        moved.insert(moved.end(), file.begin() + 100, file.end());
        fs.Put("m.exe", moved);
        CPSFile r(fs);
        r.Open("m.exe", nullptr);
        // The last position found is 0x1FFFEF, where the marker ends at 0x1FFFFF; one byte further
        // it ends at 0x200000 and is missed. The result of Open is ignored because the prefix size
        // can be read even after a refusal.
        EXPECT_EQ(r.PrefixSize(), at == 0x1FFFEF ? at + 16 : 0u) << at;
    }
}

// Damaged and hostile files: every one is refused, none is over-read or looped over.
TEST(PsFileHostile, DamagedIndexStructuresAreRefused) {
    MemoryFileSystem fs;
    const auto good = WriteLive(fs, "good.ps", MakeStream(1000, 150, 5));
    const size_t end = good.size();
    const size_t trailer = end - kIndexTrailerSize;  // of the last segment (5 items)
    // The last segment has 5 items, so its index packet takes 24 + 50 + 76 = 150 bytes at the very
    // end of the file.
    const size_t lastIndex = end - (5 * 10 + 100);
    const uint32_t span = uint32_t(end - kPsFileHeaderSize);
    using Mutate = void (*)(std::vector<uint8_t>&, size_t, size_t, uint32_t);
    struct Case { const char* name; Mutate mutate; };
    // Each change breaks one thing in a good file, often by the smallest step. The last index
    // packet has a payload of 126 and a full size of 150, so 127 and 149 are just wrong. The huge
    // values check that sums and products do not wrap round to something plausible.
    const Case cases[] = {
        {"format tag 35", [](auto& f, size_t, size_t, uint32_t) { SetU32(f, kHdrFormatTag, 35); }},
        {"index count 0", [](auto& f, size_t, size_t, uint32_t) { SetU32(f, kHdrIndexCount, 0); }},
        {"index count one more", [](auto& f, size_t, size_t, uint32_t) { SetU32(f, kHdrIndexCount, 31); }},
        {"index count one less", [](auto& f, size_t, size_t, uint32_t) { SetU32(f, kHdrIndexCount, 29); }},
        {"index count beyond the file", [](auto& f, size_t, size_t, uint32_t s) { SetU32(f, kHdrIndexCount, s / 10 + 1); }},
        {"index count 2^32-1", [](auto& f, size_t, size_t, uint32_t) { SetU32(f, kHdrIndexCount, 0xFFFFFFFF); }},
        {"indexed end below 76", [](auto& f, size_t, size_t, uint32_t) { StoreU64(&f[kHdrIndexedEnd], 75); }},
        {"indexed end inside the header", [](auto& f, size_t, size_t, uint32_t) { StoreU64(&f[kHdrIndexedEnd], 700); }},
        {"indexed end beyond the file", [](auto& f, size_t, size_t, uint32_t) { StoreU64(&f[kHdrIndexedEnd], f.size() + 100); }},
        {"indexed end 2^64-1", [](auto& f, size_t, size_t, uint32_t) { StoreU64(&f[kHdrIndexedEnd], ~0ull); }},
        {"trailer tag", [](auto& f, size_t t, size_t, uint32_t) { f[t + 72] = 'M'; }},
        {"trailer item count 2^32-1", [](auto& f, size_t t, size_t, uint32_t) { SetU32(f, t + 64, 0xFFFFFFFF); }},
        {"trailer item count one more", [](auto& f, size_t t, size_t, uint32_t) { SetU32(f, t + 64, 6); }},
        {"segment size 0", [](auto& f, size_t t, size_t, uint32_t) { SetU32(f, t + 68, 0); }},
        {"segment size beyond the span", [](auto& f, size_t t, size_t, uint32_t s) { SetU32(f, t + 68, s + 1); }},
        {"segment size below its index packet", [](auto& f, size_t t, size_t, uint32_t) { SetU32(f, t + 68, 149); }},
        {"segment size off by ten", [](auto& f, size_t t, size_t, uint32_t) { SetU32(f, t + 68, LoadU32(&f[t + 68]) + 10); }},
        {"index packet mark", [](auto& f, size_t, size_t i, uint32_t) { f[i] = 'J'; }},
        {"index packet type", [](auto& f, size_t, size_t i, uint32_t) { f[i + 7] = 2; }},
        {"index packet length", [](auto& f, size_t, size_t i, uint32_t) { SetU32(f, i + 20, 127); }},
        {"truncated by one byte", [](auto& f, size_t, size_t, uint32_t) { f.pop_back(); }},
        {"truncated inside the header", [](auto& f, size_t, size_t, uint32_t) { f.resize(1000); }},
        {"empty", [](auto& f, size_t, size_t, uint32_t) { f.clear(); }},
    };
    for (const Case& c : cases) {
        auto f = good;
        c.mutate(f, trailer, lastIndex, span);
        fs.Put("bad.ps", f);
        CPSFile r(fs);
        EXPECT_EQ(r.Open("bad.ps", nullptr), 0) << c.name;
        EXPECT_FALSE(r.IsOpen()) << c.name;
    }
    // The unchanged file still opens, so the refusals above come from the changes and not from the
    // file itself.
    CPSFile r(fs);
    EXPECT_EQ(r.Open("good.ps", nullptr), 1);
}

// Counts the files opened, to show that a refusal came before any file access.
class CountingFs : public MemoryFileSystem {
public:
    std::unique_ptr<IFile> Open(const std::string& path, FileMode mode) override {
        ++opens;
        return MemoryFileSystem::Open(path, mode);
    }
    int opens = 0;
};

TEST(PsFileHostile, LongPathsAreRefusedBeforeAnyAccess) {
    CountingFs fs;
    // With .ps added the name is exactly kMaxPath characters long and accepted; with a.ps it is
    // one longer and refused.
    const std::string longest(CPSFile::kMaxPath - 3, 'a');
    WriteLive(fs, longest + ".ps", MakeStream(1000, 5, 1));
    // Writing the file may have counted openings of its own, so the counter is cleared before the
    // reader is tried.
    fs.opens = 0;
    CPSFile r(fs);
    EXPECT_EQ(r.Open((longest + "a.ps").c_str(), nullptr), 0);
    EXPECT_EQ(fs.opens, 0);
    EXPECT_EQ(r.Open((longest + ".ps").c_str(), nullptr), 1);
    EXPECT_EQ(r.Open(nullptr, nullptr), 0);
    EXPECT_EQ(r.Open("missing.ps", nullptr), 0);
}

TEST(PsFileHostile, OversizedPacketStopsTheReaderInPlace) {
    for (uint32_t payload : {kMaxReadPayload, kMaxReadPayload + 1}) {
        MemoryFileSystem fs;
        Packets stream = MakeStream(1000, 3, 1);
        stream.insert(stream.begin() + 1, MakePacket({0, kPacketVideo, 1, 1000, payload}));
        WriteLive(fs, "a.ps", stream);
        CPSFile r(fs);
        ASSERT_EQ(r.Open("a.ps", nullptr), 1);
        const uint64_t at = r.CurrentOffset();
        const bool fits = payload <= kMaxReadPayload;
        // Open has already loaded the first packet, so this read meets the large one, which was
        // inserted second.
        EXPECT_EQ(r.ReadNext(), fits ? 1 : 0) << payload;
        if (fits) {
            EXPECT_EQ(r.GetPayloadLength(), payload);
            EXPECT_EQ(std::memcmp(r.GetPayload(), &stream[1][kPesPacketHeaderSize], payload), 0);
        } else {
            EXPECT_EQ(r.CurrentOffset(), at);
            EXPECT_EQ(r.Position(), 0u);
            EXPECT_EQ(r.ReadNext(), 0);  // stays at that packet
            EXPECT_EQ(r.NextKeyFrame(), 1);  // the index leads past it
        }
    }
}

TEST(PsFile, SeekToTime) {
    MemoryFileSystem fs;
    Packets stream;
    for (uint32_t t : {10u, 20u, 20u, 30u, 40u}) {
        stream.push_back(MakePacket({0, kPacketVideo, 0, t, 50}));
        stream.push_back(MakePacket({0, kPacketVideo, 1, t, 20}));
    }
    WriteLive(fs, "a.ps", stream);
    CPSFile r(fs);
    ASSERT_EQ(r.Open("a.ps", nullptr), 1);
    ASSERT_EQ(r.IndexCount(), 5u);
    struct Case { uint32_t t; uint32_t item; };
    // A time before the last item gives the last item strictly earlier, or item 0 if there is
    // none. So 20 leads to item 0, not to either item of 20, while 25 leads to item 2. From the
    // last item's time on, the last item is taken, so 40 gives 4.
    const Case cases[] = {{0, 0}, {10, 0}, {15, 0}, {20, 0}, {25, 2}, {30, 2}, {35, 3}, {40, 4}, {0xFFFFFFFF, 4}};
    for (const Case& c : cases) {
        // Sets the mark before each seek to show that SeekToTime clears it; after a jump the
        // earlier key frame no longer counts as seen.
        r.SetKeyFrameSeen(0);
        ASSERT_EQ(r.SeekToTime(c.t), 1) << c.t;
        EXPECT_EQ(r.Position(), c.item) << c.t;
        EXPECT_FALSE(r.KeyFrameSeen(0));
        ASSERT_EQ(r.ReadNext(), 1);  // the key frame of that item comes next
        EXPECT_EQ(r.GetCurLtime(), r.IndexItems()[c.item].time) << c.t;
        EXPECT_EQ(r.GetFrameKind(), 0u);
    }

    // Fewer than two items: no time seeking.
    WriteLive(fs, "one.ps", {MakePacket({0, kPacketVideo, 0, 10, 50})});
    // The reader may be opened again without closing it first, unlike the writer, which refuses a
    // second Open.
    ASSERT_EQ(r.Open("one.ps", nullptr), 1);
    EXPECT_EQ(r.SeekToTime(10), 0);
}

TEST(PsFile, KeyFrameStepsPassOverClassifiedItems) {
    MemoryFileSystem fs;
    auto file = WriteLive(fs, "a.ps", MakeStream(1000, 20, 5));  // items 1000, 1005, 1010, 1015
    // A recording of 20 seconds has a single segment, so its 4 items lie directly before the
    // trailer at the end. Byte 4 of each 10-byte item holds the flags, with the class in the upper
    // four bits.
    const size_t items = file.size() - kIndexTrailerSize - 4 * 10;
    file[items + 1 * 10 + 4] = 0x13;  // item 1: channel 3, class 1
    file[items + 2 * 10 + 4] = 0x20;  // item 2: class 2
    fs.Put("a.ps", file);
    CPSFile r(fs);
    ASSERT_EQ(r.Open("a.ps", nullptr), 1);
    ASSERT_EQ(r.NextKeyFrame(), 1);
    EXPECT_EQ(r.Position(), 3u);
    EXPECT_EQ(r.GetCurLtime(), 1015u);
    ASSERT_EQ(r.PrevKeyFrame(), 1);
    EXPECT_EQ(r.Position(), 0u);
    EXPECT_EQ(r.GetCurLtime(), 1000u);
    // With item 0 flagged as well there is nothing to step back to.
    file[items + 0 * 10 + 4] = 0x10;
    fs.Put("b.ps", file);
    ASSERT_EQ(r.Open("b.ps", nullptr), 1);
    ASSERT_EQ(r.NextKeyFrame(), 1);
    // A step back that finds no item of class 0 fails and stays at item 3 instead of stopping at a
    // flagged one.
    EXPECT_EQ(r.PrevKeyFrame(), 0);
    EXPECT_EQ(r.Position(), 3u);
}

TEST(PsFile, FirstKeyFrameAndPacketHead) {
    MemoryFileSystem fs;
    WriteLive(fs, "a.ps", MakeStream(1700000000, 10, 5));
    CPSFile r(fs);
    ASSERT_EQ(r.Open("a.ps", nullptr), 1);
    ASSERT_EQ(r.FirstKeyFrame(), 1);
    EXPECT_EQ(r.GetCurLtime(), 1700000000u);
    EXPECT_EQ(r.GetTimeStamp(), 0u);
    // Time-of-day and date words of ltime in local time.
    std::time_t t = 1700000000;
    const std::tm tm = *std::localtime(&t);
    // Each part has its own byte: 13:05:09 becomes 0x0D0509. The date word is packed alike, with
    // the year in the upper 16 bits.
    EXPECT_EQ(r.GetPacketHead().GetTimeOfDay(), uint32_t(tm.tm_hour << 16 | tm.tm_min << 8 | tm.tm_sec));
    EXPECT_EQ(r.GetPacketHead().GetDate(), uint32_t((tm.tm_year + 1900) << 16 | (tm.tm_mon + 1) << 8 | tm.tm_mday));
    CPESPacketHead fresh;
    EXPECT_EQ(fresh.GetPayloadLength(), 1u);
}

TEST(PsFile, RealFilesRoundTrip) {
    namespace fsys = std::filesystem;
    const fsys::path dir = vistrel::testing::FreshTestFolder("sorvik_ps");
    fsys::create_directories(dir / "bin");  // on Windows "\\" is a separator
    StdFileSystem disk;
    const Packets stream = MakeStream(1000, 130, 5);
    {
        // Self-playing, the player program found in the program folder.
        // (Where "\\" is no separator, the name still lies inside the folder.)
        std::vector<uint8_t> program(3000, 0x90);
        const std::string programPath = (dir / "bin").string() + "\\player.exe";
        // The block ends the life of this handle before the writer opens the program for reading,
        // so the contents are complete and the file is not held open.
        auto f = disk.Open(programPath, FileMode::CreateReadWrite);
        ASSERT_TRUE(f && f->WriteAt(0, program.data(), program.size()));
    }
    PSWriter w(disk, [&](bool) { return (dir / "bin").string(); });
    const std::string plain = (dir / "plain.ps").string(), self = (dir / "self.exe").string();
    const auto header = LiveHeader();
    // Both forms go through the same writer, one after the other, which also checks that the
    // prefix of one recording does not carry over to the next. Live is 0 because a live recording
    // does not get the self-playing form.
    for (const auto& [path, selfPlaying] : {std::make_pair(plain, 0), std::make_pair(self, 1)}) {
        ASSERT_EQ(w.Open(path.c_str(), header.data(), kPsFileHeaderSize, 0, 0, uint8_t(selfPlaying), 0), 1);
        ASSERT_TRUE(PushAll(w, stream));
        w.Close(false);
        CPSFile r(disk);
        ASSERT_EQ(r.Open(path.c_str(), nullptr), 1) << path;
        EXPECT_EQ(r.PrefixSize(), selfPlaying ? 3016u : 0u);
        EXPECT_EQ(r.IndexCount(), 26u);
        EXPECT_EQ(WithoutIndexPackets(ReadAll(r)), stream) << path;
        ASSERT_EQ(r.SeekToTime(1064), 1);
        ASSERT_EQ(r.ReadNext(), 1);
        // The seek to 1064 stops at the key frame before it, at 1060.
        EXPECT_EQ(r.GetCurLtime(), 1060u);
    }
    w.Open(plain.c_str(), nullptr, 0, 0, 0, 0, 0);
    w.Close(true);
    EXPECT_FALSE(fsys::exists(plain));
    fsys::remove_all(dir);
}

#ifdef __linux__
// A full disk: the held header cannot reach the file, which Open notices.
TEST(PsFile, OpenOnAFullDiskFails) {
    StdFileSystem disk;
    PSWriter w(disk);
    // On Linux this device can be opened, but data written to it fails with a no-space error, so
    // only the check of the write can make Open return 0.
    EXPECT_EQ(w.Open("/dev/full", nullptr, 0, 0, 0, 0, 0), 0);
}
#endif

}  // namespace
