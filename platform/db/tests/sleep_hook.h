// The system's file layer with its sleep replaced, for tests of connections opened while one
// lives: a connection that waits for a lock sleeps through it at once, and the test's action
// (if any) runs at the first sleep instead. A wait that nothing ends gives up at once too.
// The file layer is static: a connection opened under the hook may outlive it (a fixture that
// closes its connection in TearDown), and then its waits still give up at once.
#pragma once
#include <sqlite3.h>

#include <functional>
#include <utility>

struct SleepHook {
    static std::function<void()>& Action() {
        static std::function<void()> action;
        return action;
    }
    static int Sleep(sqlite3_vfs*, int microseconds) {
        if (auto action = std::exchange(Action(), nullptr)) action();
        return microseconds;
    }
    // The system's file layer with the sleep above, filled once.
    static sqlite3_vfs* Vfs() {
        static sqlite3_vfs vfs = [] {
            sqlite3_vfs v = *sqlite3_vfs_find(nullptr);
            v.zName = "vistrel_sleep_hook";
            v.xSleep = &SleepHook::Sleep;
            return v;
        }();
        return &vfs;
    }
    SleepHook() {
        base_ = sqlite3_vfs_find(nullptr);
        sqlite3_vfs_register(Vfs(), 1);
    }
    ~SleepHook() {
        sqlite3_vfs_unregister(Vfs());
        sqlite3_vfs_register(base_, 1);
        Action() = nullptr;
    }
    SleepHook(const SleepHook&) = delete;
    SleepHook& operator=(const SleepHook&) = delete;

    sqlite3_vfs* base_ = nullptr;
};
