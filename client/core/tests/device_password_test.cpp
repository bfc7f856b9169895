// Stored device passwords: the protected form reads back, anything else is taken
// as a password stored in clear.
#include <gtest/gtest.h>

#include "device_password.h"

TEST(DevicePassword, ProtectedFormReadsBackAndIsNotTheClearText) {
    for (const wchar_t* clear : {L"s3cret", L"\u5BC6\u7801pw", L"dpapi:looks-like-a-prefix"}) {
        const CString stored = ProtectDevicePassword(clear);
        ASSERT_EQ(stored.Left(6), L"dpapi:") << CW2A(clear);
        EXPECT_EQ(stored.Find(clear), -1);
        EXPECT_EQ(UnprotectDevicePassword(stored), clear);
    }
}

TEST(DevicePassword, ValuesWithoutThePrefixAreTakenAsStoredInClear) {
    for (const wchar_t* stored : {L"", L"plain", L"dpapi", L"DPAPI:x", L" dpapi:x"}) {
        CString clear = L"before";
        EXPECT_TRUE(ReadDevicePassword(stored, &clear)) << CW2A(stored);
        EXPECT_EQ(clear, stored);
        EXPECT_FALSE(IsProtectedDevicePassword(stored));
    }
}

// A protected value that does not unprotect here is never handed out as the password.
TEST(DevicePassword, ProtectedValuesThatDoNotUnprotectGiveNoPassword) {
    const CString good = ProtectDevicePassword(L"pw");
    const CString cut = good.Left(good.GetLength() - 8);  // cut short by a narrow column
    for (const CString& stored : {CString(L"dpapi:"), CString(L"dpapi:!!not base64!!"),
                                  CString(L"dpapi:aGVsbG8="),  // Base64, but not protected data
                                  cut}) {
        CString clear = L"before";
        EXPECT_FALSE(ReadDevicePassword(stored, &clear)) << CW2A(stored);
        EXPECT_EQ(clear, L"");
        EXPECT_EQ(UnprotectDevicePassword(stored), L"");
        EXPECT_TRUE(IsProtectedDevicePassword(stored));
    }
    CString clear;
    EXPECT_TRUE(ReadDevicePassword(good, &clear));
    EXPECT_EQ(clear, L"pw");
}
