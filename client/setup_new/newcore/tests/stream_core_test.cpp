/*
 * Exercises the stream tables, choice lists and frame-budget rules against a fake device library.
 * The table tests store records under command numbers, let StreamTables read them, edit entries
 * through Get and Set, and then check Changed, the bytes sent by Write, and what a failure leaves
 * behind. The shadow and the last accepted values may move only after a successful call, so
 * several tests make one command fail and look at both. The list and budget tests need no library
 * and compare plain results.
 */
#include "stream_core.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace vistrel::newsetup;
using namespace vistrel::devcfg;

namespace {

// A library that answers from stored records and logs every call.
struct FakeLibrary {
    std::map<int, std::vector<uint8_t>> records;
    // Commands that answer false. Tests change this list between calls to let the same command
    // fail first and succeed later.
    std::vector<int> failing;
    std::vector<std::string> calls;
    std::vector<std::pair<int, std::vector<uint8_t>>> writes;

    // The returned function holds a pointer to this object and looks at records and failing at
    // call time, so the library must outlive it.
    StreamGet Getter() {
        return [this](int command, void* record, size_t size) {
            // The call is logged before the failure check, so a failed call shows up in calls too.
            calls.push_back("get " + std::to_string(command));
            for (int f : failing)
                if (f == command) return false;
            auto it = records.find(command);
            // A record of another size counts as a failure, so a read that passes the wrong table
            // for its command cannot succeed by accident.
            if (it == records.end() || it->second.size() != size) return false;
            std::memcpy(record, it->second.data(), size);
            return true;
        };
    }
    StreamSet Setter() {
        return [this](int command, const void* record, size_t size) {
            calls.push_back("set " + std::to_string(command));
            const uint8_t* p = static_cast<const uint8_t*>(record);
            // The bytes are kept before the failure check, so a refused write is recorded here as
            // well.
            writes.push_back({command, std::vector<uint8_t>(p, p + size)});
            for (int f : failing)
                if (f == command) return false;
            return true;
        };
    }
    template <class T>
    void Put(int command, const T& record) {
        // The record is stored as its raw bytes, so T must be a plain structure without pointers
        // or owned memory.
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&record);
        records[command] = std::vector<uint8_t>(p, p + sizeof record);
    }
};

std::vector<std::wstring> Texts(const ChoiceList& list) {
    std::vector<std::wstring> out;
    for (const auto& c : list) out.push_back(c.text);
    return out;
}

}  // namespace

TEST(StreamForms, ListedFlagPicksExtendedAndFlagBitZeroTheWideLayout) {
    // With listed flag 1 the flag word has no influence. With 0 only its lowest bit counts: 4
    // stays plain and 5 is wide. Other listed values, -1 included, give no form.
    const struct {
        int listed;
        uint32_t flags;
        StreamForm form;
    } cases[] = {
        {1, 0, StreamForm::Extended}, {1, 1, StreamForm::Extended}, {0, 0, StreamForm::Plain},
        {0, 4, StreamForm::Plain},    {0, 1, StreamForm::Wide},     {0, 5, StreamForm::Wide},
        {2, 0, StreamForm::None},     {-1, 1, StreamForm::None},
    };
    for (const auto& c : cases) EXPECT_EQ(ChooseStreamForm(c.listed, c.flags), c.form) << c.listed << "/" << c.flags;
    EXPECT_TRUE(IsListedStreamModel(5400, 0));
    // The model code alone does not decide: 5400 is listed with a second argument of 0 but not
    // with 1.
    EXPECT_FALSE(IsListedStreamModel(5400, 1));
    EXPECT_FALSE(IsListedStreamModel(5000, 0));
}

TEST(StreamTablesRead, ReadsTheFormsTablesInOrderAndStopsAtTheFirstFailure) {
    FakeLibrary lib;
    lib.Put(0x107, NewVideoSystemCfg{});
    lib.Put(0x108, NewStreamTable{});
    lib.Put(0x109, NewStreamTableWide{});
    lib.Put(0x10A, NewStreamTableEx{});
    StreamTables t(true);
    EXPECT_TRUE(t.Read(StreamForm::Plain, lib.Getter()));
    EXPECT_TRUE(t.Read(StreamForm::Wide, lib.Getter()));
    EXPECT_TRUE(t.Read(StreamForm::Extended, lib.Getter()));
    EXPECT_FALSE(t.Read(StreamForm::None, lib.Getter()));
    // The log is decimal: 263 is 0x107, 264 is 0x108, 265 is 0x109 and 266 is 0x10A. The extended
    // form does not ask for 263, and the read without a form adds no call at all.
    EXPECT_EQ(lib.calls, (std::vector<std::string>{"get 263", "get 264", "get 263", "get 265", "get 266"}));

    lib.calls.clear();
    lib.failing = {0x107};
    EXPECT_FALSE(t.Read(StreamForm::Plain, lib.Getter()));
    EXPECT_FALSE(t.Read(StreamForm::Wide, lib.Getter()));
    EXPECT_EQ(lib.calls, (std::vector<std::string>{"get 263", "get 263"}));  // no table asked for
}

TEST(StreamTablesRead, AFailedTableReadKeepsShadowAndLastAcceptedValues) {
    FakeLibrary lib;
    NewStreamTable table{};
    // Both streams share one table of 64 entries, main first. Entry 32 is therefore channel 0 of
    // the sub stream, and its values must arrive at index 0 of the last accepted arrays.
    table.entries[32].resolution = 4;
    table.entries[32].frameRate = 20;
    lib.Put(0x107, NewVideoSystemCfg{});
    lib.Put(0x108, table);
    StreamTables t(true);
    ASSERT_TRUE(t.Read(StreamForm::Plain, lib.Getter()));
    EXPECT_EQ(t.lastResolution[0], 4u);
    EXPECT_EQ(t.lastFrameRate[0], 20u);
    table.entries[32].resolution = 8;
    lib.Put(0x108, table);
    // 0x107 still succeeds, so the read gets past the system record and fails at the table itself.
    // The 8 now stored must reach neither the shadow nor the last accepted values.
    lib.failing = {0x108};
    EXPECT_FALSE(t.Read(StreamForm::Plain, lib.Getter()));
    EXPECT_EQ(t.lastResolution[0], 4u);
    EXPECT_EQ(t.plainShadow_.entries[32].resolution, 4u);
}

TEST(StreamTablesChange, EachFieldIsComparedInItsOwnWidth) {
    // A value past 16 bits is cut to the plain layout's field, so 0x10005 equals 5 there;
    // the wide and extended layouts keep all 32 bits.
    const struct {
        StreamForm form;
        bool changed;
    } cases[] = {{StreamForm::Plain, false}, {StreamForm::Wide, true}, {StreamForm::Extended, true}};
    for (const auto& c : cases) {
        FakeLibrary lib;
        NewStreamTable plain{};
        NewStreamTableWide wide{};
        NewStreamTableEx ext{};
        plain.entries[0].bitRate = 5;
        wide.entries[0].bitRate = 5;
        ext.main[0].bitRate = 5;
        lib.Put(0x107, NewVideoSystemCfg{});
        lib.Put(0x108, plain);
        lib.Put(0x109, wide);
        lib.Put(0x10A, ext);
        StreamTables t(false);
        ASSERT_TRUE(t.Read(c.form, lib.Getter()));
        StreamFields f = t.Get(0);
        EXPECT_EQ(f.bitRate, 5u);
        // The low 16 bits of this value are 5, the value already stored, so an edit is lost in the
        // plain layout and visible in the other two.
        f.bitRate = 0x10005;
        t.Set(0, f);
        EXPECT_EQ(t.Changed(4), c.changed) << int(c.form);
    }
}

TEST(StreamTablesChange, OnlyTheFirstChannelsOfThePagesStreamCount) {
    FakeLibrary lib;
    lib.Put(0x107, NewVideoSystemCfg{});
    lib.Put(0x109, NewStreamTableWide{});
    StreamTables t(false);
    ASSERT_TRUE(t.Read(StreamForm::Wide, lib.Getter()));
    // Channel 4 is the fifth entry: a count of 4 covers channels 0 to 3 and misses the edit, a
    // count of 5 includes it.
    StreamFields f = t.Get(4);
    f.frameRate = 9;
    t.Set(4, f);
    EXPECT_FALSE(t.Changed(4));
    EXPECT_TRUE(t.Changed(5));
    EXPECT_FALSE(t.Changed(0));  // no channels: nothing changed
    // Channel 5 was never edited and still holds the zeros that were read, so copying it undoes
    // the edit of channel 4 before the next check.
    t.Set(4, t.Get(5));
    f = t.Get(0);
    f.qualityStep = 2;
    t.Set(0, f);
    EXPECT_FALSE(t.Changed(4));
    t.SetCompareQualityStep(true);
    EXPECT_TRUE(t.Changed(4));
}

TEST(StreamTablesWrite, SendsAtMostTheStreamsThirtyTwoEntriesInOneCall) {
    // Even commands write the main stream and odd ones the sub stream. A plain or wide entry takes
    // 56 bytes and an extended one 44, so 40 channels are cut to 32 entries, 1792 or 1408 bytes.
    const struct {
        const char* name;
        StreamForm form;
        bool sub;
        int channels;
        int command;
        size_t bytes;
    } cases[] = {
        {"plain sub, 4", StreamForm::Plain, true, 4, 0x405, 4 * 56},
        {"plain main, 40", StreamForm::Plain, false, 40, 0x404, 32 * 56},
        {"wide sub, 40", StreamForm::Wide, true, 40, 0x407, 32 * 56},
        {"wide main, 1", StreamForm::Wide, false, 1, 0x406, 56},
        {"extended sub, 40", StreamForm::Extended, true, 40, 0x409, 32 * 44},
        {"extended main, 16", StreamForm::Extended, false, 16, 0x408, 16 * 44},
    };
    for (const auto& c : cases) {
        FakeLibrary lib;
        NewStreamTableWide wide{};
        NewStreamTable plain{};
        NewStreamTableEx ext{};
        // The rates number the entries from 1 to 64, so the first entry sent tells where the write
        // began: 1 for the main stream, 33 for the sub stream. The extended layout has separate
        // arrays, and its sub rates start at 100 to tell them apart.
        for (size_t i = 0; i < 64; ++i) wide.entries[i].frameRate = plain.entries[i].frameRate = uint16_t(i + 1);
        for (size_t i = 0; i < 32; ++i)
            ext.main[i].frameRate = uint32_t(i + 1), ext.sub[i].frameRate = 100 + uint32_t(i);
        lib.Put(0x107, NewVideoSystemCfg{});
        lib.Put(0x108, plain);
        lib.Put(0x109, wide);
        lib.Put(0x10A, ext);
        StreamTables t(c.sub);
        ASSERT_TRUE(t.Read(c.form, lib.Getter()));
        ASSERT_TRUE(t.Write(c.channels, lib.Setter())) << c.name;
        ASSERT_EQ(lib.writes.size(), 1u) << c.name;
        EXPECT_EQ(lib.writes[0].first, c.command) << c.name;
        ASSERT_EQ(lib.writes[0].second.size(), c.bytes) << c.name;
        // The first entry written is the stream's first.
        const uint8_t* first = lib.writes[0].second.data();
        // The frame rate sits at byte 6 in a plain entry, 4 in a wide one and 16 in an extended
        // one. The values stay below 256, so the low byte is enough for the two 32-bit fields.
        uint32_t rate = c.form == StreamForm::Plain  ? uint32_t(first[6] | first[7] << 8)
                        : c.form == StreamForm::Wide ? uint32_t(first[4])
                                                     : uint32_t(first[16]);
        EXPECT_EQ(rate, c.form == StreamForm::Extended ? (c.sub ? 100u : 1u) : (c.sub ? 33u : 1u)) << c.name;
    }
}

TEST(StreamTablesWrite, AFailedWriteKeepsTheShadowSoTheNextSaveComparesAgain) {
    FakeLibrary lib;
    lib.Put(0x107, NewVideoSystemCfg{});
    lib.Put(0x108, NewStreamTable{});
    StreamTables t(true);
    ASSERT_TRUE(t.Read(StreamForm::Plain, lib.Getter()));
    StreamFields f = t.Get(1);
    f.resolution = 8;
    f.frameRate = 6;
    t.Set(1, f);
    // 0x405 is the plain write command of the sub stream. While it fails, the edit must still
    // count as changed and the last accepted resolution must stay at the 0 that was read.
    lib.failing = {0x405};
    EXPECT_FALSE(t.Write(4, lib.Setter()));
    EXPECT_TRUE(t.Changed(4));
    EXPECT_EQ(t.lastResolution[1], 0u);
    lib.failing.clear();
    EXPECT_TRUE(t.Write(4, lib.Setter()));
    EXPECT_FALSE(t.Changed(4));
    EXPECT_EQ(t.lastResolution[1], 8u);
    EXPECT_EQ(t.lastFrameRate[1], 6u);
    EXPECT_FALSE(t.Write(0, lib.Setter()));  // no channels: nothing to send
}

TEST(StreamChoices, BitRateAndFrameRateLists) {
    // The bounds are limits and not entries: neither 300 nor 2000 is in the list, so the choices
    // run from 384 to 1792. A minimum above the maximum leaves nothing.
    EXPECT_EQ(
        Texts(ExtBitRateChoices(300, 2000)),
        (std::vector<std::wstring>{L"384 kbps", L"512 kbps", L"768 kbps", L"1024 kbps", L"1536 kbps", L"1792 kbps"}));
    EXPECT_TRUE(ExtBitRateChoices(2000, 300).empty());
    NewStreamCaps caps{};
    for (size_t i = 0; i < 16; ++i) caps.bitRates[i] = uint16_t(100 * (i + 1));
    EXPECT_EQ(PlainBitRateChoices(caps).size(), 16u);  // no terminator: all 16
    // The 0 ends the list at index 3, so the nonzero rates behind it are not offered.
    caps.bitRates[3] = 0;
    EXPECT_EQ(PlainBitRateChoices(caps).size(), 3u);

    // Bit b stands for rate b + 1, so bits 1, 3 and 4 offer 2, 4 and 5. Position, bit and rate are
    // three different numbers: rate 4 is bit 3 and stands at position 1.
    const ChoiceList rates = ExtFrameRateChoices((1u << 1) | (1u << 3) | (1u << 4));
    EXPECT_EQ(Texts(rates), (std::vector<std::wstring>{L"2", L"4", L"5"}));
    EXPECT_EQ(ChoiceIndex(rates, 4), 1);  // a stored 4 selects "4" and is collected as 4
    EXPECT_EQ(rates[1].value, 4u);
    EXPECT_EQ(ChoiceIndex(rates, 3), -1);
    EXPECT_EQ(ExtFrameRateChoices(0x3FFFFFFF).size(), 30u);
    EXPECT_EQ(Texts(FrameRateChoices(3)), (std::vector<std::wstring>{L"1", L"2", L"3"}));
}

TEST(StreamChoices, ResolutionEncodingAndQualityListsFollowTheirMasks) {
    EXPECT_EQ(Texts(PlainResolutionChoices(0xFFFF)),
              (std::vector<std::wstring>{L"WCIF", L"CIF", L"HD1", L"D1", L"WHD1", L"WD1", L"720P", L"1080P", L"QCIF",
                                         L"1080N"}));
    // The codes of the two layouts are not interchangeable: 4 means D1 here, while in the plain
    // layout 4 is HD1 and D1 is 8.
    const ChoiceList ext = ExtResolutionChoices(4 | 16);
    EXPECT_EQ(Texts(ext), (std::vector<std::wstring>{L"D1", L"CIF"}));
    EXPECT_EQ(ext[0].value, 4u);
    const ChoiceList enc = EncodingChoices(2);
    // A fatal check, because the lines below index the first element and must not run on an empty
    // list.
    ASSERT_EQ(enc.size(), 1u);
    EXPECT_EQ(enc[0].lang, 816);
    EXPECT_EQ(enc[0].value, 2u);
    EXPECT_EQ(QualityChoices(0xFF).size(), 6u);
    EXPECT_EQ(QualityChoices(0xFF).back().lang, 822);
    // Code 8 is the highest one offered and has weight 4, whatever the lower bits say.
    EXPECT_DOUBLE_EQ(ResolutionFillWeight(2 | 4 | 8, 1.0), 4.0);
    EXPECT_DOUBLE_EQ(ResolutionFillWeight(256, 1.0), 0.25);
    EXPECT_DOUBLE_EQ(ResolutionFillWeight(1 << 12, 3.0), 3.0);  // nothing offered: kept
}

TEST(FrameBudget, RemainingCountsWeightedRatesOfTheOtherChannels) {
    // The total is cut after each WCIF channel, not once at the end: 5 * 1.5 is 7.5, cut to 7, and
    // 7 + 7.5 is 14.5, cut to 14, where a single cut would give 15. D1 weighs 4, HD1 2 and 1080P
    // 20, so 10, 10 and 1 frames cost 40, 20 and 20. The remainder may go below zero.
    const struct {
        const char* name;
        std::vector<ChannelPick> picks;
        int except;
        int remaining;
    } cases[] = {
        {"one WCIF at 5 cuts 7.5 to 7", {{1, 5}}, -1, 100 - 7},
        {"two WCIF at 5 count 14", {{1, 5}, {1, 5}}, -1, 100 - 14},
        {"QCIF counts nothing", {{256, 30}, {2, 10}}, -1, 100 - 10},
        {"unknown code counts nothing", {{1024, 30}}, -1, 100},
        {"the changed channel is left out", {{8, 25}, {2, 10}}, 0, 100 - 10},
        {"D1, HD1 and 1080P", {{8, 10}, {4, 10}, {128, 1}}, -1, 100 - 40 - 20 - 20},
        {"over budget already", {{8, 30}}, -1, 100 - 120},
    };
    for (const auto& c : cases) EXPECT_EQ(RemainingBudget(100, c.picks, c.except), c.remaining) << c.name;
}

TEST(FrameBudget, ReductionAndLimits) {
    // The division is whole: 30 / 2 gives 15 frames. A remainder of 1 cannot pay for one frame of
    // weight 2, so the resolution goes back instead. Weight 0 with a negative remainder takes the
    // same way, and no division by zero takes place.
    const struct {
        int remaining, weight;
        Reduction::Kind kind;
        uint32_t rate;
    } cases[] = {
        {30, 2, Reduction::FrameRate, 15},     {9, 9, Reduction::FrameRate, 1},
        {1, 2, Reduction::BackResolution, 0},  {-20, 1, Reduction::BackResolution, 0},
        {-5, 0, Reduction::BackResolution, 0},
    };
    for (const auto& c : cases) {
        const Reduction r = ReduceOverBudget(c.remaining, c.weight);
        EXPECT_EQ(r.kind, c.kind) << c.remaining << "/" << c.weight;
        if (r.kind == Reduction::FrameRate) {
            EXPECT_EQ(r.frameRate, c.rate);
        }
    }
    // A negative remainder puts every change of positive weight over budget.
    const int r = RemainingBudget(10, {{8, 25}, {2, 1}}, 1);
    EXPECT_LT(r, 0);
    EXPECT_GT(1 * CheckWeight(2), r);
    // This weight is a whole number, so WCIF counts 1 here although it counts 1.5 in the running
    // total.
    EXPECT_EQ(CheckWeight(1), 1);
    EXPECT_EQ(CheckWeight(256), 0);
    EXPECT_EQ(Hd1Limit(30), 15);
    EXPECT_EQ(Hd1Limit(1), 1);  // computes to 0: at least 1
    // 30 / 4 is 7.5 and is cut to 7; 3 / 6 below is cut to 0 and then raised to 1.
    EXPECT_EQ(WideCap(30, 4.0), 7);
    EXPECT_EQ(WideCap(3, 6.0), 1);
    EXPECT_TRUE(IsTwelveFrameModel(7603));
    EXPECT_FALSE(IsTwelveFrameModel(7605));
}
