// The system's file layer with its sleep replaced, for tests of connections opened while one
// lives: a connection that waits for a lock sleeps through it at once, and the test's action
// (if any) runs at the first sleep instead. A wait that nothing ends gives up at once too.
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
    SleepHook() {
        base_ = sqlite3_vfs_find(nullptr);
        vfs_ = *base_;
        vfs_.zName = "vistrel_sleep_hook";
        vfs_.xSleep = &SleepHook::Sleep;
        sqlite3_vfs_register(&vfs_, 1);
    }
    ~SleepHook() {
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(base_, 1);
        Action() = nullptr;
    }
    SleepHook(const SleepHook&) = delete;
    SleepHook& operator=(const SleepHook&) = delete;

    sqlite3_vfs* base_ = nullptr;
    sqlite3_vfs vfs_{};
};
