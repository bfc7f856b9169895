// The DirectDraw renderer under Wine: decoded clips drawn into a window 2 pixels larger than
// the picture; the screen inside the one-pixel border equals the picture converted by the
// colour formula.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "library.h"
#include "media.h"
#include "window_renderer.h"
#include "winrig.h"

namespace qdplay {
namespace {

HWND MakeWindow(int clientWidth, int clientHeight) {
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"RendererTestWindow";
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        RegisterClassW(&wc);
        registered = true;
    }
    RECT r{0, 0, clientWidth, clientHeight};
    AdjustWindowRect(&r, WS_POPUP, FALSE);
    HWND w = CreateWindowW(L"RendererTestWindow", L"renderer", WS_POPUP | WS_VISIBLE, 20, 20, r.right - r.left,
                           r.bottom - r.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    rig::PumpUntil([] { return false; }, 100);
    return w;
}

// The first picture of a clip, decoded with the given codec byte.
bool FirstPicture(StreamDecoder& dec, const char* clip, uint8_t codec, PictureDesc* pic) {
    for (const auto& unit : hisi_test::AccessUnits(hisi_test::ReadMedia(clip))) {
        NetFrameHeader h = MakeFrameHeader(kFrameI, uint32_t(unit.size()));
        h.codec = codec;
        h.width = 352;
        h.height = 288;
        if (dec.Decode(h, unit.data(), uint32_t(unit.size()), pic)) return true;
    }
    return false;
}

class RendererTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(InitPlayLib(), kOk); }
    void TearDown() override { DeinitPlayLib(); }
};

TEST_F(RendererTest, DecodedPictureShowsInsideTheBorder) {
    struct Case {
        const wchar_t* name;
        uint8_t codec;
        bool stretchSurface;
    } cases[] = {{L"kit", 0, false}, {L"ffmpeg", 2, false}, {L"stretch_surface", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name);
        StreamDecoder dec(Lib().decoders);
        PictureDesc pic;
        ASSERT_TRUE(FirstPicture(dec, "cif.h264", c.codec, &pic));
        HWND w = MakeWindow(int(pic.width) + 2, int(pic.height) + 2);
        WindowRenderer renderer(Lib().monitors);
        renderer.forceStretchSurface(c.stretchSurface);
        RenderSettings settings;
        ASSERT_TRUE(renderer.Draw(w, pic, settings));
        ASSERT_TRUE(renderer.Present(settings));
        EXPECT_EQ(renderer.bytesPerPixel(), 4);
        // The blit reaches the screen when the window surface is flushed.
        auto expected = [&](uint32_t x, uint32_t y) {
            Bgr m = YuvToBgr(pic.y[y * pic.yStride + x], pic.u[(y / 2) * pic.uvStride + x / 2],
                             pic.v[(y / 2) * pic.uvStride + x / 2]);
            return unsigned(m.r) << 16 | unsigned(m.g) << 8 | m.b;
        };
        rig::Image shot;
        rig::PumpUntil([&] {
            shot = rig::Capture(w, rig::From::Screen);
            return shot.width > 100 && shot.At(101, 101) == expected(100, 100);
        }, 3000);
        rig::SavePng(shot, std::wstring(L"renderer_") + c.name + L".png");
        ASSERT_EQ(shot.width, int(pic.width) + 2);
        int wrong = 0;
        for (uint32_t y = 0; y < pic.height; ++y) {
            for (uint32_t x = 0; x < pic.width; ++x) {
                wrong += shot.At(int(x) + 1, int(y) + 1) != expected(x, y);
            }
        }
        EXPECT_EQ(wrong, 0);
        DestroyWindow(w);
    }
}

}  // namespace
}  // namespace qdplay
