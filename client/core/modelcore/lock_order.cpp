/*
 * Checks lock order by comparing each lock a thread is about to take with those it already holds.
 * The held counts are per thread and need no synchronisation; the order table is fixed once built,
 * and the handler and the switch are atomics shared by all threads. OnAcquire and OnRelease must
 * be called in pairs, or the counts no longer tell what the thread holds.
 */
#include "lock_order.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vistrel::lockorder {
namespace {

constexpr int N = kLockCount;

struct OrderTable {
    // before[a][b] means that a must be taken before b.
    bool before[N][N] = {};
    OrderTable() {
        auto set = [this](LockId a, LockId b) { before[int(a)][int(b)] = true; };
        set(LockId::GroupChn, LockId::Server);
        set(LockId::GroupChn, LockId::Channel);
        set(LockId::Server, LockId::Channel);
        set(LockId::Alarm, LockId::Server);
        set(LockId::SdkCallback, LockId::AlarmLogout);
        set(LockId::AlarmLogout, LockId::Alarm);
        set(LockId::Alarm, LockId::MapPins);
        set(LockId::MapPins, LockId::Channel);
        set(LockId::SoundThread, LockId::Exit);
        set(LockId::SoundThread, LockId::Sound);
        // k, the lock in the middle, has to be the outermost loop for one sweep to cover chains of
        // any length. SdkCallback before AlarmLogout, Alarm, Server and Channel thus also puts
        // SdkCallback before Channel.
        for (int k = 0; k < N; ++k)  // transitive closure
            for (int i = 0; i < N; ++i)
                for (int j = 0; j < N; ++j)
                    if (before[i][k] && before[k][j]) before[i][j] = true;
    }
};

const OrderTable& Table() {
    // Built on first use, so a lock taken during static initialisation finds the table complete.
    static const OrderTable table;
    return table;
}

bool IsListLock(LockId id) {
    return id == LockId::Area || id == LockId::Server || id == LockId::Channel || id == LockId::GroupChn;
}

void DefaultHandler(const char* message) {
    std::fprintf(stderr, "lock order violated: %s\n", message);
    std::fflush(stderr);
    std::abort();
}

std::atomic<ViolationHandler> g_handler{nullptr};
#ifdef NDEBUG
std::atomic<bool> g_checking{false};
#else
std::atomic<bool> g_checking{true};
#endif

thread_local int t_held[N] = {};

// Indexed by LockId, so the order must be that of the enumerators.
const char* const kNames[N] = {"g_csArea",  "g_csServer", "g_csChannel", "g_csGroupChn",
                               "g_csLayout", "g_csExit",   "g_csSound",   "g_csAlarm",
                               "g_csMapPins", "g_csAlarmLogout", "g_csSoundThread", "g_csSdkCallback"};

bool Valid(LockId id) { return int(id) >= 0 && int(id) < N; }

}  // namespace

const char* LockName(LockId id) { return Valid(id) ? kNames[int(id)] : "?"; }

bool MustPrecede(LockId first, LockId second) {
    return Valid(first) && Valid(second) && Table().before[int(first)][int(second)];
}

bool Exclusive(LockId a, LockId b) {
    // Only pairs with Area are barred; the other list locks may be held together in the table's
    // order.
    return a != b && IsListLock(a) && IsListLock(b) && (a == LockId::Area || b == LockId::Area);
}

void OnAcquire(LockId id) {
    if (!Valid(id)) return;
    int& mine = t_held[int(id)];
    // A lock the thread already holds is not checked again, since taking it once more adds no new
    // order.
    if (mine == 0 && g_checking.load(std::memory_order_relaxed)) {
        for (int h = 0; h < N; ++h) {
            if (t_held[h] == 0) continue;
            const LockId held = LockId(h);
            const char* why = nullptr;
            // The test is whether the new lock should have come first. Taking Server while holding
            // Channel is reported because the table has Server before Channel; the reverse passes.
            if (MustPrecede(id, held)) why = " must be taken before ";
            else if (Exclusive(id, held)) why = " may not be taken together with ";
            if (!why) continue;
            std::string message = std::string("taking ") + LockName(id) + " while holding " + LockName(held) +
                                  " (" + LockName(id) + why + LockName(held) + ")";
            // Loaded once, so a concurrent SetViolationHandler cannot change it between the test
            // and the call.
            ViolationHandler handler = g_handler.load();
            (handler ? handler : DefaultHandler)(message.c_str());
            break;
        }
    }
    // Counts even with checking off, so that switching it on later finds the locks already held.
    ++mine;
}

void OnRelease(LockId id) {
    // An unmatched release is ignored; a negative count would read as held in OnAcquire.
    if (Valid(id) && t_held[int(id)] > 0) --t_held[int(id)];
}

int HeldCount(LockId id) { return Valid(id) ? t_held[int(id)] : 0; }

void SetViolationHandler(ViolationHandler handler) { g_handler.store(handler); }
void SetChecking(bool on) { g_checking.store(on); }
bool Checking() { return g_checking.load(); }

}  // namespace vistrel::lockorder
