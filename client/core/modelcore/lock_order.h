// Order checker of the client's global locks. Each lock reports to it before it
// blocks and after it is released; a thread that takes a lock which must come
// before one it already holds (or an area lock together with another list lock)
// is reported to the violation handler. On by default in debug builds.
#pragma once
#include <cstddef>

namespace vistrel::lockorder {

enum class LockId : int {
    Area,
    Server,
    Channel,
    GroupChn,
    Layout,
    Exit,
    Sound,
    Alarm,
    MapPins,
    AlarmLogout,
    SoundThread,
    SdkCallback,
};
constexpr int kLockCount = 12;

// The lock's global name ("g_csServer").
const char* LockName(LockId id);
// True when first must be taken before second whenever both are held.
bool MustPrecede(LockId first, LockId second);
// True when the two locks may never be held together.
bool Exclusive(LockId a, LockId b);

// Called before a lock blocks, and after it has been released.
void OnAcquire(LockId id);
void OnRelease(LockId id);

// How many times the calling thread holds the lock (re-entrant locks count twice).
int HeldCount(LockId id);

using ViolationHandler = void (*)(const char* message);
// nullptr restores the default, which prints the message and aborts.
void SetViolationHandler(ViolationHandler handler);
void SetChecking(bool on);
bool Checking();

}  // namespace vistrel::lockorder
