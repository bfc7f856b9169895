// Status text and the loaded rule of the setup pages.
#include "vistrel/devcfg/page_protocol.h"

namespace vistrel::devcfg {

// Joins direction word, page and result word with spaces. An unknown direction or result adds no
// word, but its space stays.
std::wstring CfgStatusText(int direction, int result, std::wstring_view page, const CfgStatusWords& words) {
    std::wstring text;
    if (direction == kCfgRead)
        text = words.reading;
    else if (direction == kCfgWrite)
        text = words.saving;
    text += L' ';
    text += page;
    text += L' ';
    switch (result) {
    case kCfgSuccess: text += words.succeeded; break;
    case kCfgFailure: text += words.failed; break;
    case kCfgInProgress: text += words.inProgress; break;
    default: break;
    }
    return text;
}

void RunRefresh(PageState& state, const PageSteps& steps) {
    // A page without a read step has no record: it is only shown, if it can be, and loaded stays
    // as it was. Once read is set, show must be set too, as it is called unchecked below.
    if (!steps.read) {
        if (steps.show) steps.show();
        steps.report(kCfgRead, kCfgNoButtons);
        return;
    }
    if (!steps.read()) {
        // Only loaded is cleared. The controls still show the item, so shown keeps its value.
        state.loaded = false;
        steps.report(kCfgRead, kCfgFailure);
        return;
    }
    // Set before show, because the steps made by Watched pass the state on to the PageFlow just
    // before the page's own code runs.
    state.loaded = state.shown = true;
    steps.show();
    steps.report(kCfgRead, kCfgSuccess);
}

void RunSave(PageState& state, const PageSteps& steps, const FlowRules& rules) {
    if (!steps.read) return;  // nothing to write
    // Checks the input before any read, so a refused save doesn't reach the device.
    if (steps.check && !steps.check()) {
        steps.report(rules.refusedDirection, rules.refusedResult);
        return;
    }
    // Forgetting the record forces the read below, and the edits are then laid over what the
    // device holds now.
    if (rules.readEverySave) state.loaded = false;
    if (!state.loaded) {
        if (!rules.readFirst || !steps.read()) {
            steps.report(kCfgWrite, kCfgFailure);
            return;
        }
        state.loaded = true;
        // Passing this test means the controls already show this item and hold the edits
        // themselves, so take can put them into the freshly read record.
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
    // Runs after take, since only then does the record contain the edits to compare. Without a
    // changed step the record is written regardless.
    if (steps.changed && !steps.changed()) {
        steps.report(kCfgWrite, kCfgUnchanged);
        return;
    }
    steps.report(kCfgWrite, steps.write());
}

PageState PageFlow::StateFor(int item) const { return {RecordHolds(item), shown_ == item}; }

// A failed read clears record_ only when it named this item, so another item's record stays valid.
// shown_ is replaced but never cleared here.
void PageFlow::Keep(int item, const PageState& state) {
    if (state.loaded)
        record_ = item;
    else if (record_ == item)
        record_ = kNoItem;
    if (state.shown) shown_ = item;
}

// The returned steps refer to steps, state and kept, so all three must outlive them, and state
// must be the very object given to RunRefresh or RunSave. The check and read steps are passed
// through unwrapped.
PageSteps PageFlow::Watched(const PageSteps& steps, int item, const PageState& state, PageState& kept) {
    // The page may ask RecordHolds or ShownItem in any step after the read: a
    // change of the state reaches the items before the next step.
    auto keep = [this, item, &state, &kept] {
        // Without a change nothing is stored, so a step can't claim the item merely by running.
        if (state.loaded == kept.loaded && state.shown == kept.shown) return;
        Keep(item, state);
        kept = state;
    };
    PageSteps watched = steps;
    if (steps.show)
        watched.show = [&steps, keep] {
            keep();
            steps.show();
        };
    if (steps.take)
        watched.take = [&steps, keep] {
            keep();
            return steps.take();
        };
    if (steps.changed)
        watched.changed = [&steps, keep] {
            keep();
            return steps.changed();
        };
    if (steps.write)
        watched.write = [&steps, keep] {
            keep();
            return steps.write();
        };
    watched.report = [&steps, keep](int direction, int result) {
        keep();
        steps.report(direction, result);
    };
    return watched;
}

void PageFlow::ReadItem(const PageSteps& steps, int item) {
    PageState state = StateFor(item), kept = state;
    RunRefresh(state, Watched(steps, item, state, kept));
}

void PageFlow::Refresh(const PageSteps& steps, int item) {
    PageState state = StateFor(item), kept = state;
    PageSteps watched = Watched(steps, item, state, kept);
    // Keep would leave record_ alone if it named another item: with record_ at 2, a failed read of
    // item 3 would still leave 2 as held. Refresh therefore drops it here, which ReadItem does
    // not.
    if (steps.read)
        watched.read = [this, &steps] {
            if (steps.read()) return true;
            record_ = kNoItem;  // the record may still hold an older read; it is not the device's now
            return false;
        };
    RunRefresh(state, watched);
}

void PageFlow::Save(const PageSteps& steps, int item) {
    PageState state = StateFor(item), kept = state;
    RunSave(state, Watched(steps, item, state, kept), rules_);
}

}  // namespace vistrel::devcfg
