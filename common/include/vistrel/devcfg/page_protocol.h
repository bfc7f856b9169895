// The page protocol of the device setup frames (classic and newer): request
// directions and results, the status line's text, the page area inside the
// frame's group box, and PageFlow, the rule by which a page reads and writes
// its record. The window messages (WM_CFG_*) are in client/core/client_messages.h.
//
// Portable and stateless but for PageFlow, which one page owns and drives on
// its (user-interface) thread.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace vistrel::devcfg {

// CfgDirection: what a request does.
enum CfgDirection : int { kCfgWrite = 0, kCfgRead = 1 };
// CfgResult: how it ended.
enum CfgResult : int { kCfgInProgress = 0, kCfgSuccess = 1, kCfgFailure = 2 };

// Language strings of the status line.
enum : int {
    kLangCfgSucceeded = 240,
    kLangCfgFailed = 241,
    kLangCfgInProgress = 242,
    kLangCfgReading = 243,
    kLangCfgSaving = 244,
};

// The status line: direction word (243 read, 244 write, empty otherwise), a
// blank, the page's name, a blank, and the result word (240, 241, 242; nothing
// for another value). lang gives the language string of an index.
std::wstring CfgStatusText(int direction, int result, std::wstring_view page,
                           const std::function<std::wstring(int)>& lang);

struct PageRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};
// Where the pages lie: the frame's group box (client coordinates) less its
// border and caption.
constexpr PageRect PageArea(PageRect box) { return {box.left + 3, box.top + 8, box.right - 3, box.bottom - 5}; }

// What a page gives PageFlow. Items: 0 for a device-wide record, else the page's
// own item numbering (the channel).
class PageIo {
public:
    virtual ~PageIo() = default;
    // Reads the item into a scratch buffer; true when the device filled it.
    virtual bool ReadScratch(int item) = 0;
    // The scratch buffer becomes the page's record.
    virtual void AdoptScratch() = 0;
    virtual void RecordToControls() = 0;
    // Controls into the record; false when the page refused the input (it has
    // told the user already).
    virtual bool ControlsToRecord() = 0;
    virtual bool WriteRecord(int item) = 0;
    virtual void Report(int direction, int result) = 0;
};

// The loaded rule: a page replaces its record only by a successful read, and
// writes only a record read for the item its controls show. Set on a page
// whose record does not hold the item reads it first: a failed read reports a
// write failure and sends nothing; after a good read the page writes only when
// its controls already showed that item (and its edits live in the controls),
// else it shows what it read, reports the read and sends nothing.
class PageFlow {
public:
    static constexpr int kNoItem = -1;
    // editsInRecord: the page's edits live in the record (a user list), so a
    // re-read would drop them and is never followed by a write.
    explicit PageFlow(bool editsInRecord = false) : editsInRecord_(editsInRecord) {}

    void Refresh(PageIo& io, int item);
    void Save(PageIo& io, int item);
    // A read of the item made by the page itself (a channel change): adopt and
    // show it, or forget the record on failure; the read is reported.
    void Loaded(PageIo& io, int item, bool ok);

    bool RecordHolds(int item) const { return item != kNoItem && record_ == item; }
    int ShownItem() const { return shown_; }

private:
    int record_ = kNoItem;
    int shown_ = kNoItem;
    bool editsInRecord_;
};

}  // namespace vistrel::devcfg
