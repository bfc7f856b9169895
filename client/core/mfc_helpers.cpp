#include "mfc_helpers.h"

#include "vistrel_app.h"

BOOL CheckEditNumber(CEdit* edit, const CString& allowed, CString& lastGood, int maximum, int minimum,
                     BOOL checkRange, BOOL refuseLeadingZero, const CString& zeroText) {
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

BOOL FilterDialogKeys(const MSG* pMsg) {
    return pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_ESCAPE || pMsg->wParam == VK_RETURN);
}

void DrawRubberBand(HDC dc, const RECT& r) {
    HPEN pen = ::CreatePen(PS_SOLID, 2, RGB(255, 0, 0));
    HGDIOBJ oldPen = ::SelectObject(dc, pen);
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

Gdiplus::Image* LoadSkinImage(LPCTSTR name) {
    Gdiplus::Image* image = Gdiplus::Image::FromFile(theApp.m_strSkinDir + name);
    if (image && image->GetLastStatus() != Gdiplus::Ok) {
        delete image;
        image = nullptr;
    }
    return image;
}

void SetUpSideTree(CTreeCtrl& tree, CImageList& images) {
    tree.SetBkColor(RGB(163, 146, 121));
    LoadTreeImages(images, theApp.m_strSkinDir);
    tree.SetImageList(&images, TVSIL_NORMAL);
}

void LoadTreeImages(CImageList& list, const CString& skinDir) {
    list.Create(18, 18, ILC_COLOR32 | ILC_MASK, 2, 2);
    HBITMAP picture = HBITMAP(::LoadImageW(nullptr, skinDir + L"ImageList.bmp", IMAGE_BITMAP, 0, 0,
                                           LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    if (!picture) return;
    CBitmap bitmap;
    bitmap.Attach(picture);
    list.Add(&bitmap, RGB(205, 205, 207));
}
