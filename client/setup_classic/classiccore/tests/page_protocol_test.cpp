// The status line and the loaded rule of the setup pages.
#include "vistrel/devcfg/page_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vistrel::devcfg;

namespace {

std::wstring Lang(int i) { return L"<" + std::to_wstring(i) + L">"; }

TEST(CfgStatusText, DirectionPageAndResult) {
    // Direction 7 and result 9 are unknown, so their words are empty, but the spaces around the
    // page name stay.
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
    const CfgStatusWords words{Lang(243), Lang(244), Lang(240), Lang(241), Lang(242)};
    for (const Case& c : cases) EXPECT_EQ(CfgStatusText(c.direction, c.result, L"Device", words), c.text);
}

// The area lies 3 inside the left and right edges, 8 below the top and 5 above the bottom: 10
// gives 13, 20 gives 28, 310 gives 307 and 220 gives 215.
TEST(CfgStatusText, PageAreaInsideTheGroupBox) {
    const PageRect a = PageArea({10, 20, 310, 220});
    EXPECT_EQ(a.left, 13);
    EXPECT_EQ(a.top, 28);
    EXPECT_EQ(a.right, 307);
    EXPECT_EQ(a.bottom, 215);
}

// A page over a device of one record per item: reads fail while failReads > 0.
struct FakePage {
    std::vector<std::string> calls;
    int failReads = 0;
    bool refuse = false;
    virtual ~FakePage() = default;
    virtual bool ReadScratch(int item) {
        // The call is logged before the failure is decided, so failed reads show up in the
        // sequence as well.
        calls.push_back("read " + std::to_string(item));
        if (failReads > 0) {
            --failReads;
            return false;
        }
        return true;
    }
    virtual void AdoptScratch() { calls.push_back("adopt"); }
    virtual void RecordToControls() { calls.push_back("show"); }
    // A refusal stands for input the page rejects; the step is still logged as taken.
    virtual bool ControlsToRecord() {
        calls.push_back("take");
        return !refuse;
    }
    virtual bool WriteRecord(int item) {
        calls.push_back("write " + std::to_string(item));
        return true;
    }
    // Direction and result are joined as two digits: 11 is a read that succeeded, 12 a failed
    // read, 01 a write that succeeded and 02 a failed write.
    virtual void Report(int d, int r) { calls.push_back("report " + std::to_string(d) + std::to_string(r)); }
    // Its steps for an item: reads go to a scratch buffer adopted on success.
    PageSteps Steps(int item) {
        // Adopting comes only after a successful read, so a failed one leaves the record as it
        // was. The empty fourth step means there is no test for changes. The steps capture the
        // page by pointer, so the page must outlive them.
        return {[this, item] {
                    if (!ReadScratch(item)) return false;
                    AdoptScratch();
                    return true;
                },
                [this] { RecordToControls(); },
                [this] { return ControlsToRecord(); },
                nullptr,
                [this, item] { return WriteRecord(item) ? int(kCfgSuccess) : int(kCfgFailure); },
                [this](int d, int r) { Report(d, r); }};
    }
};

using Calls = std::vector<std::string>;

// After a good read the Save needs no second one: it takes the controls and writes at once.
TEST(PageFlow, RefreshThenSetWrites) {
    FakePage p;
    PageFlow f;
    f.Refresh(p.Steps(0), 0);
    f.Save(p.Steps(0), 0);
    EXPECT_EQ(p.calls, (Calls{"read 0", "adopt", "show", "report 11", "take", "write 0", "report 01"}));
}

TEST(PageFlow, FailedFirstReadThenSetSendsNothing) {
    FakePage p;
    PageFlow f;
    // Two failures cover both the Refresh and the read the Save makes for itself. The Save then
    // reports a failed write and never takes the controls, which hold no device values.
    p.failReads = 2;
    f.Refresh(p.Steps(0), 0);
    f.Save(p.Steps(0), 0);
    EXPECT_EQ(p.calls, (Calls{"read 0", "report 12", "read 0", "report 02"}));
}

TEST(PageFlow, SetAfterAFailedFirstReadShowsWhatItReadsAndSendsNothing) {
    FakePage p;
    PageFlow f;
    p.failReads = 1;
    f.Refresh(p.Steps(0), 0);
    p.calls.clear();
    f.Save(p.Steps(0), 0);
    // The Save's own read succeeds, but the controls had never shown this item, so taking them
    // would send values the user never saw. It shows the record and reports a read instead.
    EXPECT_EQ(p.calls, (Calls{"read 0", "adopt", "show", "report 11"}));
    p.calls.clear();
    f.Save(p.Steps(0), 0);  // now the controls hold the device's values
    EXPECT_EQ(p.calls, (Calls{"take", "write 0", "report 01"}));
}

TEST(PageFlow, FailedRefreshOfALoadedPageReadsAgainAndWritesTheEdits) {
    FakePage p;
    PageFlow f;
    f.Refresh(p.Steps(0), 0);
    p.failReads = 1;
    f.Refresh(p.Steps(0), 0);
    p.calls.clear();
    f.Save(p.Steps(0), 0);
    // The controls still hold the user's edits of this item. The fresh read fills the record but
    // is not shown, since showing it would wipe the edits before they are taken.
    EXPECT_EQ(p.calls, (Calls{"read 0", "adopt", "take", "write 0", "report 01"}));
}

TEST(PageFlow, AnotherChannelsRecordIsNeverWritten) {
    FakePage p;
    PageFlow f;
    f.Refresh(p.Steps(1), 1);
    p.failReads = 1;
    f.Refresh(p.Steps(2), 2);  // the controls still show channel 1
    // The failed read for channel 2 also ends the hold on channel 1's record, while the controls
    // go on showing channel 1.
    EXPECT_FALSE(f.RecordHolds(1));
    EXPECT_EQ(f.ShownItem(), 1);
    p.calls.clear();
    f.Save(p.Steps(2), 2);
    // Shown item 1 is not the item being saved, so nothing is taken or written; channel 2 is shown
    // first.
    EXPECT_EQ(p.calls, (Calls{"read 2", "adopt", "show", "report 11"}));
    EXPECT_EQ(f.ShownItem(), 2);
}

TEST(PageFlow, RecordEditsAreNotWrittenOverAFreshRead) {
    FakePage p;
    // The flag says that edits live in the record itself. The fresh read has then overwritten
    // them, so the Save shows the record instead of writing it.
    PageFlow f(true);
    f.Refresh(p.Steps(0), 0);
    p.failReads = 1;
    f.Refresh(p.Steps(0), 0);
    p.calls.clear();
    f.Save(p.Steps(0), 0);
    EXPECT_EQ(p.calls, (Calls{"read 0", "adopt", "show", "report 11"}));
}

TEST(PageFlow, RefusedInputWritesNothing) {
    FakePage p;
    PageFlow f;
    f.Refresh(p.Steps(0), 0);
    p.refuse = true;
    p.calls.clear();
    f.Save(p.Steps(0), 0);
    // The refusal stops the flow before the write and is reported as a failed write.
    EXPECT_EQ(p.calls, (Calls{"take", "report 02"}));
}

// A page whose steps look at the flow, as the classic pages' enable rules do.
struct WatchingPage : FakePage {
    const PageFlow* flow = nullptr;
    int item = 0;
    // Logs, at the moment of the step, whether the record holds the page's item and which item the
    // controls show. flow and item must be set before any step runs, because the pointer is used
    // without a check.
    void Note(const char* step) {
        calls.push_back(std::string(step) + (flow->RecordHolds(item) ? " holds" : " empty") + " shown " +
                        std::to_string(flow->ShownItem()));
    }
    void RecordToControls() override { Note("show"); }
    bool ControlsToRecord() override {
        Note("take");
        return true;
    }
    void Report(int d, int r) override {
        Note("report");
        // The base class adds its own entry, so each report leaves two lines: the flow's state,
        // then the digits.
        FakePage::Report(d, r);
    }
};

TEST(PageFlow, StepsSeeTheItemsTheFlowHasReached) {
    WatchingPage p;
    PageFlow f;
    p.flow = &f;
    p.item = 3;
    f.Save(p.Steps(3), 3);  // read first: shown, nothing written
    f.Save(p.Steps(3), 3);
    p.failReads = 1;
    f.Refresh(p.Steps(3), 3);
    // The show step already sees item 3 as held and shown, so enable rules can rely on the flow
    // there. After the failed Refresh the record is empty, yet the shown item is still 3.
    EXPECT_EQ(p.calls, (Calls{"read 3", "adopt", "show holds shown 3", "report holds shown 3", "report 11",
                              "take holds shown 3", "write 3", "report holds shown 3", "report 01", "read 3",
                              "report empty shown 3", "report 12"}));
}

// The flow's rules: what a refusal reports, and a Set that finds nothing changed.
TEST(PageFlowRules, RefusalAndUnchangedReports) {
    // The rules choose the direction and result a refusal is reported with; with the defaults it
    // is a failed write.
    struct Case {
        const char* name;
        FlowRules rules;
        bool take, changed, haveChanged;
        std::vector<std::pair<int, int>> reports;
        bool wrote;
    } cases[] = {
        {"refused, classic", {}, false, true, false, {{kCfgWrite, kCfgFailure}}, false},
        {"refused, checked", {false, kCfgCheck, kCfgRefused}, false, true, true, {{kCfgCheck, kCfgRefused}}, false},
        {"no changed step writes", {}, true, false, false, {{kCfgWrite, kCfgSuccess}}, true},
        {"unchanged sends nothing", {}, true, false, true, {{kCfgWrite, kCfgUnchanged}}, false},
        {"changed writes", {}, true, true, true, {{kCfgWrite, kCfgSuccess}}, true},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<int, int>> reports;
        bool wrote = false;
        PageSteps steps{[] { return true; },
                        [] {},
                        [&] { return c.take; },
                        nullptr,
                        [&] {
                            wrote = true;
                            return int(kCfgSuccess);
                        },
                        [&](int d, int r) { reports.push_back({d, r}); }};
        // Without this step the flow writes even when nothing changed. With it, an unchanged page
        // reports kCfgUnchanged and skips the write.
        if (c.haveChanged) steps.changed = [&] { return c.changed; };
        // Loaded and shown are both true, so no read comes first and only the take, change and
        // write steps decide.
        PageState state{true, true};
        RunSave(state, steps, c.rules);
        EXPECT_EQ(reports, c.reports) << c.name;
        EXPECT_EQ(wrote, c.wrote) << c.name;
    }
}

// Edits kept in the record are dropped by a read made before a write: the read
// is shown and nothing is sent, even when the controls showed the item.
TEST(PageFlowRules, AReadBeforeAWriteOverEditsInTheRecordSendsNothing) {
    for (bool editsInRecord : {false, true}) {
        std::vector<std::string> calls;
        // push_back returns nothing, so the comma passes on the value the step has to return.
        PageSteps steps{[&] { return calls.push_back("read"), true; },
                        [&] { calls.push_back("show"); },
                        [&] { return calls.push_back("take"), true; },
                        nullptr,
                        [&] { return calls.push_back("write"), int(kCfgSuccess); },
                        [](int, int) {}};
        // The record is not loaded but the controls show the item, which forces a read before the
        // write.
        PageState state{false, true};
        FlowRules rules;
        rules.editsInRecord = editsInRecord;
        RunSave(state, steps, rules);
        // Edits in the controls survive the read and are written; edits in the record are gone, so
        // the new values are shown.
        EXPECT_EQ(calls, editsInRecord ? (Calls{"read", "show"}) : (Calls{"read", "take", "write"})) << editsInRecord;
        EXPECT_TRUE(state.loaded && state.shown);
    }
}

// What a page may add to the flow: a check before anything is read, a record the
// page edits itself (never read by a Save), a fresh read before every Save.
TEST(PageFlowRules, CheckAndReadRules) {
    // The check runs before any read or take, so a refused one leaves a single call. With the
    // fourth rule false an unloaded record is not read, and the Save fails right after the check.
    // With the fifth true even a loaded record is read again, and a failed read stops before the
    // take.
    struct Case {
        const char* name;
        FlowRules rules;
        bool checkOk, readOk;
        PageState state;
        Calls calls;
        std::vector<std::pair<int, int>> reports;
    } cases[] = {
        {"refused check",
         {false, kCfgCheck, kCfgRefused},
         false,
         true,
         {true, true},
         {"check"},
         {{kCfgCheck, kCfgRefused}}},
        {"passed check", {}, true, true, {true, true}, {"check", "take", "write"}, {{kCfgWrite, kCfgSuccess}}},
        {"no read first",
         {false, kCfgWrite, kCfgFailure, false},
         true,
         true,
         {false, true},
         {"check"},
         {{kCfgWrite, kCfgFailure}}},
        {"no read first, loaded",
         {false, kCfgWrite, kCfgFailure, false},
         true,
         true,
         {true, true},
         {"check", "take", "write"},
         {{kCfgWrite, kCfgSuccess}}},
        {"read every save",
         {false, kCfgWrite, kCfgFailure, true, true},
         true,
         true,
         {true, true},
         {"check", "read", "take", "write"},
         {{kCfgWrite, kCfgSuccess}}},
        {"read every save fails",
         {false, kCfgWrite, kCfgFailure, true, true},
         true,
         false,
         {true, true},
         {"check", "read"},
         {{kCfgWrite, kCfgFailure}}},
    };
    for (const Case& c : cases) {
        Calls calls;
        std::vector<std::pair<int, int>> reports;
        PageSteps steps{[&] { return calls.push_back("read"), c.readOk; },
                        [&] { calls.push_back("show"); },
                        [&] { return calls.push_back("take"), true; },
                        nullptr,
                        [&] { return calls.push_back("write"), int(kCfgSuccess); },
                        [&](int d, int r) {
                            reports.push_back({d, r});
                        },
                        [&] { return calls.push_back("check"), c.checkOk; }};
        // RunSave changes the state it is given, so each case works on a copy.
        PageState state = c.state;
        RunSave(state, steps, c.rules);
        EXPECT_EQ(calls, c.calls) << c.name;
        EXPECT_EQ(reports, c.reports) << c.name;
    }
}

// A page without a record (no read step): Refresh shows and hides the buttons,
// Save does nothing.
TEST(PageFlowRules, APageWithoutARecordOnlyShows) {
    Calls calls;
    std::vector<std::pair<int, int>> reports;
    // The read step is empty, which marks a page without a record; the empty take and write steps
    // must never be called.
    PageSteps steps{nullptr, [&] { calls.push_back("show"); },
                    nullptr, nullptr,
                    nullptr, [&](int d, int r) { reports.push_back({d, r}); }};
    PageState state;
    RunRefresh(state, steps);
    RunSave(state, steps, FlowRules{});
    // One show and one report come from the Refresh alone; the Save adds neither.
    EXPECT_EQ(calls, Calls{"show"});
    EXPECT_EQ(reports, (std::vector<std::pair<int, int>>{{kCfgRead, kCfgNoButtons}}));
    // Nothing was read, so the page never counts as loaded.
    EXPECT_FALSE(state.loaded);
}

}  // namespace
