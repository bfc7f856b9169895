/*
 * Runs H.264 streams through the decoder kit and compares the pictures with ffmpeg's, then checks
 * the call contract: field order, user data, bad input, argument errors and the test controls. The
 * Decoder fixture pairs one kit with one open handle. An access unit goes in with one call, and
 * calls without data fetch what is still waiting, such as the bottom field of an interlaced frame.
 * Counters and forced results belong to the kit, not to a handle.
 */
#include "h264_decoder.h"

#include <gtest/gtest.h>

#include <cstring>

#include "hisi/annexb.h"
#include "media.h"

using hisi::DecoderKit;
using hisi::KitVariant;
using namespace hisi_test;

namespace {

// Six characters and two zero bytes: the key form that a Watermark kit accepts, as the key test
// below shows.
const char kKey[8] = {'A', 'B', 'C', 'D', 'E', 'F', 0, 0};
const Hi264UserKey kUserKey = {0, 8, kKey, 0};

Hi264DecAttr PlainAttr() { return Hi264DecAttr{0, 0, 44, 36, 6, 0, nullptr, 0}; }
Hi264DecAttr WatermarkAttr(const Hi264UserKey* key = &kUserKey) { return Hi264DecAttr{0, 0, 44, 36, 16, 3, key, 0}; }

// Owns a kit and one handle made from it. The destructor's body runs before the members are
// destroyed, so the handle is closed while its kit still exists.
struct Decoder {
    explicit Decoder(KitVariant v = KitVariant::Plain) : kit(v) {
        Hi264DecAttr attr = v == KitVariant::Plain ? PlainAttr() : WatermarkAttr();
        handle = kit.Create(&attr);
        EXPECT_NE(handle, nullptr);
    }
    ~Decoder() { kit.Destroy(handle); }
    int32_t Frame(const uint8_t* data, size_t length, PictureDesc* out) {
        return kit.Frame(handle, data, uint32_t(length), out);
    }
    int32_t Frame(const Bytes& unit, PictureDesc* out) { return Frame(unit.data(), unit.size(), out); }
    std::vector<Picture> DecodeAll(const std::vector<Bytes>& units) {
        return DecodeUnits(units, [this](const uint8_t* d, uint32_t n, PictureDesc* out) { return Frame(d, n, out); });
    }
    DecoderKit kit;
    HI_HDL handle = nullptr;
};

Hi264DecCounts Counts(DecoderKit& kit) {
    Hi264DecCounts c{};
    EXPECT_EQ(kit.Control(HI_TEST_READ_COUNTS, 0, 0, &c), 0);
    return c;
}


}  // namespace

// An interlaced unit yields two field pictures of half the height: d1_interlaced, 704x576, reports
// 704x288 with the top field first. Frames weaves the fields together again to match ffmpeg's
// output byte for byte.
TEST(H264Decoder, PicturesEqualFfmpegsForEachStream) {
    struct Case {
        const char* clip;
        uint32_t width, height;  // of the first picture
        bool interlaced;
    } cases[] = {
        {"d1", 704, 576, false},
        {"cif", 352, 288, false},
        {"size_change", 704, 576, false},
        {"watermark2", 176, 144, false},
        {"d1_interlaced", 704, 576, true},
        {"narrow_interlaced", 96, 96, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        Decoder d;
        std::vector<Bytes> units = AccessUnits(ReadMedia(std::string(c.clip) + ".h264"));
        std::vector<Picture> pictures = d.DecodeAll(units);
        ASSERT_FALSE(pictures.empty());
        EXPECT_EQ(pictures[0].width, c.width);
        EXPECT_EQ(pictures[0].height, c.interlaced ? c.height / 2 : c.height);
        EXPECT_EQ(pictures[0].flag, uint32_t(c.interlaced ? HI_PICTURE_TOP_FIELD : HI_PICTURE_FRAME));
        EXPECT_EQ(pictures.size(), units.size() * (c.interlaced ? 2 : 1));
        Bytes expected = ReadMedia(std::string(c.clip) + ".yuv");
        Bytes frames = Frames(pictures);
        // The sizes are compared apart to show a missing picture in numbers; the contents go
        // through EXPECT_TRUE because EXPECT_EQ would print them on a mismatch.
        EXPECT_EQ(frames.size(), expected.size());
        EXPECT_TRUE(frames == expected) << "pictures differ from ffmpeg's";
    }
}

TEST(H264Decoder, SizeChangeMidStreamReportsBothSizes) {
    Decoder d;
    std::vector<Picture> pictures = d.DecodeAll(AccessUnits(ReadMedia("size_change.h264")));
    ASSERT_EQ(pictures.size(), 26u);
    EXPECT_EQ(pictures[5].width, 704u);
    EXPECT_EQ(pictures[6].width, 352u);
    EXPECT_EQ(pictures[6].height, 288u);
}

// Both fields share one frame buffer. Their stride spans two frame lines, so the bottom field
// starts one frame line, half a stride, after the top. Only the top record's pointers are compared
// after the second call; its samples are not read.
TEST(H264Decoder, FieldsAreViewsOfTheFrameWithDoubledStrides) {
    Decoder d;
    std::vector<Bytes> units = AccessUnits(ReadMedia("d1_interlaced.h264"));
    PictureDesc top, bottom, none;
    ASSERT_EQ(d.Frame(units[0], &top), HI_H264DEC_OK);
    ASSERT_EQ(d.Frame(nullptr, 0, &bottom), HI_H264DEC_OK);
    EXPECT_EQ(d.Frame(nullptr, 0, &none), HI_H264DEC_NEED_MORE);
    EXPECT_EQ(top.pictureFlag, uint32_t(HI_PICTURE_TOP_FIELD));
    EXPECT_EQ(bottom.pictureFlag, uint32_t(HI_PICTURE_BOTTOM_FIELD));
    EXPECT_EQ(bottom.height, 288u);
    EXPECT_EQ(bottom.yStride, top.yStride);
    EXPECT_EQ(bottom.y, top.y + top.yStride / 2);
    EXPECT_EQ(bottom.u, top.u + top.uvStride / 2);
    EXPECT_EQ(none.y, nullptr);
}

TEST(H264Decoder, NextUnitAfterATopFieldStillGivesTheBottomFieldFirst) {
    Decoder d;
    std::vector<Bytes> units = AccessUnits(ReadMedia("d1_interlaced.h264"));
    PictureDesc out;
    ASSERT_EQ(d.Frame(units[0], &out), HI_H264DEC_OK);
    // A new unit is handed over while a bottom field is still waiting. The call reports the
    // waiting field and keeps the unit, whose top field comes from the next call without data.
    ASSERT_EQ(d.Frame(units[1], &out), HI_H264DEC_OK);
    EXPECT_EQ(out.pictureFlag, uint32_t(HI_PICTURE_BOTTOM_FIELD));
    ASSERT_EQ(d.Frame(nullptr, 0, &out), HI_H264DEC_OK);  // the second unit's picture
    EXPECT_EQ(out.pictureFlag, uint32_t(HI_PICTURE_TOP_FIELD));
}

TEST(H264Decoder, UnitsInPiecesOfWholeNalUnitsDecodeAlike) {
    Bytes stream = ReadMedia("cif.h264");
    std::vector<Bytes> pieces;
    for (const hisi::NalUnit& nal : hisi::FindNalUnits(stream.data(), stream.size())) {
        // A NAL offset points past the start code, so stepping back 3 bytes takes in 00 00 01, the
        // end of both the three-byte and the four-byte form.
        pieces.emplace_back(stream.begin() + nal.offset - 3, stream.begin() + nal.offset + nal.size);
    }
    Decoder d;
    EXPECT_TRUE(Frames(d.DecodeAll(pieces)) == ReadMedia("cif.yuv"));
}

TEST(H264Decoder, UserDataListsAreAsMade) {
    const std::string mark = "VistrelMark";
    // The zero byte is appended as a char because building a string from a literal stops at the
    // first zero. Entries are compared with their size, so the terminator counts.
    const std::string mark0 = mark + '\0';
    struct Case {
        const char* clip;
        std::vector<std::string> atKeyFrames;
    } cases[] = {
        {"watermark2.h264", {mark0, mark0}},
        {"watermark1.h264", {mark0}},
        {"user_data_order.h264", {std::string("first entry") + '\0', std::string("second entry") + '\0'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        Decoder d(KitVariant::Watermark);
        std::vector<Bytes> units = AccessUnits(ReadMedia(c.clip));
        std::vector<Picture> pictures = d.DecodeAll(units);
        // Equal counts let picture i be matched with unit i below: entries are expected with IDR
        // units and an empty list with the others.
        ASSERT_EQ(pictures.size(), units.size());
        for (size_t i = 0; i < pictures.size(); ++i) {
            bool key = hisi::HasIdrSlice(units[i].data(), units[i].size());
            EXPECT_EQ(pictures[i].userData, key ? c.atKeyFrames : std::vector<std::string>{}) << "picture " << i;
        }
    }
}

TEST(H264Decoder, PlainDecoderReportsNoUserData) {
    Decoder d(KitVariant::Plain);
    std::vector<Picture> pictures = d.DecodeAll(AccessUnits(ReadMedia("watermark2.h264")));
    ASSERT_FALSE(pictures.empty());
    EXPECT_TRUE(pictures[0].userData.empty());
}

TEST(H264Decoder, BadDataFailsAndTheDecoderRecovers) {
    std::vector<Bytes> units = AccessUnits(ReadMedia("cif.h264"));
    const Bytes& key = units[0];
    Bytes noStartCode(200, 0x5A);
    Bytes zeros(64, 0);
    Bytes truncated(key.begin(), key.begin() + key.size() / 2);
    // Starts like an IDR slice unit (0x65 is type 5). The filler steps by 37 modulo 256, so no two
    // neighbouring bytes are both zero and no second start code appears.
    Bytes garbage = {0, 0, 1, 0x65};
    for (int i = 0; i < 300; ++i) garbage.push_back(uint8_t(i * 37 + 11));
    struct Case {
        const char* name;
        const Bytes* data;
    } cases[] = {{"no start code", &noStartCode}, {"zeros", &zeros}, {"truncated key frame", &truncated},
                 {"slice of garbage", &garbage}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoder d;
        PictureDesc out;
        // Filled with junk first, so that a null y afterwards proves the failing call cleared the
        // record.
        std::memset(&out, 0xCC, sizeof(out));
        int32_t r = d.Frame(*c.data, &out);
        EXPECT_NE(r, HI_H264DEC_OK);
        EXPECT_NE(r, HI_H264DEC_NEED_MORE);
        EXPECT_EQ(out.y, nullptr);  // the record is cleared
        // The same decoder takes the stream from its key frame.
        ASSERT_EQ(d.Frame(key, &out), HI_H264DEC_OK);
        EXPECT_EQ(out.width, 352u);
    }
}

TEST(H264Decoder, CallsWithoutDataOrWithBadArguments) {
    Decoder d;
    Bytes unit = AccessUnits(ReadMedia("cif.h264"))[0];
    PictureDesc out;
    // A zero length means a call without data, with or without a pointer; a length without a
    // pointer is an argument error.
    EXPECT_EQ(d.Frame(nullptr, 0, &out), HI_H264DEC_NEED_MORE);
    EXPECT_EQ(d.Frame(unit.data(), 0, &out), HI_H264DEC_NEED_MORE);
    EXPECT_EQ(d.Frame(nullptr, 10, &out), HI_H264DEC_ERR_ARG);
    EXPECT_EQ(d.kit.Frame(d.handle, unit.data(), uint32_t(unit.size()), nullptr), HI_H264DEC_ERR_ARG);
    HI_HDL unknown = reinterpret_cast<HI_HDL>(uintptr_t(777));
    EXPECT_EQ(d.kit.Frame(unknown, unit.data(), uint32_t(unit.size()), &out), HI_H264DEC_ERR_HANDLE);
    EXPECT_EQ(d.kit.Frame(nullptr, unit.data(), uint32_t(unit.size()), &out), HI_H264DEC_ERR_HANDLE);
    // The unknown and the null handle both count, while the call with a null record does not.
    EXPECT_EQ(Counts(d.kit).badHandles, 2u);
}

TEST(H264Decoder, WatermarkDecoderChecksTheUserKeysForm) {
    const char fiveChars[8] = {'A', 'B', 'C', 'D', 'E', 0, 0, 0};
    const char noZeros[8] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};
    const Hi264UserKey shortLength = {0, 7, kKey, 0};
    const Hi264UserKey longLength = {0, 16, kKey, 0};
    const Hi264UserKey noText = {0, 8, nullptr, 0};
    const Hi264UserKey five = {0, 8, fiveChars, 0};
    const Hi264UserKey unterminated = {0, 8, noZeros, 0};
    struct Case {
        const char* name;
        const Hi264UserKey* key;
        bool accepted;
    } cases[] = {{"six characters, two zeros", &kUserKey, true}, {"length 7", &shortLength, false},
                 {"length 16", &longLength, false},           {"no key text", &noText, false},
                 {"five characters", &five, false},            {"no zero bytes", &unterminated, false},
                 {"no key record", nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecoderKit watermark(KitVariant::Watermark);
        Hi264DecAttr attr = WatermarkAttr(c.key);
        HI_HDL h = watermark.Create(&attr);
        EXPECT_EQ(h != nullptr, c.accepted);
        // Refused keys leave h null, so Destroy is also called with a null handle here.
        watermark.Destroy(h);
    }
    DecoderKit plain(KitVariant::Plain);
    Hi264DecAttr attr = PlainAttr();
    HI_HDL h = plain.Create(&attr);
    EXPECT_NE(h, nullptr);
    plain.Destroy(h);
    EXPECT_EQ(plain.Create(nullptr), nullptr);
}

TEST(H264Decoder, ControlForcesResultsSizesAndCreationFailures) {
    Decoder d;
    std::vector<Bytes> units = AccessUnits(ReadMedia("cif.h264"));
    PictureDesc out;

    ASSERT_EQ(d.kit.Control(HI_TEST_FORCE_RESULT, -7, 0, nullptr), 0);
    EXPECT_EQ(d.Frame(units[0], &out), -7);
    EXPECT_EQ(d.Frame(units[0], &out), HI_H264DEC_OK);  // once only

    // The 0 for the height leaves the real height, 288, in place. The forced width lasts for one
    // picture, as units[2] shows.
    ASSERT_EQ(d.kit.Control(HI_TEST_FORCE_SIZE, 10001, 0, nullptr), 0);
    ASSERT_EQ(d.Frame(units[1], &out), HI_H264DEC_OK);
    EXPECT_EQ(out.width, 10001u);
    EXPECT_EQ(out.height, 288u);
    ASSERT_GE(out.yStride, out.width);
    // The planes hold what the record states (the sanitizer checks the last bytes).
    EXPECT_EQ(out.y[size_t(out.yStride) * (out.height - 1) + out.width - 1], 0x80);
    // Chroma rounds up: width 10001 gives 5001 columns, so column 10001 / 2 = 5000 is the last,
    // and row 288 / 2 - 1 = 143 is the last of 144.
    EXPECT_EQ(out.v[size_t(out.uvStride) * (out.height / 2 - 1) + out.width / 2], 0x80);
    ASSERT_EQ(d.Frame(units[2], &out), HI_H264DEC_OK);
    EXPECT_EQ(out.width, 352u);
    EXPECT_EQ(d.kit.Control(HI_TEST_FORCE_SIZE, 100000, 0, nullptr), -1);

    // Only the next Create fails, and it is not counted: created is 2 below, for the fixture's
    // handle and second.
    ASSERT_EQ(d.kit.Control(HI_TEST_FAIL_CREATE, 0, 0, nullptr), 0);
    Hi264DecAttr attr = PlainAttr();
    EXPECT_EQ(d.kit.Create(&attr), nullptr);
    HI_HDL second = d.kit.Create(&attr);
    EXPECT_NE(second, nullptr);
    EXPECT_NE(second, d.handle);

    Hi264DecCounts c = Counts(d.kit);
    EXPECT_EQ(c.created, 2u);
    EXPECT_EQ(c.live, 2u);
    d.kit.Destroy(second);
    // Destroying a handle twice counts as a bad handle and leaves destroyed at 1.
    d.kit.Destroy(second);
    c = Counts(d.kit);
    EXPECT_EQ(c.destroyed, 1u);
    EXPECT_EQ(c.live, 1u);
    EXPECT_EQ(c.badHandles, 1u);
    EXPECT_EQ(d.kit.Control(HI_TEST_READ_COUNTS, 0, 0, nullptr), -1);
    EXPECT_EQ(d.kit.Control(99, 0, 0, nullptr), -1);
    // A reset clears the counters but not the open handles, so live is still 1 for the fixture's
    // handle.
    ASSERT_EQ(d.kit.Control(HI_TEST_RESET, 0, 0, nullptr), 0);
    c = Counts(d.kit);
    EXPECT_EQ(c.created, 0u);
    EXPECT_EQ(c.live, 1u);
}
