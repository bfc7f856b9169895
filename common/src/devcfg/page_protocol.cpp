// Status text and the loaded rule of the setup pages.
#include "vistrel/devcfg/page_protocol.h"

namespace vistrel::devcfg {

std::wstring CfgStatusText(int direction, int result, std::wstring_view page,
                           const std::function<std::wstring(int)>& lang) {
    std::wstring text;
    if (direction == kCfgRead)
        text = lang(kLangCfgReading);
    else if (direction == kCfgWrite)
        text = lang(kLangCfgSaving);
    text += L' ';
    text += page;
    text += L' ';
    switch (result) {
    case kCfgSuccess: text += lang(kLangCfgSucceeded); break;
    case kCfgFailure: text += lang(kLangCfgFailed); break;
    case kCfgInProgress: text += lang(kLangCfgInProgress); break;
    default: break;
    }
    return text;
}

void PageFlow::Loaded(PageIo& io, int item, bool ok) {
    if (!ok) {
        if (record_ == item) record_ = kNoItem;
        io.Report(kCfgRead, kCfgFailure);
        return;
    }
    io.AdoptScratch();
    record_ = shown_ = item;
    io.RecordToControls();
    io.Report(kCfgRead, kCfgSuccess);
}

void PageFlow::Refresh(PageIo& io, int item) {
    const bool ok = io.ReadScratch(item);
    if (!ok) record_ = kNoItem;  // the record may still hold an older read; it is not the device's now
    Loaded(io, item, ok);
}

void PageFlow::Save(PageIo& io, int item) {
    if (!RecordHolds(item)) {
        if (!io.ReadScratch(item)) {
            io.Report(kCfgWrite, kCfgFailure);
            return;
        }
        io.AdoptScratch();
        record_ = item;
        if (editsInRecord_ || shown_ != item) {
            shown_ = item;
            io.RecordToControls();
            io.Report(kCfgRead, kCfgSuccess);
            return;
        }
    }
    if (!io.ControlsToRecord()) {
        io.Report(kCfgWrite, kCfgFailure);
        return;
    }
    io.Report(kCfgWrite, io.WriteRecord(item) ? kCfgSuccess : kCfgFailure);
}

}  // namespace vistrel::devcfg
