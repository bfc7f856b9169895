#include "core_helpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace {

TEST(CoreHelpers, WallLayoutOnRects) {
    RECT out[7];
    ASSERT_TRUE(CalcWallLayout(RECT{0, 0, 300, 300}, 6, RECT{1, 1, 1, 1}, out));
    EXPECT_EQ(out[0].left, 1);
    EXPECT_EQ(out[0].right, 199);
    EXPECT_EQ(out[5].bottom, 297);
    EXPECT_FALSE(CalcWallLayout(RECT{0, 0, 300, 300}, 5, RECT{}, out));
    RECT cells[9];
    SplitRectGrid(RECT{0, 0, 100, 100}, 3, 3, cells);
    EXPECT_EQ(cells[8].right, 98);
}

TEST(CoreHelpers, CompareSystemTimeIgnoresWeekdayAndMilliseconds) {
    SYSTEMTIME a{2014, 5, 4, 1, 10, 20, 30, 400}, b = a;
    b.wDayOfWeek = 0;
    b.wMilliseconds = 1;
    EXPECT_EQ(CompareSystemTime(a, b), 0);
    b.wMinute = 21;
    EXPECT_EQ(CompareSystemTime(a, b), -1);
}

struct Window {
    HWND wnd;
    explicit Window(HWND w) : wnd(w) {}
    ~Window() { DestroyWindow(wnd); }
};

std::wstring TextOf(HWND wnd) {
    wchar_t buf[64] = {};
    GetWindowTextW(wnd, buf, 64);
    return buf;
}

TEST(CoreHelpers, CheckEditNumberOnAnEditControl) {
    Window edit(CreateWindowExW(0, L"EDIT", L"", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(edit.wnd, nullptr);
    std::wstring lastGood = L"8000";
    SetWindowTextW(edit.wnd, L"70000");
    EXPECT_FALSE(CheckEditNumber(edit.wnd, L"0123456789", lastGood, 65535, 0, TRUE, FALSE, L"0"));
    EXPECT_EQ(TextOf(edit.wnd), L"65535");
    EXPECT_EQ(lastGood, L"65535");

    SetWindowTextW(edit.wnd, L"6553a");
    EXPECT_FALSE(CheckEditNumber(edit.wnd, L"0123456789", lastGood, 65535, 0, TRUE, FALSE, L"0"));
    EXPECT_EQ(TextOf(edit.wnd), L"65535");

    SetWindowTextW(edit.wnd, L"123");
    EXPECT_TRUE(CheckEditNumber(edit.wnd, L"0123456789", lastGood, 65535, 0, TRUE, FALSE, L"0"));
    EXPECT_EQ(lastGood, L"123");

    EXPECT_TRUE(CheckEditNumber(nullptr, L"0123456789", lastGood, 65535, 0, TRUE, FALSE, L"0"));
}

// What the controls rely on: the face and the height asked for, an upright normal weight.
TEST(CoreHelpers, ArialFontHasTheFaceAndHeightAsked) {
    for (int height : {-14, -9, 20}) {
        HFONT font = CreateArialFontHandle(height);
        ASSERT_NE(font, nullptr);
        LOGFONTW lf{};
        ASSERT_EQ(GetObjectW(font, sizeof lf, &lf), int(sizeof lf));
        EXPECT_STREQ(lf.lfFaceName, L"Arial");
        EXPECT_EQ(lf.lfHeight, height);
        EXPECT_EQ(lf.lfWeight, FW_NORMAL);
        EXPECT_FALSE(lf.lfItalic || lf.lfUnderline || lf.lfStrikeOut);
        DeleteObject(font);
    }
}

// The disk of a folder is asked of the folder itself: what this user may write on it (the
// figure the system gives for it) and its size. A folder not made yet is measured on its
// nearest existing parent; a missing disk or no path gives nothing.
TEST(CoreHelpers, DiskSpaceOfAFolderOrItsNearestParent) {
    wchar_t tmp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, tmp), 0u);
    ULARGE_INTEGER available, total, totalFree;
    ASSERT_TRUE(GetDiskFreeSpaceExW(tmp, &available, &total, &totalFree));
    const float mb = GetDiskFreeSpaceMB(tmp);
    EXPECT_GT(mb, 0.0f);
    EXPECT_NEAR(mb, float(available.QuadPart >> 20), 64.0f);  // other programs write meanwhile
    uint64_t freeBytes = 0, totalBytes = 0;
    ASSERT_TRUE(MeasureDisk((std::wstring(tmp) + L"not made yet\\nor this").c_str(), &freeBytes, &totalBytes));
    EXPECT_EQ(totalBytes, total.QuadPart);
    EXPECT_NEAR(float(freeBytes >> 20), mb, 64.0f);
    EXPECT_NEAR(GetDiskFreeSpaceMB((std::wstring(tmp) + L"not made yet\\").c_str()), mb, 64.0f);
    EXPECT_FALSE(MeasureDisk(L"Q:\\no such disk\\", &freeBytes, &totalBytes));
    EXPECT_EQ(totalBytes, 0u);
    EXPECT_EQ(GetDiskFreeSpaceMB(L"Q:\\no such disk\\"), 0.0f);
    EXPECT_EQ(GetDiskFreeSpaceMB(nullptr), 0.0f);
}

// A file's size as the file tells it, while another program holds it open for writing as a
// device library does (sharing reads and its removal only); nothing for a folder, a missing
// file or no path.
TEST(CoreHelpers, FileSizeOfAFileAnotherProgramWrites) {
    wchar_t tmp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, tmp), 0u);
    const std::wstring path = std::wstring(tmp) + L"vistrel_size_" + std::to_wstring(GetCurrentProcessId()) + L".avi";
    HANDLE writer = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(FileSizeOf(path.c_str()), 0u);
    const std::string bytes(70000, 'x');
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(writer, bytes.data(), DWORD(bytes.size()), &written, nullptr));
    EXPECT_EQ(FileSizeOf(path.c_str()), 70000u) << "read while the writer holds it";
    CloseHandle(writer);
    EXPECT_EQ(FileSizeOf(path.c_str()), 70000u);
    DeleteFileW(path.c_str());
    for (const wchar_t* none : std::initializer_list<const wchar_t*>{path.c_str(), tmp, L"", nullptr})
        EXPECT_EQ(FileSizeOf(none), 0u) << (none ? none : L"null");
}

// The save folder on a volume mounted in a folder of a drive (here the host's /dev/shm inside
// Wine's drive of the host's root) is measured on that volume, not on the drive's.
TEST(CoreHelpers, ASaveFolderOnAVolumeMountedInADriveIsMeasuredOnThatVolume) {
    ULARGE_INTEGER available, driveTotal, volumeTotal, totalFree;
    if (!GetDiskFreeSpaceExW(L"Z:\\", &available, &driveTotal, &totalFree) ||
        !GetDiskFreeSpaceExW(L"Z:\\dev\\shm\\", &available, &volumeTotal, &totalFree) ||
        driveTotal.QuadPart == volumeTotal.QuadPart)
        GTEST_SKIP() << "no volume of its own at Z:\\dev\\shm";
    struct SaveFolder : vistrel::HelperEnvironment {
        std::wstring SavePath() const override { return L"Z:\\dev\\shm\\VSL Files"; }
    } env;
    vistrel::SetHelperEnvironment(&env);
    const float mb = SaveFolderFreeSpaceMB();
    vistrel::SetHelperEnvironment(nullptr);
    EXPECT_NEAR(mb, float(available.QuadPart >> 20), 64.0f);
    uint64_t freeBytes = 0, totalBytes = 0;
    ASSERT_TRUE(MeasureDisk(L"Z:\\dev\\shm\\VSL Files", &freeBytes, &totalBytes));
    EXPECT_EQ(totalBytes, volumeTotal.QuadPart);
}

// A 32-bit canvas filled with white.
class Canvas {
public:
    Canvas(int w, int h) : w_(w), h_(h) {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        dc_ = CreateCompatibleDC(nullptr);
        bmp_ = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
        old_ = SelectObject(dc_, bmp_);
        for (int i = 0; i < w * h; ++i) bits_[i] = 0xFFFFFF;
    }
    ~Canvas() {
        SelectObject(dc_, old_);
        DeleteObject(bmp_);
        DeleteDC(dc_);
    }
    HDC dc() const { return dc_; }
    uint32_t At(int x, int y) const { return bits_[y * w_ + x] & 0xFFFFFF; }

private:
    int w_, h_;
    HDC dc_;
    HBITMAP bmp_;
    HGDIOBJ old_;
    uint32_t* bits_ = nullptr;
};

class Painters : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Gdiplus::GdiplusStartupInput in;
        Gdiplus::GdiplusStartup(&token_, &in, nullptr);
    }
    static void TearDownTestSuite() { Gdiplus::GdiplusShutdown(token_); }

    // 100 x 20: a red stripe over x 0 to 20, blue elsewhere.
    std::unique_ptr<Gdiplus::Bitmap> StripedImage() {
        auto img = std::make_unique<Gdiplus::Bitmap>(100, 20, PixelFormat32bppARGB);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 100; ++x)
                img->SetPixel(x, y, x < 20 ? Gdiplus::Color(255, 255, 0, 0) : Gdiplus::Color(255, 0, 0, 255));
        return img;
    }
    static ULONG_PTR token_;
};
ULONG_PTR Painters::token_ = 0;

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

TEST_F(Painters, RepeatedCopiesOverlapByTenPixels) {
    auto img = StripedImage();
    Canvas canvas(320, 40);
    DrawImageInRect(canvas.dc(), RECT{0, 0, 250, 40}, FALSE, img.get());
    // Copies over x 0-100, 90-200 and 190-300, each stretched to the full height;
    // the later copies are 110 pixels wide, so their red stripe is 22 wide.
    for (int y : {2, 37}) {
        EXPECT_EQ(canvas.At(10, y), kRed);
        EXPECT_EQ(canvas.At(60, y), kBlue);
        EXPECT_EQ(canvas.At(100, y), kRed);
        EXPECT_EQ(canvas.At(150, y), kBlue);
        EXPECT_EQ(canvas.At(200, y), kRed);
        EXPECT_EQ(canvas.At(280, y), kBlue);  // the last copy runs past the rectangle
        EXPECT_EQ(canvas.At(310, y), kWhite);
    }
}

TEST_F(Painters, TiledCopiesKeepTheImageHeight) {
    auto img = StripedImage();
    Canvas canvas(320, 40);
    DrawImageTiled(canvas.dc(), RECT{0, 0, 250, 40}, FALSE, img.get());
    EXPECT_EQ(canvas.At(100, 10), kRed);
    EXPECT_EQ(canvas.At(150, 10), kBlue);
    EXPECT_EQ(canvas.At(150, 30), kWhite);
}

TEST_F(Painters, StretchDrawsOnceScaled) {
    auto img = StripedImage();
    Canvas canvas(320, 40);
    DrawImageInRect(canvas.dc(), RECT{0, 0, 200, 40}, TRUE, img.get());
    EXPECT_EQ(canvas.At(30, 20), kRed);  // the stripe is 40 wide now
    EXPECT_EQ(canvas.At(60, 20), kBlue);
    EXPECT_EQ(canvas.At(250, 20), kWhite);
    // Nothing for a missing context or image.
    DrawImageTiled(canvas.dc(), RECT{0, 0, 200, 40}, FALSE, nullptr);
    DrawImageInRect(nullptr, RECT{0, 0, 200, 40}, FALSE, img.get());
}

}  // namespace
