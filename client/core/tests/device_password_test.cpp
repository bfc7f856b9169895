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

TEST(DevicePassword, OtherValuesAreTakenAsStoredInClear) {
    const CString good = ProtectDevicePassword(L"pw");
    const wchar_t* cases[] = {
        L"",
        L"plain",
        L"dpapi:",
        L"dpapi:!!not base64!!",
        L"dpapi:aGVsbG8=",  // Base64, but not protected data
    };
    for (const wchar_t* stored : cases) EXPECT_EQ(UnprotectDevicePassword(stored), stored) << CW2A(stored);
    // A protected value cut short by a narrow column does not unprotect either.
    const CString cut = good.Left(good.GetLength() - 8);
    EXPECT_EQ(UnprotectDevicePassword(cut), cut);
}
