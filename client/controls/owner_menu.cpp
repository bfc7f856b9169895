/*
 * Paints the items of a skinned menu and loads picture files for drawing at a chosen size. CMyMenu
 * loads its two bitmaps once in the constructor; MeasureItem sets the item sizes and DrawItem
 * composes background, check mark and text in a CMemDC, which reaches the screen when it goes out
 * of scope. CPictureFile reads a whole file into memory, has OLE decode it, and holds one picture
 * until Free or the next Load. GetImageSize turns its metric units into pixels and Render scales
 * it into a rectangle.
 */
#include "owner_menu.h"

#include <vector>

#include "mem_dc.h"

#include "mfc_helpers.h"
#include "vistrel_app.h"

namespace {

HBITMAP LoadSkinBitmap(const CString& name) {
    // A file that cannot be loaded gives null, and the constructor then leaves that CBitmap empty.
    return HBITMAP(
        ::LoadImageW(nullptr, theApp.m_strSkinDir + name, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
}

SIZE BitmapSize(const CBitmap& bmp) {
    // The zeroed record gives 0 x 0 for an empty bitmap, which DrawItem relies on to place the
    // text.
    BITMAP bm{};
    if (bmp.GetSafeHandle()) ::GetObjectW(bmp.GetSafeHandle(), sizeof bm, &bm);
    return SIZE{bm.bmWidth, bm.bmHeight};
}

// Files larger than this are not pictures this client shows.
constexpr DWORD kMaxPictureFile = 256u << 20;

}  // namespace

// ---- CMyMenu ----

IMPLEMENT_DYNAMIC(CMyMenu, CMenu)

CMyMenu::CMyMenu(int itemWidth, int itemHeight) : m_nItemWidth(itemWidth), m_nItemHeight(itemHeight) {
    if (HBITMAP h = LoadSkinBitmap(L"MenuBK.bmp")) m_bmpBack.Attach(h);
    if (HBITMAP h = LoadSkinBitmap(L"MenuCheck.bmp")) m_bmpCheck.Attach(h);
}

CMyMenu::~CMyMenu() {
    m_bmpBack.DeleteObject();
    m_bmpCheck.DeleteObject();
}

void CMyMenu::MeasureItem(LPMEASUREITEMSTRUCT mis) {
    const auto* data = reinterpret_cast<const MenuItemData*>(mis->itemData);
    if (!data) return;
    switch (data->m_nKind) {
    case -1:
        mis->itemWidth = 0;
        mis->itemHeight = 0;
        break;
    case 0:
        mis->itemWidth = UINT(m_nItemWidth);
        mis->itemHeight = 4;
        break;
    case 1:
        mis->itemWidth = UINT(m_nItemWidth);
        mis->itemHeight = UINT(m_nItemHeight);
        break;
    default: break;
    }
}

void CMyMenu::DrawItem(LPDRAWITEMSTRUCT dis) {
    const auto* data = reinterpret_cast<const MenuItemData*>(dis->itemData);
    CRect item(dis->rcItem);
    int w = item.Width(), h = item.Height();
    if (w <= 0 || h <= 0) return;
    CDC* target = CDC::FromHandle(dis->hDC);
    CMemDC mem(target, &item);
    const int x0 = item.left, y0 = item.top;

    mem.FillSolidRect(&item, RGB(82, 82, 82));
    SIZE back = BitmapSize(m_bmpBack);
    CDC src;
    src.CreateCompatibleDC(target);
    if (m_bmpBack.GetSafeHandle()) {
        HGDIOBJ old = src.SelectObject(m_bmpBack.GetSafeHandle());
        mem.BitBlt(x0, y0, back.cx < w ? back.cx : w, back.cy < h ? back.cy : h, &src, 0, 0, SRCCOPY);
        src.SelectObject(old);
    }
    if ((dis->itemState & ODS_CHECKED) && m_bmpCheck.GetSafeHandle()) {
        SIZE check = BitmapSize(m_bmpCheck);
        HGDIOBJ old = src.SelectObject(m_bmpCheck.GetSafeHandle());
        mem.SetStretchBltMode(COLORONCOLOR);
        mem.StretchBlt(x0 + 2, y0 + 2, 14, 14, &src, 0, 0, check.cx, check.cy, SRCCOPY);
        src.SelectObject(old);
    }

    CFont font;
    CreateArialFont(font, 14);
    CFont* oldTargetFont = target->SelectObject(&font);
    CFont* oldMemFont = mem.SelectObject(&font);
    mem.SetTextColor(RGB(255, 255, 255));

    // The text column starts right of the background picture, or at the item's left edge when
    // there is none, since back is then 0 wide.
    CRect text(x0 + back.cx, y0, item.right, item.bottom);
    mem.FillSolidRect(&text, RGB(122, 105, 101));
    text.DeflateRect(1, 1);

    // An item without a record is drawn as a text item with no text.
    int kind = data ? data->m_nKind : 1;
    bool selected = (dis->itemState & ODS_SELECTED) != 0;
    bool disabled = (dis->itemState & (ODS_DISABLED | ODS_GRAYED)) != 0;
    if (kind == 0) {
        CPen pen(PS_SOLID, 1, RGB(197, 194, 184));
        CPen* oldPen = mem.SelectObject(&pen);
        // In a 4-pixel separator from y = 100, text runs from 101 to 103 and the line is at 102.
        int y = (text.top + text.bottom) / 2;
        mem.MoveTo(text.left, y);
        mem.LineTo(text.right, y);
        mem.SelectObject(oldPen);
    } else if (kind == 1) {
        if (selected && !disabled) {
            CPen pen(PS_SOLID, 1, RGB(49, 106, 197));
            CBrush brush(RGB(189, 203, 231));
            CPen* oldPen = mem.SelectObject(&pen);
            CBrush* oldBrush = mem.SelectObject(&brush);
            mem.Rectangle(&text);
            mem.SelectObject(oldPen);
            mem.SelectObject(oldBrush);
            mem.SetTextColor(RGB(0, 0, 0));
        } else {
            mem.SetTextColor(disabled ? RGB(192, 192, 192) : RGB(255, 255, 255));
        }
        mem.SetBkMode(TRANSPARENT);
        CRect line = text;
        line.left += 12;
        if (data) mem.DrawText(data->m_strText, &line, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    }

    // Both contexts must let go of the font before it is destroyed at the end of this method.
    target->SelectObject(oldTargetFont);
    mem.SelectObject(oldMemFont);
}

// ---- CPictureFile ----

CPictureFile::~CPictureFile() { Free(); }

void CPictureFile::Free() {
    if (m_pPicture) m_pPicture->Release();
    m_pPicture = nullptr;
}

BOOL CPictureFile::Load(LPCTSTR path) {
    HANDLE file = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Free();
        return 0;
    }
    LARGE_INTEGER size{};
    std::vector<BYTE> bytes;
    // Empty files and those above 256 MiB are refused before memory is reserved.
    bool ok = ::GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart <= kMaxPictureFile;
    if (ok) {
        bytes.reserve(size_t(size.QuadPart));
        BYTE block[4096];
        DWORD got = 0;
        while (ok && bytes.size() < size_t(size.QuadPart)) {
            // A read of 0 bytes counts as failure, so a file that ends early cannot keep the loop
            // running. A 5000-byte file takes two reads, 4096 and 904.
            ok = ::ReadFile(file, block, sizeof block, &got, nullptr) && got > 0;
            if (ok) bytes.insert(bytes.end(), block, block + got);
        }
    }
    ::CloseHandle(file);
    // The previous picture goes even when the read failed, so a failed Load leaves none.
    Free();
    if (!ok) return 0;

    HGLOBAL global = ::GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!global) return 0;
    memcpy(::GlobalLock(global), bytes.data(), bytes.size());
    ::GlobalUnlock(global);
    IStream* stream = nullptr;
    // TRUE makes the stream own the memory, so it is freed by hand only if no stream was made.
    if (FAILED(::CreateStreamOnHGlobal(global, TRUE, &stream))) {
        ::GlobalFree(global);
        return 0;
    }
    HRESULT hr =
        ::OleLoadPicture(stream, LONG(bytes.size()), TRUE, IID_IPicture, reinterpret_cast<void**>(&m_pPicture));
    stream->Release();
    if (hr != S_OK) {
        Free();
        return 0;
    }
    return 1;
}

// Sizes come in hundredths of a millimetre, 2540 to the inch: 2540 at 96 dots per inch gives 96
// pixels. Without a context, the screen's is borrowed and released.
CSize CPictureFile::GetImageSize(CDC* dc) {
    if (!m_pPicture) return CSize(0, 0);
    OLE_XSIZE_HIMETRIC hmWidth = 0;
    OLE_YSIZE_HIMETRIC hmHeight = 0;
    m_hrLast = m_pPicture->get_Width(&hmWidth);
    m_pPicture->get_Height(&hmHeight);
    HDC hdc = dc ? dc->GetSafeHdc() : nullptr;
    HDC screen = hdc ? nullptr : ::GetDC(nullptr);
    HDC use = hdc ? hdc : screen;
    CSize size(::MulDiv(hmWidth, ::GetDeviceCaps(use, LOGPIXELSX), 2540),
               ::MulDiv(hmHeight, ::GetDeviceCaps(use, LOGPIXELSY), 2540));
    if (screen) ::ReleaseDC(nullptr, screen);
    return size;
}

BOOL CPictureFile::Render(CDC* dc, RECT rect) {
    // An all-zero rectangle stands for the picture's natural size at (0, 0).
    if (rect.left == 0 && rect.top == 0 && rect.right == 0 && rect.bottom == 0) {
        CSize size = GetImageSize(dc);
        rect = RECT{0, 0, size.cx, size.cy};
    }
    if (m_pPicture && dc) {
        OLE_XSIZE_HIMETRIC hmWidth = 0;
        OLE_YSIZE_HIMETRIC hmHeight = 0;
        m_pPicture->get_Width(&hmWidth);
        m_pPicture->get_Height(&hmHeight);
        // The picture's metric y axis points up, so the source starts at its full height and runs
        // by a negative height; otherwise it would come out upside down.
        m_pPicture->Render(dc->GetSafeHdc(), rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, 0,
                           hmHeight, hmWidth, -hmHeight, nullptr);
    }
    return 1;
}
