// Each platform service the project builds on, exercised the way the code will use it.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "winrig.h"

#include <ddraw.h>
#include <gdiplus.h>
#include <msxml2.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

// The folder is joined on without a separator, so ProgramDir() has to end in one.
std::wstring TestData(const wchar_t* name) { return rig::ProgramDir() + L"testdata\\" + name; }

// The length -1 makes both calls count the closing null, so n is one more than the text's bytes
// and the resize drops it: two Chinese characters give n = 7 and a string of 6 bytes, an empty
// text n = 1 and an empty string.
std::string Utf8(const std::wstring& w) {
    int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string s(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, &s[0], n, nullptr, nullptr);
    s.resize(size_t(n - 1));
    return s;
}

// {2933BF95-7B36-11d2-B20E-00C04F983E60}: not defined by the mingw import libraries.
const IID kIID_IXMLDOMDocument2 = {0x2933bf95, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};
// Differs from the id above only in its first field; the MSXML test asks a loaded document for
// this older interface too.
const IID kIID_IXMLDOMDocument = {0x2933bf81, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};

}  // namespace

// One character drawn black on white in a 32 x 32 picture of a font of the face and weight.
std::vector<uint32_t> Glyph(const wchar_t* face, int weight, wchar_t ch) {
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = 32;
    // A negative height stores the top row first. At 32 bits a pixel the rows have no padding, so
    // the picture is exactly 32 * 32 values in a row.
    bi.bmiHeader.biHeight = -32;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ oldBmp = SelectObject(dc, bmp);
    // A new DIB section is all zeros, that is black, and the default black text would not show on
    // it.
    PatBlt(dc, 0, 0, 32, 32, WHITENESS);
    // A negative height sets the character height, here 20 pixels, which leaves room in the
    // picture for text starting at 2, 2.
    HFONT font = CreateFontW(-20, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
    HGDIOBJ oldFont = SelectObject(dc, font);
    TextOutW(dc, 2, 2, &ch, 1);
    // GDI may still hold drawing calls in a batch; they must be carried out before the bits are
    // read directly.
    GdiFlush();
    // The pixels are copied out because the memory behind bits goes away with the bitmap.
    std::vector<uint32_t> out(static_cast<const uint32_t*>(bits), static_cast<const uint32_t*>(bits) + 32 * 32);
    // A font or bitmap must not be deleted while a DC has it selected, so the old objects go back
    // first.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBmp);
    DeleteObject(font);
    DeleteObject(bmp);
    DeleteDC(dc);
    return out;
}

// Chinese texts in the faces the windows use, plain and bold: two characters drawn alike are
// the missing-glyph box, which a face without a working link to a CJK font draws.
TEST(Platform, ChineseDrawsItsGlyphsInTheWindowsFacesPlainAndBold) {
    // The last face is SimSun under its Chinese name.
    for (const wchar_t* face : {L"MS Shell Dlg", L"Tahoma", L"Arial", L"\u5b8b\u4f53"})
        for (int weight : {FW_NORMAL, FW_BOLD}) {
            SCOPED_TRACE(::testing::Message() << Utf8(face) << " weight " << weight);
            EXPECT_TRUE(Glyph(face, weight, L'\u4e2d') != Glyph(face, weight, L'\u56fd')) << "boxes";
        }
}

TEST(Platform, GdiPlusLoadsAPngWithAlpha) {
    Gdiplus::GdiplusStartupInput in;
    ULONG_PTR token = 0;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &in, nullptr), Gdiplus::Ok);
    {
        // The inner block destroys the bitmap before GdiplusShutdown, which no GDI+ object may
        // outlive.
        Gdiplus::Bitmap bmp(TestData(L"quadrants.png").c_str());
        ASSERT_EQ(bmp.GetLastStatus(), Gdiplus::Ok);
        EXPECT_EQ(bmp.GetWidth(), 16u);
        EXPECT_EQ(bmp.GetHeight(), 8u);
        Gdiplus::Color c;
        bmp.GetPixel(1, 1, &c);
        // GetValue packs alpha, red, green and blue from the top byte down, so this is opaque red.
        // The three points lie in different quarters of the 16 x 8 picture: upper left, upper
        // right and lower left.
        EXPECT_EQ(c.GetValue(), 0xFFFF0000u);
        bmp.GetPixel(12, 1, &c);
        EXPECT_EQ(c.GetAlpha(), 128);
        EXPECT_EQ(c.GetGreen(), 255);
        bmp.GetPixel(3, 6, &c);
        EXPECT_EQ(c.GetValue(), 0xFF0000FFu);
    }
    Gdiplus::GdiplusShutdown(token);
}

TEST(Platform, MsxmlLoadsAFileAndAnswersXPath) {
    // SUCCEEDED also takes S_FALSE, the answer when the thread has COM already; that too must be
    // paired with CoUninitialize.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(L"Msxml2.DOMDocument", &clsid), S_OK);
    IXMLDOMDocument2* doc = nullptr;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, kIID_IXMLDOMDocument2,
                               reinterpret_cast<void**>(&doc)),
              S_OK);
    // With async off, load returns only once the document is parsed, so its result and the query
    // below can be checked at once.
    doc->put_async(VARIANT_FALSE);
    VARIANT path;
    VariantInit(&path);
    path.vt = VT_BSTR;
    path.bstrVal = SysAllocString(TestData(L"sample.xml").c_str());
    VARIANT_BOOL ok = VARIANT_FALSE;
    EXPECT_EQ(doc->load(path, &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE);
    // The variant owns the BSTR put into it, so clearing it frees the path.
    VariantClear(&path);

    VARIANT lang;
    VariantInit(&lang);
    lang.vt = VT_BSTR;
    lang.bstrVal = SysAllocString(L"XPath");
    BSTR prop = SysAllocString(L"SelectionLanguage");
    // MSXML 3 reads queries as the older XSLPattern unless told otherwise. setProperty is a member
    // of IXMLDOMDocument2, not of the plain document interface.
    EXPECT_EQ(doc->setProperty(prop, lang), S_OK);
    SysFreeString(prop);
    VariantClear(&lang);

    BSTR query = SysAllocString(L"/Root/Item[@name='second']");
    IXMLDOMNode* node = nullptr;
    // A query without a match returns S_FALSE and a null node, so asserting S_OK also guards the
    // use of node below.
    ASSERT_EQ(doc->selectSingleNode(query, &node), S_OK);
    SysFreeString(query);
    BSTR text = nullptr;
    node->get_text(&text);
    EXPECT_STREQ(text, L"\u4e2d\u6587");
    SysFreeString(text);
    node->Release();

    IXMLDOMDocument* plain = nullptr;
    EXPECT_EQ(doc->QueryInterface(kIID_IXMLDOMDocument, reinterpret_cast<void**>(&plain)), S_OK);
    if (plain) plain->Release();
    doc->Release();
    CoUninitialize();
}

TEST(Platform, DirectDraw7BlitsAnOffscreenSurfaceIntoAWindow) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = HBRUSH(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = L"DDrawProbe";
    RegisterClassW(&wc);
    HWND wnd = CreateWindowW(L"DDrawProbe", L"ddraw", WS_POPUP | WS_VISIBLE, 100, 100, 160, 120, nullptr, nullptr,
                             wc.hInstance, nullptr);
    ASSERT_NE(wnd, nullptr);
    // The condition never holds, so only the limit of 100 ends this wait.
    rig::PumpUntil([] { return false; }, 100);

    IDirectDraw7* dd = nullptr;
    ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&dd), IID_IDirectDraw7, nullptr), DD_OK);
    // DirectDraw wants the cooperative level set before surfaces are created; the normal level
    // leaves the display mode alone.
    ASSERT_EQ(dd->SetCooperativeLevel(wnd, DDSCL_NORMAL), DD_OK);

    DDSURFACEDESC2 sd = {};
    sd.dwSize = sizeof sd;
    sd.dwFlags = DDSD_CAPS;
    // The primary surface is the screen itself, so its size and format are not given.
    sd.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    IDirectDrawSurface7* primary = nullptr;
    ASSERT_EQ(dd->CreateSurface(&sd, &primary, nullptr), DD_OK);
    IDirectDrawClipper* clipper = nullptr;
    ASSERT_EQ(dd->CreateClipper(0, &clipper, nullptr), DD_OK);
    // The clipper keeps blits to the primary surface within the visible part of this window.
    EXPECT_EQ(clipper->SetHWnd(0, wnd), DD_OK);
    EXPECT_EQ(primary->SetClipper(clipper), DD_OK);

    sd = {};
    sd.dwSize = sizeof sd;
    sd.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    sd.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    sd.dwWidth = 64;
    sd.dwHeight = 48;
    sd.ddpfPixelFormat.dwSize = sizeof sd.ddpfPixelFormat;
    sd.ddpfPixelFormat.dwFlags = DDPF_RGB;
    sd.ddpfPixelFormat.dwRGBBitCount = 32;
    // The masks fix the layout as 0x00RRGGBB whatever the screen's format, so the fill value
    // 0x0000FF00 below is green.
    sd.ddpfPixelFormat.dwRBitMask = 0xFF0000;
    sd.ddpfPixelFormat.dwGBitMask = 0x00FF00;
    sd.ddpfPixelFormat.dwBBitMask = 0x0000FF;
    IDirectDrawSurface7* off = nullptr;
    ASSERT_EQ(dd->CreateSurface(&sd, &off, nullptr), DD_OK);
    DDSURFACEDESC2 lk = {};
    lk.dwSize = sizeof lk;
    ASSERT_EQ(off->Lock(nullptr, &lk, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr), DD_OK);
    for (DWORD y = 0; y < lk.dwHeight; ++y) {
        // Rows are lPitch bytes apart, which may be more than the 64 * 4 = 256 bytes of their
        // pixels.
        auto* row = reinterpret_cast<DWORD*>(static_cast<BYTE*>(lk.lpSurface) + y * lk.lPitch);
        for (DWORD x = 0; x < lk.dwWidth; ++x) row[x] = 0x0000FF00;
    }
    off->Unlock(nullptr);

    RECT dst;
    GetClientRect(wnd, &dst);
    // The primary surface counts from the screen's origin, so the client rectangle's two corners
    // become screen points: 0, 0, 160, 120 at window position 100, 100 turns into 100, 100, 260,
    // 220.
    MapWindowPoints(wnd, nullptr, reinterpret_cast<POINT*>(&dst), 2);
    // The 64 x 48 source is stretched to the 160 x 120 client area, 2.5 times each way.
    EXPECT_EQ(primary->Blt(&dst, off, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    // The blit reaches the screen when the window surface is flushed.
    unsigned centre = 0;
    rig::PumpUntil([&] {
        rig::Image img = rig::Capture(wnd, true);
        // An image of width 0 counts as black, which is also the window's background, so the wait
        // goes on until the green arrives.
        centre = img.width ? img.At(img.width / 2, img.height / 2) : 0;
        return centre == 0x00FF00u;
    }, 3000);
    EXPECT_EQ(centre, 0x00FF00u);

    off->Release();
    clipper->Release();
    primary->Release();
    dd->Release();
    DestroyWindow(wnd);
}

TEST(Platform, WinsockTalksOverLoopback) {
    WSADATA wsa;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    int len = sizeof addr;
    // The port was left 0, so bind picked a free one; this writes it into addr, where connect
    // finds it.
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    EXPECT_NE(addr.sin_port, 0);

    SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // The listen queue completes the connection before accept is called, so one thread can play
    // both ends.
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    SOCKET server = accept(listener, nullptr, nullptr);
    ASSERT_NE(server, INVALID_SOCKET);
    EXPECT_EQ(send(client, "ping", 4, 0), 4);
    // The zeroed buffer is longer than the 4 bytes sent, which leaves the text null-terminated for
    // the comparison.
    char buf[8] = {};
    EXPECT_EQ(recv(server, buf, sizeof buf, 0), 4);
    EXPECT_STREQ(buf, "ping");
    closesocket(server);
    closesocket(client);
    closesocket(listener);
    WSACleanup();
}

TEST(Platform, SqlCipherOpensAKeyedFileAndRefusesAWrongKey) {
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    // The process id keeps test runs at the same time from sharing a file.
    std::wstring wpath = std::wstring(tmp) + L"vistrel_keyed_" + std::to_wstring(GetCurrentProcessId()) + L".db";
    std::string path = Utf8(wpath);
    DeleteFileW(wpath.c_str());

    // sqlite3_key has to come before the first statement. It does not check the key against the
    // file, so it returns SQLITE_OK for the wrong one too; the mismatch shows at the first read.
    // The caller closes the connection.
    auto open = [&](const char* key) {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_key(db, key, int(strlen(key))), SQLITE_OK);
        return db;
    };
    sqlite3* db = open("correct horse");
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t(v TEXT); INSERT INTO t VALUES('kept');", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    std::ifstream raw(std::filesystem::path(wpath), std::ios::binary);
    std::string head(16, '\0');
    raw.read(&head[0], 16);
    // An unencrypted database starts with this text, so its absence shows that the file was not
    // written plain.
    EXPECT_NE(head.substr(0, 15), "SQLite format 3");
    raw.close();

    db = open("wrong key");
    EXPECT_EQ(sqlite3_exec(db, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr), SQLITE_NOTADB);
    sqlite3_close(db);

    db = open("correct horse");
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT v FROM t", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    // The column's text belongs to the statement and is valid only until the statement is stepped
    // again or finalized.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "kept");
    sqlite3_finalize(st);
    sqlite3_close(db);
    DeleteFileW(wpath.c_str());
}

TEST(Platform, AvcodecLoadedByNameDecodesAnH264Clip) {
    HMODULE avutil = LoadLibraryW(L"avutil-57.dll");
    HMODULE avcodec = LoadLibraryW(L"avcodec-59.dll");
    ASSERT_NE(avutil, nullptr);
    ASSERT_NE(avcodec, nullptr);
// The headers supply only each function's type; the address comes from the loaded DLL, so nothing
// is linked. The step through void (*)() keeps the compiler from warning about the cast between
// function types.
#define LOAD(mod, fn) auto p_##fn = reinterpret_cast<decltype(&fn)>(reinterpret_cast<void (*)()>(GetProcAddress(mod, #fn))); ASSERT_NE(p_##fn, nullptr)
    LOAD(avcodec, avcodec_find_decoder);
    LOAD(avcodec, avcodec_alloc_context3);
    LOAD(avcodec, avcodec_open2);
    LOAD(avcodec, avcodec_send_packet);
    LOAD(avcodec, avcodec_receive_frame);
    LOAD(avcodec, avcodec_free_context);
    LOAD(avcodec, av_parser_init);
    LOAD(avcodec, av_parser_parse2);
    LOAD(avcodec, av_parser_close);
    LOAD(avcodec, av_packet_alloc);
    LOAD(avcodec, av_packet_free);
    LOAD(avutil, av_frame_alloc);
    LOAD(avutil, av_frame_free);
#undef LOAD

    std::ifstream in(std::filesystem::path(TestData(L"clip.h264")), std::ios::binary);
    std::vector<uint8_t> stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(stream.size(), 100u);
    // The parser and decoder may read beyond the end of their input, so zeros follow it; payload
    // leaves them out of the count.
    stream.resize(stream.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    size_t payload = stream.size() - AV_INPUT_BUFFER_PADDING_SIZE;

    const AVCodec* codec = p_avcodec_find_decoder(AV_CODEC_ID_H264);
    ASSERT_NE(codec, nullptr);
    AVCodecContext* ctx = p_avcodec_alloc_context3(codec);
    ASSERT_EQ(p_avcodec_open2(ctx, codec, nullptr), 0);
    // The clip is a bare byte stream without packet bounds; the parser finds where each frame's
    // data ends.
    AVCodecParserContext* parser = p_av_parser_init(AV_CODEC_ID_H264);
    AVPacket* pkt = p_av_packet_alloc();
    AVFrame* frame = p_av_frame_alloc();
    int frames = 0, width = 0, height = 0, format = -1;
    // Takes frames until the decoder wants more input or is at its end, keeping the last one's
    // size and format.
    auto drain = [&] {
        while (p_avcodec_receive_frame(ctx, frame) == 0) {
            ++frames;
            width = frame->width;
            height = frame->height;
            format = frame->format;
        }
    };
    size_t pos = 0;
    while (pos < payload) {
        // A call may consume bytes without completing a packet; size is then 0 and the loop just
        // moves on by used.
        int used = p_av_parser_parse2(parser, ctx, &pkt->data, &pkt->size, stream.data() + pos, int(payload - pos),
                                      AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        ASSERT_GE(used, 0);
        pos += size_t(used);
        if (pkt->size) {
            EXPECT_EQ(p_avcodec_send_packet(ctx, pkt), 0);
            // Emptying the decoder after each packet leaves it ready to accept the next.
            drain();
        }
    }
    // The parser sees the end of a frame by the start of the next, so empty input makes it give up
    // the last one.
    p_av_parser_parse2(parser, ctx, &pkt->data, &pkt->size, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (pkt->size) {
        p_avcodec_send_packet(ctx, pkt);
        drain();
    }
    // A null packet tells the decoder that the input is over, and it hands out the frames it still
    // held back.
    p_avcodec_send_packet(ctx, nullptr);
    drain();
    EXPECT_EQ(frames, 12);
    EXPECT_EQ(width, 176);
    EXPECT_EQ(height, 144);
    EXPECT_EQ(format, AV_PIX_FMT_YUV420P);

    // These calls run code inside the DLLs, so they come before FreeLibrary.
    p_av_frame_free(&frame);
    p_av_packet_free(&pkt);
    p_av_parser_close(parser);
    p_avcodec_free_context(&ctx);
    FreeLibrary(avcodec);
    FreeLibrary(avutil);
}
