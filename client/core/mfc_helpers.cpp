/*
 * Wraps framework types round the handle-based helpers of the same names, and adds small drawing,
 * text and tree helpers. Picture loading is the part with state: LoadSkinImage builds a path and
 * hands it to LoadPicture, which compares the file's time and size with a process-wide cache, lets
 * Decode read the file when they differ, and has MakeBitmap build a fresh bitmap from the stored
 * pixels. Callers therefore never share a bitmap, only the read-only pixels behind it.
 */
#include "mfc_helpers.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lang_ids.h"
#include "vistrel_app.h"

namespace {

// The pixels of a decoded picture file and the file's stamp when it was read.
struct DecodedPicture {
    FILETIME written{};
    DWORD sizeHigh = 0, sizeLow = 0;
    int width = 0, height = 0;
    std::vector<UINT32> argb;  // top-down rows of width pixels
};

// Guards g_pictures for the lookup and the store only, not for the decoding. Two threads that miss
// on the same file may both decode it, and the later store wins.
std::mutex g_picturesLock;
// Keyed by the path as given, so two spellings of one path make two entries. The shared pointers
// keep a picture alive for a thread still copying it while another replaces the entry.
std::map<std::wstring, std::shared_ptr<const DecodedPicture>> g_pictures;

// The stamp was taken before the file is opened. If the file changes in between, the entry carries
// the older stamp, so the next load sees a mismatch and decodes again.
std::shared_ptr<const DecodedPicture> Decode(LPCTSTR path, const WIN32_FILE_ATTRIBUTE_DATA& stamp) {
    std::unique_ptr<Gdiplus::Bitmap> file(Gdiplus::Bitmap::FromFile(path));
    if (!file || file->GetLastStatus() != Gdiplus::Ok) return nullptr;
    auto picture = std::make_shared<DecodedPicture>();
    picture->written = stamp.ftLastWriteTime;
    picture->sizeHigh = stamp.nFileSizeHigh;
    picture->sizeLow = stamp.nFileSizeLow;
    picture->width = int(file->GetWidth());
    picture->height = int(file->GetHeight());
    if (picture->width <= 0 || picture->height <= 0) return nullptr;
    Gdiplus::BitmapData bits{};
    Gdiplus::Rect all(0, 0, picture->width, picture->height);
    // Asking for 32-bit ARGB makes GDI+ convert other pixel formats, so the cache needs just one
    // layout.
    if (file->LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &bits) != Gdiplus::Ok) return nullptr;
    picture->argb.resize(size_t(picture->width) * size_t(picture->height));
    // Rows are copied one at a time because Stride may include padding or be negative for
    // bottom-up data; the signed ptrdiff_t keeps that direction.
    for (int y = 0; y < picture->height; ++y)
        memcpy(&picture->argb[size_t(y) * size_t(picture->width)],
               static_cast<const BYTE*>(bits.Scan0) + ptrdiff_t(y) * bits.Stride, size_t(picture->width) * 4);
    file->UnlockBits(&bits);
    return picture;
}

Gdiplus::Bitmap* MakeBitmap(const DecodedPicture& picture) {
    auto bitmap = std::make_unique<Gdiplus::Bitmap>(picture.width, picture.height, PixelFormat32bppARGB);
    if (bitmap->GetLastStatus() != Gdiplus::Ok) return nullptr;
    Gdiplus::BitmapData bits{};
    Gdiplus::Rect all(0, 0, picture.width, picture.height);
    if (bitmap->LockBits(&all, Gdiplus::ImageLockModeWrite, PixelFormat32bppARGB, &bits) != Gdiplus::Ok) return nullptr;
    for (int y = 0; y < picture.height; ++y)
        memcpy(static_cast<BYTE*>(bits.Scan0) + ptrdiff_t(y) * bits.Stride,
               &picture.argb[size_t(y) * size_t(picture.width)], size_t(picture.width) * 4);
    bitmap->UnlockBits(&bits);
    // Ownership passes to the caller here; on the early returns the unique_ptr frees the bitmap.
    return bitmap.release();
}

}  // namespace

BOOL CheckEditNumber(CEdit* edit, const CString& allowed, CString& lastGood, int maximum, int minimum, BOOL checkRange,
                     BOOL refuseLeadingZero, const CString& zeroText) {
    // The handle-based overload updates a std::wstring, so the last good text is copied out and
    // then back, whatever the result.
    std::wstring last = lastGood.str();
    BOOL ok = ::CheckEditNumber(edit ? edit->GetSafeHwnd() : nullptr, allowed, last, maximum, minimum, checkRange,
                                refuseLeadingZero, zeroText);
    lastGood = CString(last);
    return ok;
}

void CreateArialFont(CFont& font, int height) {
    LOGFONTW lf = MakeArialLogFont(height);
    font.CreateFontIndirect(&lf);
}

void DrawImageInRect(CDC* dc, const CRect& rect, BOOL stretch, Gdiplus::Image* image) {
    if (dc) ::DrawImageInRect(dc->GetSafeHdc(), rect, stretch, image);
}

void DrawImageTiled(CDC* dc, const CRect& rect, BOOL stretch, Gdiplus::Image* image) {
    if (dc) ::DrawImageTiled(dc->GetSafeHdc(), rect, stretch, image);
}

CString SystemErrorText(DWORD code) {
    // With ALLOCATE_BUFFER the system writes a pointer through this argument, hence the cast and
    // the LocalFree. IGNORE_INSERTS is needed because no arguments are passed for messages that
    // contain %1.
    wchar_t* text = nullptr;
    ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    CString s = text ? text : L"";
    if (text) ::LocalFree(text);
    // Strips any trailing run of these characters, so "Access is denied.\r\n" becomes "Access is
    // denied". A text left empty falls through to the numbered message.
    s.TrimRight(L"\r\n. ");
    if (s.IsEmpty()) s.Format(GetLangString(lang::kSystemErrorLu), code);
    return s;
}

CString FillTexts(CString text, std::initializer_list<CString> parts) {
    int from = 0;
    for (const CString& part : parts) {
        const int s = text.Find(L"%s", from), d = text.Find(L"%d", from);
        // Takes the nearer placeholder, or the one that exists; with neither, at is -1 and the
        // loop ends.
        const int at = s < 0 ? d : d < 0 ? s : std::min(s, d);
        if (at < 0) break;
        text = text.Left(at) + part + text.Mid(at + 2);
        // Searching resumes behind the inserted part. "%s of %d" with "a%d" and "5" first becomes
        // "a%d of %d" with from = 3, then "a%d of 5".
        from = at + part.GetLength();
    }
    return text;
}

BOOL FilterDialogKeys(const MSG* pMsg) {
    return pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_ESCAPE || pMsg->wParam == VK_RETURN);
}

void DrawRubberBand(HDC dc, const RECT& r) {
    HPEN pen = ::CreatePen(PS_SOLID, 2, RGB(255, 0, 0));
    HGDIOBJ oldPen = ::SelectObject(dc, pen);
    // The null brush leaves the picture inside the rectangle visible. Both old objects go back
    // before the pen is deleted, since a pen still selected into a DC must not be deleted.
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
    ::Rectangle(dc, r.left, r.top, r.right, r.bottom);
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldPen);
    ::DeleteObject(pen);
}

void DrawRecordMark(HDC dc, int height, int x, int y) {
    HFONT font = ::CreateFontW(height, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Arial");
    HGDIOBJ old = ::SelectObject(dc, font);
    const int mode = ::SetBkMode(dc, TRANSPARENT);
    const COLORREF colour = ::SetTextColor(dc, RGB(255, 0, 0));
    ::TextOutW(dc, x, y, L"R", 1);
    ::SetTextColor(dc, colour);
    ::SetBkMode(dc, mode);
    ::SelectObject(dc, old);
    ::DeleteObject(font);
}

BOOL EraseBackgroundBlack(CWnd* wnd, CDC* dc) {
    CRect client;
    wnd->GetClientRect(&client);
    dc->FillSolidRect(&client, RGB(0, 0, 0));
    return TRUE;
}

Gdiplus::Image* LoadSkinImage(LPCTSTR name) { return LoadPicture(theApp.m_strSkinDir + name); }

Gdiplus::Bitmap* LoadPicture(LPCTSTR path) {
    // Asked on each call, before the cache, so a file that has been deleted gives null even if its
    // pixels are still stored.
    WIN32_FILE_ATTRIBUTE_DATA stamp{};
    if (!path || !::GetFileAttributesExW(path, GetFileExInfoStandard, &stamp)) return nullptr;
    std::shared_ptr<const DecodedPicture> picture;
    {
        std::lock_guard<std::mutex> lock(g_picturesLock);
        auto at = g_pictures.find(path);
        if (at != g_pictures.end() && ::CompareFileTime(&at->second->written, &stamp.ftLastWriteTime) == 0 &&
            at->second->sizeHigh == stamp.nFileSizeHigh && at->second->sizeLow == stamp.nFileSizeLow)
            picture = at->second;
    }
    if (!picture) {
        picture = Decode(path, stamp);
        // A failed decode stores nothing, so the next call tries the file again.
        if (!picture) return nullptr;
        std::lock_guard<std::mutex> lock(g_picturesLock);
        g_pictures[path] = picture;
    }
    return MakeBitmap(*picture);
}

void SetUpSideTree(CTreeCtrl& tree, CImageList& images) {
    tree.SetBkColor(RGB(163, 146, 121));
    LoadTreeImages(images, theApp.m_strSkinDir);
    // The tree keeps only the list's handle and does not destroy it, so images must outlive the
    // tree's use of it.
    tree.SetImageList(&images, TVSIL_NORMAL);
}

void LoadTreeImages(CImageList& list, const CString& skinDir) {
    list.Create(18, 18, ILC_COLOR32 | ILC_MASK, 2, 2);
    HBITMAP picture = HBITMAP(
        ::LoadImageW(nullptr, skinDir + L"ImageList.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    if (!picture) return;
    CBitmap bitmap;
    // CBitmap now owns the handle and deletes it on return; Add copies the pixels into the list,
    // cutting the strip by the list's width: 90 pixels would give five pictures of 18.
    bitmap.Attach(picture);
    list.Add(&bitmap, RGB(205, 205, 207));
}
