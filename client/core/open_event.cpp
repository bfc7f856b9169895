/*
 * Lets one holder at a time claim a slot through a manual-reset event made on first use: reset
 * means held, signalled means free, and a slot without an event counts as free.
 */
#include "open_event.h"

namespace {

// Swapping null for null changes nothing, so this is an atomic read.
HANDLE Current(HANDLE* event) { return InterlockedCompareExchangePointer(event, nullptr, nullptr); }

}  // namespace

bool TakeOpenEvent(HANDLE* event) {
    HANDLE e = Current(event);
    if (!e) {
        // Made reset: this take holds it.
        HANDLE made = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        // Without an event the take is still granted, and the slot stays empty.
        if (!made) return true;
        e = InterlockedCompareExchangePointer(event, made, nullptr);
        if (!e) return true;
        ::CloseHandle(made);  // another made it first
    }
    // The zero timeout only polls: an event that is not signalled is held, and the take is refused
    // at once.
    if (::WaitForSingleObject(e, 0) != WAIT_OBJECT_0) return false;
    ::ResetEvent(e);
    return true;
}

void GiveOpenEvent(HANDLE* event) {
    if (HANDLE e = Current(event)) ::SetEvent(e);
}

bool OpenEventHeld(HANDLE* event) {
    HANDLE e = Current(event);
    return e && ::WaitForSingleObject(e, 0) != WAIT_OBJECT_0;
}
