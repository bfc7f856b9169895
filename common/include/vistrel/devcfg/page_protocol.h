// The page protocol of the device setup frames (classic and newer): request
// directions and results, the status line's text, the page area inside the
// frame's group box, and the one read/check/write flow every setup page runs:
// PageSteps (the page's named steps), PageState (what the page holds),
// FlowRules (what a frame's or a page's flow does its own way), RunRefresh and
// RunSave. PageFlow runs the same steps for pages that number their items. The
// window messages (WM_CFG_*) are in client/core/client_messages.h.
//
// Portable and stateless but for PageState and PageFlow, which one page owns
// and drives on its (user-interface) thread.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace vistrel::devcfg {

// CfgDirection: what a request does (check: the page looked at typed values).
enum CfgDirection : int { kCfgWrite = 0, kCfgRead = 1, kCfgCheck = 2 };
// CfgResult: how it ended. The newer frames also show unchanged (nothing
// sent), refused (typed values) and no-buttons (a page without a record); the
// V2 frame also partly saved.
enum CfgResult : int {
    kCfgInProgress = 0,
    kCfgSuccess = 1,
    kCfgFailure = 2,
    kCfgUnchanged = 3,
    kCfgPartlySaved = 4,
    kCfgRefused = 5,
    kCfgNoButtons = 6,
};

// The words of the status line, in the user's language (the client gives them:
// its language file's reading, saving, succeeded, failed and in-progress texts).
struct CfgStatusWords {
    std::wstring reading, saving, succeeded, failed, inProgress;
};

// The status line: direction word (reading, saving, empty otherwise), a blank,
// the page's name, a blank, and the result word (succeeded, failed, in
// progress; nothing for another value).
std::wstring CfgStatusText(int direction, int result, std::wstring_view page, const CfgStatusWords& words);

struct PageRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};
// Where the pages lie: the frame's group box (client coordinates) less its
// border and caption.
constexpr PageRect PageArea(PageRect box) { return {box.left + 3, box.top + 8, box.right - 3, box.bottom - 5}; }

// ---- The read/check/write flow

// A page's named steps, in the order the flow may call them; check runs first
// but comes last, so that the pages without one leave it out.
struct PageSteps {
    // Read: the device's record of the shown item; true when the device filled
    // it, and only then does it become the page's record (a failed read leaves
    // the controls as they are). Empty: the page has no record (a tool page);
    // Refresh only shows and reports (read, no-buttons), Save does nothing.
    std::function<bool()> read;
    // Show: the controls from the record.
    std::function<void()> show;
    // Take (the check): the record from the controls; false when the page
    // refused the typed values.
    std::function<bool()> take;
    // Changed: the record differs from what the device holds. Empty: always.
    std::function<bool()> changed;
    // Write: the record to the device; kCfgSuccess or kCfgFailure.
    std::function<int()> write;
    // Report: a direction and result for the status line.
    std::function<void(int direction, int result)> report;
    // Check: the typed values before a Save reads or takes anything; false when
    // the page refuses them (nothing is read or sent). Empty: no such check.
    std::function<bool()> check = nullptr;
};

// What a page knows about the record of the item its controls show.
struct PageState {
    bool loaded = false;  // the last read of the item succeeded
    bool shown = false;   // the controls hold the item's record

    // The page now edits another item: nothing of it has been read or shown.
    void ItemChanged() { loaded = shown = false; }
};

// What a frame's (or a page's) flow does its own way.
struct FlowRules {
    // The page's edits live in the record (a user list), so a read made before
    // a write drops them: the read is shown and nothing is written.
    bool editsInRecord = false;
    // The report of typed values the page refused.
    int refusedDirection = kCfgWrite;
    int refusedResult = kCfgFailure;
    // A Save of a record not loaded reads it first; when false it reads nothing
    // and reports (write, failure) (the page edits the record itself).
    bool readFirst = true;
    // Every Save reads the record again first, so that it compares with what
    // the device holds now.
    bool readEverySave = false;
};

// Refresh: read; success shows the record and reports (read, success), failure
// reports (read, failure) and the controls keep what they showed.
void RunRefresh(PageState& state, const PageSteps& steps);
// Save: a refused check reports the rules' refusal and does nothing else. A
// page whose record is not loaded (or, by the rules, any page) reads first; a
// failed read reports (write, failure) and sends nothing; controls that never
// held the item's record (or edits kept in the record) are filled from the
// read, reported as (read, success), and nothing is sent. Then refused values
// report the rules' refusal, an unchanged record (write, unchanged), else the
// write's result.
void RunSave(PageState& state, const PageSteps& steps, const FlowRules& rules);

// The same flow for a page that numbers its items (0 for a device-wide record,
// else the page's own numbering, the channel): the record and the controls are
// each known by the item they hold, so that no item's controls are written to
// another. The page's read fills its record only on success (it reads into a
// scratch buffer). A failed Refresh forgets the record whatever item it held;
// refused values report a write failure.
class PageFlow {
public:
    static constexpr int kNoItem = -1;
    // editsInRecord: the page's edits live in the record (a user list), so a
    // re-read would drop them and is never followed by a write.
    explicit PageFlow(bool editsInRecord = false) : rules_{editsInRecord} {}

    void Refresh(const PageSteps& steps, int item);
    void Save(const PageSteps& steps, int item);
    // The page turned to the item (a channel change): read and show it, or on
    // failure forget the record if it held that item; the read is reported.
    void ReadItem(const PageSteps& steps, int item);

    bool RecordHolds(int item) const { return item != kNoItem && record_ == item; }
    int ShownItem() const { return shown_; }

private:
    PageState StateFor(int item) const;
    void Keep(int item, const PageState& state);
    PageSteps Watched(const PageSteps& steps, int item, const PageState& state, PageState& kept);

    int record_ = kNoItem;
    int shown_ = kNoItem;
    FlowRules rules_;
};

}  // namespace vistrel::devcfg
