// The library's renderer under Wine, read back from its BMP captures and from the screen: name
// positions, the recording mark with the speed label, the centre text, the display region, a
// new picture size, missing capture folders and the BMP headers.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "render.h"
#include "video_window.h"
#include "vistrel/bytes.h"
#include "winrig.h"

namespace {

using sorvik_dll::CRender;
using sorvik_test::VideoWindow;
using Bytes = std::vector<uint8_t>;

// A picture: luma `left` in the left half and `right` in the right half, neutral chroma.
struct Picture {
    int w, h;
    Bytes y, u, v;
    // Each chroma plane has a quarter of the luma samples, so the width and height must be even.
    // Equal left and right values give a flat picture.
    Picture(int w_, int h_, uint8_t left, uint8_t right)
        : w(w_), h(h_), y(size_t(w_) * h_), u(size_t(w_) * h_ / 4, 128), v(size_t(w_) * h_ / 4, 128) {
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) y[size_t(r) * w + c] = c < w / 2 ? left : right;
    }
};

// Feeds the renderer from a thread of its own, as a stream's render thread does.
class Feeder {
public:
    Feeder(CRender& r, const Picture& p) : render_(r), picture_(&p), thread_([this] { Run(); }) {}
    // Joining here means that no picture is drawn once the feeder is gone. In the tests it is a
    // local, so it ends before TearDown closes the renderer.
    ~Feeder() {
        stop_ = true;
        thread_.join();
    }
    // Only the pointer is kept, so the picture must outlive the feeder. The change shows from the
    // next picture drawn.
    void Set(const Picture& p) {
        std::lock_guard<std::mutex> g(lock);
        picture_ = &p;
    }
    // Run holds this while it draws. Tests take it to change the image info or the display region
    // between two pictures, but must not hold it over a capture, which waits for a picture that
    // the feeder could then not deliver.
    std::mutex lock;  // the owner's render lock

private:
    void Run() {
        while (!stop_) {
            {
                std::lock_guard<std::mutex> g(lock);
                const Picture& p = *picture_;
                render_.RenderYV12(p.y.data(), p.w, p.u.data(), p.v.data(), p.w / 2, p.w, p.h, 0, 7);
            }
            // The pause is outside the lock, so that a test waiting for the lock can get it
            // between pictures.
            Sleep(20);
        }
    }
    CRender& render_;
    const Picture* picture_;
    std::atomic<bool> stop_{false};
    // Declared last because members are initialised in this order: Run uses the lock, the picture
    // and the stop flag as soon as the thread starts.
    std::thread thread_;
};

struct Bmp {
    int w = 0, h = 0;
    std::vector<unsigned> px;  // top-down 0x00RRGGBB
    unsigned At(int x, int y) const { return px[size_t(y) * w + x]; }
};

std::string Path(const char* name) {
    CreateDirectoryA(SORVIK_TEST_OUT, nullptr);
    return std::string(SORVIK_TEST_OUT) + "\\" + name;
}

// A file that cannot be opened gives an empty result, which callers notice by its size.
Bytes ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Needs a running Feeder, since bmpCap saves a picture that is drawn while it waits. A file that
// is too short or not 24-bit gives a Bmp of width 0.
Bmp Capture(CRender& r, const char* name) {
    const std::string path = Path(name);
    Bmp out;
    EXPECT_EQ(r.bmpCap(path.c_str()), 1) << name;
    const Bytes b = ReadAll(path);
    // The pixels start after 54 bytes, a 14-byte file header and a 40-byte info header; the bits
    // per pixel are at offset 28.
    if (b.size() < 54 || vistrel::LoadU16(&b[28]) != 24) return out;
    out.w = int(vistrel::LoadU32(&b[18]));
    out.h = int(vistrel::LoadU32(&b[22]));
    // BMP rows are padded to a multiple of 4 bytes: a width of 354 has 1062 bytes of pixels in a
    // row of 1064.
    const int row = (out.w * 3 + 3) & ~3;
    if (b.size() < 54 + size_t(row) * out.h) return Bmp();
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x) {
            // The file stores the bottom row first, so y = 0 of a picture 288 high is read from
            // stored row 287. The bytes of a pixel are blue, green, red.
            const uint8_t* p = &b[54 + size_t(out.h - 1 - y) * row + x * 3];
            out.px.push_back(unsigned(p[2]) << 16 | unsigned(p[1]) << 8 | p[0]);
        }
    return out;
}

// The bounds are inclusive and start inverted, so the first hit sets all four. The centre means
// something only when the box is not empty.
struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1, count = 0;
    bool empty() const { return count == 0; }
    int cx() const { return (left + right) / 2; }
    int cy() const { return (top + bottom) / 2; }
};

// One box surrounds all matching pixels, connected or not, so separate marks of the same colour
// are measured as one.
template <typename Pred>
Box Find(const Bmp& b, Pred pred) {
    Box box;
    for (int y = 0; y < b.h; ++y)
        for (int x = 0; x < b.w; ++x)
            if (pred(b.At(x, y))) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x);
                box.bottom = std::max(box.bottom, y);
                ++box.count;
            }
    return box;
}

bool White(unsigned c) { return (c & 0xFF) > 235 && (c >> 8 & 0xFF) > 235 && (c >> 16 & 0xFF) > 235; }
bool Red(unsigned c) { return (c >> 16 & 0xFF) > 200 && (c >> 8 & 0xFF) < 60 && (c & 0xFF) < 60; }

// Set under the feeder's lock, so a capture started afterwards shows the new position. Tests of
// other overlays pass 0 to keep the name out of the picture.
void SetNamePosition(CRender& r, Feeder& f, int position) {
    const int info[5] = {0, 4, 6, position, 0};
    std::lock_guard<std::mutex> g(f.lock);
    r.SetImageInfo(info);
}

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        wnd = VideoWindow(352, 288, "renderer");
        ASSERT_EQ(render.Init(352, 288, wnd), 1);
    }
    void TearDown() override {
        render.Close();
        DestroyWindow(wnd);
        // The speed label is set for the library and not for one renderer, so it would show in the
        // tests that follow if left on.
        sorvik_dll::SetSpeedLabel(false, 1);
    }
    HWND wnd = nullptr;
    CRender render;
    // Flat mid-grey is neither white, black nor red, so pixels of those colours come from what the
    // renderer draws over it.
    Picture grey{352, 288, 120, 120};
};

TEST_F(RenderTest, DrawsTheNameAtItsPositionAndNowhereForOthers) {
    Feeder feed(render, grey);
    render.SetChannelName(L"NAME");
    struct Case {
        int position;
        int column;  // -1 left, 0 centre, 1 right; 9 none
        int row;     // -1 top, 1 bottom
    } cases[] = {{1, -1, -1}, {2, 0, -1}, {3, 1, -1}, {4, -1, 1}, {5, 0, 1}, {6, 1, 1}, {0, 9, 0}, {7, 9, 0}};
    for (const Case& c : cases) {
        SetNamePosition(render, feed, c.position);
        const Bmp b = Capture(render, "name.bmp");
        ASSERT_EQ(b.w, 352) << c.position;
        const Box white = Find(b, White);
        if (c.column == 9) {
            EXPECT_TRUE(white.empty()) << "position " << c.position << " draws no name";
            continue;
        }
        ASSERT_FALSE(white.empty()) << c.position;
        // The background has no pure black, so these pixels are the outline of the letters.
        const Box black = Find(b, [](unsigned x) { return x == 0; });
        EXPECT_GT(black.count, white.count / 2) << "outlined: position " << c.position;
        // The name is expected 4 pixels from the side: 4 on the left, 352 - 4 = 348 on the right,
        // and 176 for the middle.
        const int wantX = c.column < 0 ? 4 : c.column > 0 ? 348 : 176;
        const int gotX = c.column < 0 ? white.left : c.column > 0 ? white.right : white.cx();
        EXPECT_NEAR(gotX, wantX, 6) << "position " << c.position;
        const int gotY = c.row < 0 ? white.top : white.bottom;
        EXPECT_NEAR(gotY, c.row < 0 ? 4 : 284, 12) << "position " << c.position;
    }
    render.SetChannelName(L"");
    // Position 1 drew the name above, so nothing white now is due to the empty text and not to the
    // position.
    SetNamePosition(render, feed, 1);
    EXPECT_TRUE(Find(Capture(render, "noname.bmp"), White).empty()) << "an empty name draws nothing";
}

TEST_F(RenderTest, RecordingMarkAndSpeedLabelShareTheTopRightCorner) {
    Feeder feed(render, grey);
    SetNamePosition(render, feed, 0);
    render.SetRecordMark(true);
    const Box mark = Find(Capture(render, "mark.bmp"), Red);
    render.SetRecordMark(false);
    sorvik_dll::SetSpeedLabel(true, 2);
    const Box speed = Find(Capture(render, "speed.bmp"), Red);
    render.SetRecordMark(true);
    const Box both = Find(Capture(render, "both.bmp"), Red);
    ASSERT_FALSE(mark.empty());
    ASSERT_FALSE(speed.empty());
    EXPECT_GT(speed.right - speed.left, mark.right - mark.left) << "\"x2\" is wider than \"R\"";
    for (const Box* b : {&mark, &speed, &both}) {
        EXPECT_NEAR(b->right, 347, 3);
        EXPECT_NEAR(b->top, 4, 6);
    }
    EXPECT_EQ(both.left, speed.left);
    EXPECT_GE(both.count, speed.count) << "drawn over each other";
    // Shared pixels are counted once when the two overlap: 40 and 90 pixels with 10 in common give
    // 120. Side by side they would reach the full sum.
    EXPECT_LT(both.count, speed.count + mark.count);
    sorvik_dll::SetSpeedLabel(false, 1);
    render.SetRecordMark(false);
    EXPECT_TRUE(Find(Capture(render, "none.bmp"), Red).empty());
}

TEST_F(RenderTest, CentreTextOfOneSpaceDrawsNothing) {
    Feeder feed(render, grey);
    SetNamePosition(render, feed, 0);
    struct Case {
        const wchar_t* text;
        // The drawn text comes first, so the two cases after it also show that the earlier text
        // goes away.
        bool drawn;
    } cases[] = {{L"Video loss", true}, {L" ", false}, {L"", false}};
    for (const Case& c : cases) {
        render.SetCenterText(c.text);
        const Box white = Find(Capture(render, "centre.bmp"), White);
        EXPECT_EQ(!white.empty(), c.drawn) << "\"" << (c.text[0] ? "text" : "") << "\"";
        if (c.drawn) {
            EXPECT_NEAR(white.cx(), 176, 6);
            EXPECT_NEAR(white.cy(), 144, 6);
        }
    }
}

TEST_F(RenderTest, ShowsTheDisplayRegionAndANewSizeRestoresTheWholePicture) {
    const Picture halves(352, 288, 16, 235);  // black left, white right
    const Picture bigger(704, 576, 16, 235);  // fed later: made before the feeder, which outlives neither
    Feeder feed(render, halves);
    SetNamePosition(render, feed, 0);
    auto screen = [&] {
        // The condition never holds, so this pumps messages for the full 300 ms, in which the
        // feeder draws several pictures with the latest settings.
        rig::PumpUntil([] { return false; }, 300);
        return rig::Capture(wnd, rig::From::Screen);
    };
    rig::Image whole = screen();
    EXPECT_LT(whole.At(60, 144) & 0xFF, 20u);
    EXPECT_GT(whole.At(290, 144) & 0xFF, 230u);
    // The white half of the picture. Stretched over the window, window column 60 shows picture
    // column 176 + 60 / 2 = 206, which was black before.
    const RECT right = {176, 0, 352, 288};
    {
        std::lock_guard<std::mutex> g(feed.lock);
        EXPECT_EQ(render.SetDisplayRegion(0, &right, 0, 1), 1);
        EXPECT_EQ(render.SetDisplayRegion(0, nullptr, 0, 1), 1) << "no rectangle: nothing changes";
    }
    rig::Image part = screen();
    rig::SavePng(part, L"" SORVIK_TEST_OUT_W L"\\render_region.png");
    EXPECT_GT(part.At(60, 144) & 0xFF, 230u) << "the right half fills the window";
    EXPECT_GT(part.At(290, 144) & 0xFF, 230u);
    {
        std::lock_guard<std::mutex> g(feed.lock);
        render.SetDisplayRegion(0, &right, 0, 0);
    }
    EXPECT_LT(screen().At(60, 144) & 0xFF, 20u) << "enable 0 restores the whole picture";

    {
        std::lock_guard<std::mutex> g(feed.lock);
        // A partial region is set again first, so that the new size has something to reset;
        // otherwise the region would still end at 352.
        render.SetDisplayRegion(0, &right, 0, 1);
    }
    feed.Set(bigger);
    rig::PumpUntil([&] {
        int w = 0, h = 0;
        return render.GetPictureSize(&w, &h) && w == 704;
    });
    EXPECT_EQ(render.displayRegion().right, 704) << "a new size recreates the surfaces with the whole region";
    EXPECT_EQ(render.displayRegion().left, 0);
    const Bmp b = Capture(render, "bigger.bmp");
    EXPECT_EQ(b.w, 704);
    EXPECT_EQ(b.h, 576);
    int w = 0;
    // Both output pointers are required; with one missing the call answers 0.
    EXPECT_EQ(render.GetPictureSize(&w, nullptr), 0);
}

TEST_F(RenderTest, CaptureCreatesMissingFoldersAndWritesPlainBmpHeaders) {
    Feeder feed(render, grey);
    char root[32];
    // The process id keeps runs apart, and the check below makes sure the folder is new, so bmpCap
    // has two folder levels to create.
    wsprintfA(root, "C:\\sorvik_cap_%lu", GetCurrentProcessId());
    const std::string lower = std::string(root) + "\\lower";
    const std::string path = lower + "\\cap.bmp";
    ASSERT_EQ(GetFileAttributesA(root), INVALID_FILE_ATTRIBUTES);
    ASSERT_EQ(render.bmpCap(path.c_str()), 1);
    const Bytes b = ReadAll(path);
    ASSERT_GE(b.size(), 54u);
    // 352 * 3 = 1056 needs no padding, and 288 rows make 304128 bytes, so the whole file has
    // 304182.
    const uint32_t pixels = ((352 * 3 + 3) & ~3u) * 288;
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(vistrel::LoadU32(&b[2]), 54 + pixels);
    EXPECT_EQ(vistrel::LoadU32(&b[6]), 0u);
    EXPECT_EQ(vistrel::LoadU32(&b[10]), 54u);
    EXPECT_EQ(vistrel::LoadU32(&b[14]), 40u);
    EXPECT_EQ(vistrel::LoadU32(&b[18]), 352u);
    EXPECT_EQ(vistrel::LoadU32(&b[22]), 288u);
    EXPECT_EQ(vistrel::LoadU16(&b[26]), 1);
    EXPECT_EQ(vistrel::LoadU16(&b[28]), 24);
    // These are the compression, image size, resolution and palette fields. Zero means
    // uncompressed, for which the image size may be left 0.
    for (size_t i = 30; i < 54; ++i) EXPECT_EQ(b[i], 0) << "info header byte " << i;
    EXPECT_EQ(b.size(), 54 + pixels);
    // Written over from its start by the next capture.
    ASSERT_EQ(render.bmpCap(path.c_str()), 1);
    // An unchanged size shows that the second capture replaced the first and was not appended.
    EXPECT_EQ(ReadAll(path).size(), b.size());
    // Removed from the inside out, since RemoveDirectoryA only takes empty folders.
    DeleteFileA(path.c_str());
    RemoveDirectoryA(lower.c_str());
    RemoveDirectoryA(root);
}

TEST_F(RenderTest, CaptureWaitsForThePictureThatComesNext) {
    const std::string path = Path("late.bmp");
    int saved = -1;
    std::thread capture([&] { saved = render.bmpCap(path.c_str()); });
    Sleep(50);  // the capture is waiting before the first picture comes
    {
        Feeder feed(render, grey);
        // Joined while the feeder still runs, as the capture needs its pictures. The join also
        // makes it valid to read saved afterwards.
        capture.join();
    }
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(ReadAll(path).size(), 54 + ((352 * 3 + 3) & ~3u) * 288);
    DeleteFileA(path.c_str());
}

// Neither Init nor a picture comes first here: the capture must return with 0 instead of waiting
// for good, and the size query succeeds with a width of 0.
TEST(Render, CaptureWithoutPicturesGivesUp) {
    CRender render;
    const std::string path = Path("nothing.bmp");
    EXPECT_EQ(render.bmpCap(path.c_str()), 0);
    EXPECT_EQ(render.Redraw(nullptr, 0, nullptr, nullptr, 0, 0, 0), 1) << "nothing remembered: nothing drawn";
    int w = 0, h = 0;
    EXPECT_EQ(render.GetPictureSize(&w, &h), 1);
    EXPECT_EQ(w, 0);
    EXPECT_STREQ(sorvik_dll::DirectDrawErrorName(DDERR_SURFACELOST), "DDERR_SURFACELOST");
    EXPECT_STREQ(sorvik_dll::DirectDrawErrorName(0x12345), "Unknown error");
}

}  // namespace
