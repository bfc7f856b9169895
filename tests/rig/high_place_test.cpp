/*
 * Tests an owner that places an object at a high address and destroys it along with itself, and a
 * scoped nonzero word that stands for a pointer. Counted::alive shows when the object is
 * destroyed. The words are looked up through Of while their owners live, after release, and from
 * many threads at once.
 */
#include "vistrel/high_place.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

struct Counted {
    static int alive;
    int value;
    explicit Counted(int v) : value(v) { ++alive; }
    ~Counted() { --alive; }
};
int Counted::alive = 0;

TEST(HighPlace, AnObjectLiesAboveFourGiBInA64BitProcessAndIsDestroyedWithItsBlock) {
    {
        vistrel_test::HighPlaced<Counted> high(7);
        EXPECT_EQ(high->value, 7);
        EXPECT_EQ(Counted::alive, 1);
#ifdef _WIN64
        EXPECT_TRUE(vistrel_test::AboveFourGiB(high.get())) << high.get();
#else
        EXPECT_FALSE(vistrel_test::AboveFourGiB(high.get()));
#endif
    }
    EXPECT_EQ(Counted::alive, 0);
}

TEST(HighPlace, UserWordsStandForTheirObjectsWhileTheyLive) {
    vistrel_test::HighPlaced<Counted> a(1), b(2);
    // Lives outside the block so the word can be looked up again after its owner is gone.
    unsigned wordA = 0;
    {
        vistrel_test::UserWord ua(a.get()), ub(b.get());
        wordA = ua.value();
        EXPECT_NE(wordA, 0u);
        EXPECT_NE(ua.value(), ub.value());
        EXPECT_EQ(vistrel_test::UserWord::Of<Counted>(ua.value()), a.get());
        EXPECT_EQ(vistrel_test::UserWord::Of<Counted>(ub.value()), b.get());
    }
    EXPECT_EQ(vistrel_test::UserWord::Of<Counted>(wordA), nullptr) << "released";
    EXPECT_EQ(vistrel_test::UserWord::Of<Counted>(0), nullptr);
    EXPECT_EQ(vistrel_test::UserWord::Of<Counted>(0xFFFFFFFFu), nullptr);

    // Taken from many threads at once: each word is one object's.
    std::vector<std::thread> threads;
    std::vector<int> objects(16);
    // One counter per thread: the threads write separate elements and need no lock, and the sums
    // are read only after join.
    std::vector<int> wrong(16);
    for (int t = 0; t < 16; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < 200; ++k) {
                vistrel_test::UserWord w(&objects[t]);
                if (vistrel_test::UserWord::Of<int>(w.value()) != &objects[t]) ++wrong[t];
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong, std::vector<int>(16, 0));
}

}  // namespace
