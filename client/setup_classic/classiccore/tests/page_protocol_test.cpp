// The status line and the loaded rule of the setup pages.
#include "vistrel/devcfg/page_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vistrel::devcfg;

namespace {

std::wstring Lang(int i) { return L"<" + std::to_wstring(i) + L">"; }

TEST(CfgStatusText, DirectionPageAndResult) {
    struct Case {
        int direction, result;
        const wchar_t* text;
    } cases[] = {
        {kCfgRead, kCfgSuccess, L"<243> Device <240>"},
        {kCfgRead, kCfgFailure, L"<243> Device <241>"},
        {kCfgWrite, kCfgInProgress, L"<244> Device <242>"},
        {7, kCfgSuccess, L" Device <240>"},
        {kCfgWrite, 9, L"<244> Device "},
    };
    for (const Case& c : cases) EXPECT_EQ(CfgStatusText(c.direction, c.result, L"Device", Lang), c.text);
}

TEST(CfgStatusText, PageAreaInsideTheGroupBox) {
    const PageRect a = PageArea({10, 20, 310, 220});
    EXPECT_EQ(a.left, 13);
    EXPECT_EQ(a.top, 28);
    EXPECT_EQ(a.right, 307);
    EXPECT_EQ(a.bottom, 215);
}

// A page over a device of one record per item: reads fail while failReads > 0.
struct FakePage : PageIo {
    std::vector<std::string> calls;
    int failReads = 0;
    bool refuse = false;
    bool ReadScratch(int item) override {
        calls.push_back("read " + std::to_string(item));
        if (failReads > 0) {
            --failReads;
            return false;
        }
        return true;
    }
    void AdoptScratch() override { calls.push_back("adopt"); }
    void RecordToControls() override { calls.push_back("show"); }
    bool ControlsToRecord() override {
        calls.push_back("take");
        return !refuse;
    }
    bool WriteRecord(int item) override {
        calls.push_back("write " + std::to_string(item));
        return true;
    }
    void Report(int d, int r) override { calls.push_back("report " + std::to_string(d) + std::to_string(r)); }
};

using Calls = std::vector<std::string>;

TEST(PageFlow, RefreshThenSetWrites) {
    FakePage p;
    PageFlow f;
    f.Refresh(p, 0);
    f.Save(p, 0);
    EXPECT_EQ(p.calls, (Calls{"read 0", "adopt", "show", "report 11", "take", "write 0", "report 01"}));
}

TEST(PageFlow, FailedFirstReadThenSetSendsNothing) {
    FakePage p;
    PageFlow f;
    p.failReads = 2;
    f.Refresh(p, 0);
    f.Save(p, 0);
    EXPECT_EQ(p.calls, (Calls{"read 0", "report 12", "read 0", "report 02"}));
}

TEST(PageFlow, SetAfterAFailedFirstReadShowsWhatItReadsAndSendsNothing) {
    FakePage p;
    PageFlow f;
    p.failReads = 1;
    f.Refresh(p, 0);
    p.calls.clear();
    f.Save(p, 0);
    EXPECT_EQ(p.calls, (Calls{"read 0", "adopt", "show", "report 11"}));
    p.calls.clear();
    f.Save(p, 0);  // now the controls hold the device's values
    EXPECT_EQ(p.calls, (Calls{"take", "write 0", "report 01"}));
}

TEST(PageFlow, FailedRefreshOfALoadedPageReadsAgainAndWritesTheEdits) {
    FakePage p;
    PageFlow f;
    f.Refresh(p, 0);
    p.failReads = 1;
    f.Refresh(p, 0);
    p.calls.clear();
    f.Save(p, 0);
    EXPECT_EQ(p.calls, (Calls{"read 0", "adopt", "take", "write 0", "report 01"}));
}

TEST(PageFlow, AnotherChannelsRecordIsNeverWritten) {
    FakePage p;
    PageFlow f;
    f.Refresh(p, 1);
    p.failReads = 1;
    f.Refresh(p, 2);  // the controls still show channel 1
    EXPECT_FALSE(f.RecordHolds(1));
    EXPECT_EQ(f.ShownItem(), 1);
    p.calls.clear();
    f.Save(p, 2);
    EXPECT_EQ(p.calls, (Calls{"read 2", "adopt", "show", "report 11"}));
    EXPECT_EQ(f.ShownItem(), 2);
}

TEST(PageFlow, RecordEditsAreNotWrittenOverAFreshRead) {
    FakePage p;
    PageFlow f(true);
    f.Refresh(p, 0);
    p.failReads = 1;
    f.Refresh(p, 0);
    p.calls.clear();
    f.Save(p, 0);
    EXPECT_EQ(p.calls, (Calls{"read 0", "adopt", "show", "report 11"}));
}

TEST(PageFlow, RefusedInputWritesNothing) {
    FakePage p;
    PageFlow f;
    f.Refresh(p, 0);
    p.refuse = true;
    p.calls.clear();
    f.Save(p, 0);
    EXPECT_EQ(p.calls, (Calls{"take", "report 02"}));
}

}  // namespace
