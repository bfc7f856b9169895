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

void RunRefresh(PageState& state, const PageSteps& steps) {
    if (!steps.read) {
        if (steps.show) steps.show();
        steps.report(kCfgRead, kCfgNoButtons);
        return;
    }
    if (!steps.read()) {
        state.loaded = false;
        steps.report(kCfgRead, kCfgFailure);
        return;
    }
    state.loaded = state.shown = true;
    steps.show();
    steps.report(kCfgRead, kCfgSuccess);
}

void RunSave(PageState& state, const PageSteps& steps, const FlowRules& rules) {
    if (!steps.read) return;  // nothing to write
    if (steps.check && !steps.check()) {
        steps.report(rules.refusedDirection, rules.refusedResult);
        return;
    }
    if (rules.readEverySave) state.loaded = false;
    if (!state.loaded) {
        if (!rules.readFirst || !steps.read()) {
            steps.report(kCfgWrite, kCfgFailure);
            return;
        }
        state.loaded = true;
        if (rules.editsInRecord || !state.shown) {
            // Controls filled from nothing, from another item, or over edits the
            // read replaced never go to the device.
            state.shown = true;
            steps.show();
            steps.report(kCfgRead, kCfgSuccess);
            return;
        }
    }
    if (!steps.take()) {
        steps.report(rules.refusedDirection, rules.refusedResult);
        return;
    }
    if (steps.changed && !steps.changed()) {
        steps.report(kCfgWrite, kCfgUnchanged);
        return;
    }
    steps.report(kCfgWrite, steps.write());
}

PageState PageFlow::StateFor(int item) const { return {RecordHolds(item), shown_ == item}; }

void PageFlow::Keep(int item, const PageState& state) {
    if (state.loaded)
        record_ = item;
    else if (record_ == item)
        record_ = kNoItem;
    if (state.shown) shown_ = item;
}

PageSteps PageFlow::StepsFor(PageIo& io, int item, const PageState& state, PageState& kept) {
    // The page may ask RecordHolds or ShownItem in any step after the read: a
    // change of the state reaches the items before the next step.
    auto keep = [this, item, &state, &kept] {
        if (state.loaded == kept.loaded && state.shown == kept.shown) return;
        Keep(item, state);
        kept = state;
    };
    return {[&io, item] {
                if (!io.ReadScratch(item)) return false;
                io.AdoptScratch();
                return true;
            },
            [&io, keep] {
                keep();
                io.RecordToControls();
            },
            [&io, keep] {
                keep();
                return io.ControlsToRecord();
            },
            nullptr,
            [&io, item, keep] {
                keep();
                return io.WriteRecord(item) ? int(kCfgSuccess) : int(kCfgFailure);
            },
            [&io, keep](int direction, int result) {
                keep();
                io.Report(direction, result);
            }};
}

void PageFlow::Loaded(PageIo& io, int item, bool ok) {
    PageState state = StateFor(item), kept = state;
    PageSteps steps = StepsFor(io, item, state, kept);
    steps.read = [&io, ok] {
        if (ok) io.AdoptScratch();
        return ok;
    };
    RunRefresh(state, steps);
}

void PageFlow::Refresh(PageIo& io, int item) {
    const bool ok = io.ReadScratch(item);
    if (!ok) record_ = kNoItem;  // the record may still hold an older read; it is not the device's now
    Loaded(io, item, ok);
}

void PageFlow::Save(PageIo& io, int item) {
    PageState state = StateFor(item), kept = state;
    RunSave(state, StepsFor(io, item, state, kept), FlowRules{editsInRecord_});
}

}  // namespace vistrel::devcfg
