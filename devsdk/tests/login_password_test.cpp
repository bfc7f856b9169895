// The password a login keeps: only its wire bytes, and none left behind where it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <utility>

#include "sorvik/login.h"

namespace sorvik {
namespace {

bool AllZero(const unsigned char* p, size_t n) {
    return std::all_of(p, p + n, [](unsigned char c) { return c == 0; });
}

TEST(LoginPassword, KeepsTheWireBytesOnly) {
    const char field[32] = "secret-longer-than-eight";
    // Exactly eight characters and no terminator, so looking for a zero in a ninth byte would run
    // past the array.
    const char unterminated[8] = {'1', '2', '3', '4', '5', '6', '7', '8'};
    const struct {
        const char* name;
        LoginPassword password;
        const char* want;
    } cases[] = {
        {"long", LoginPassword(field, sizeof field), "secret-l"},
        {"short", LoginPassword("1234"), "1234"},
        {"a zero inside", LoginPassword("ab\0cd", 5), "ab"},
        {"a field of 8 bytes without a zero", LoginPassword(unterminated, sizeof unterminated), "12345678"},
        {"cut by the size", LoginPassword(field, 3), "sec"},
        {"none", LoginPassword(nullptr, 8), ""},
    };
    // At most eight bytes stay, so the long field gives "secret-l". A smaller size or an earlier
    // zero ends the password sooner: size 3 leaves "sec", and the five bytes of "ab\0cd" leave
    // "ab". A null pointer gives an empty password even with size 8.
    for (const auto& c : cases) EXPECT_STREQ(c.password.c_str(), c.want) << c.name;
}

TEST(LoginPassword, LeavesNothingWhereItWas) {
    LoginPassword first("12345678");
    LoginPassword second(std::move(first));
    EXPECT_STREQ(second.c_str(), "12345678");
    EXPECT_STREQ(first.c_str(), "") << "moved from";
    LoginPassword third;
    third = std::move(second);
    EXPECT_STREQ(third.c_str(), "12345678");
    EXPECT_STREQ(second.c_str(), "") << "assigned from";

    // The storage outlives the object placed in it, so its bytes can still be examined after the
    // explicit destructor call. The copy holds eight digits first, which gives the destructor
    // something to clear.
    alignas(LoginPassword) unsigned char place[sizeof(LoginPassword)];
    auto* gone = new (place) LoginPassword(third);
    ASSERT_STREQ(gone->c_str(), "12345678");
    gone->~LoginPassword();
    EXPECT_TRUE(AllZero(place, sizeof place)) << "destroyed";
}

}  // namespace
}  // namespace sorvik
