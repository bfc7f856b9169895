#include "vistrel/locked_value.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// A shape set as a page publishes it: every field of one store carries the same generation.
struct Shapes {
    int generation;
    int rect[4][4];
    unsigned char cells[640];
};

Shapes Make(int g) {
    Shapes s;
    s.generation = g;
    for (auto& r : s.rect)
        for (int& v : r) v = g;
    for (unsigned char& c : s.cells) c = static_cast<unsigned char>(g);
    return s;
}

bool Whole(const Shapes& s) {
    for (const auto& r : s.rect)
        for (int v : r)
            if (v != s.generation) return false;
    for (unsigned char c : s.cells)
        if (c != static_cast<unsigned char>(s.generation)) return false;
    return true;
}

}  // namespace

TEST(LockedValue, ReadersNeverSeeAHalfWrittenSnapshot) {
    vistrel::LockedValue<Shapes> shared;
    shared.Store(Make(0));
    std::atomic<bool> done{false};
    std::atomic<int> torn{0}, reads{0};
    std::thread reader([&] {
        int last = 0;
        while (!done) {
            const Shapes s = shared.Load();
            if (!Whole(s) || s.generation < last) ++torn;
            last = s.generation;
            ++reads;
        }
    });
    // Stores go on until the reader has read while they ran, however the threads are scheduled.
    int g = 0;
    while (g < 5000 || reads < 1000) shared.Store(Make(++g));
    done = true;
    reader.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(shared.Load().generation, g);
}
