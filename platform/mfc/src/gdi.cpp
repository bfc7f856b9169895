/*
 * Wraps GDI handles and device contexts in objects and decides who releases them. Owning wrappers
 * free their handle on destruction or replacement, while FromHandle gives out per-thread temporary
 * wrappers that must lose their handle before being deleted. The window DC classes acquire a DC in
 * the constructor and detach it in the destructor, so that the CDC base doesn't delete what has to
 * be released another way. Creation helpers pass new handles to Attach, which turns a null handle
 * into FALSE.
 */
#include "state.h"

IMPLEMENT_DYNCREATE(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)
IMPLEMENT_DYNCREATE(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CDC)

CGdiObject* CGdiObject::FromHandle(HGDIOBJ hObject) {
    if (!hObject) return nullptr;
    // Repeated calls for one handle on one thread share a wrapper. It lasts only until
    // DeleteTempMap, so callers must not store the pointer.
    CGdiObject*& slot = AfxGetThreadState()->tempGdi[hObject];
    if (!slot) slot = new CGdiObject;
    slot->m_hObject = hObject;
    return slot;
}

void CGdiObject::DeleteTempMap() {
    auto& temp = AfxGetThreadState()->tempGdi;
    for (auto& kv : temp) {
        kv.second->m_hObject = nullptr;  // temporary wrappers never own the object
        delete kv.second;
    }
    temp.clear();
}

BOOL CGdiObject::Attach(HGDIOBJ hObject) {
    if (!hObject) return FALSE;
    // The object held before is deleted, so one wrapper can be reused for several creations. A
    // null handle returns earlier and leaves the old object in place.
    DeleteObject();
    m_hObject = hObject;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ h = m_hObject;
    m_hObject = nullptr;
    return h;
}

BOOL CGdiObject::DeleteObject() {
    if (!m_hObject) return FALSE;
    // Detaching first leaves the wrapper empty even if the system refuses to delete the object.
    HGDIOBJ h = Detach();
    return ::DeleteObject(h);
}

CDC::~CDC() {
    // Suits DCs made by CreateDC or CreateCompatibleDC. Those from GetDC or BeginPaint have to be
    // detached before this runs.
    if (m_hDC) ::DeleteDC(Detach());
}

CDC* CDC::FromHandle(HDC hDC) {
    if (!hDC) return nullptr;
    CDC*& slot = AfxGetThreadState()->tempDC[hDC];
    if (!slot) slot = new CDC;
    slot->m_hDC = slot->m_hAttribDC = hDC;
    return slot;
}

void CDC::DeleteTempMap() {
    auto& temp = AfxGetThreadState()->tempDC;
    for (auto& kv : temp) {
        // The destructor would otherwise call DeleteDC on a handle these wrappers merely borrowed.
        kv.second->m_hDC = kv.second->m_hAttribDC = nullptr;
        delete kv.second;
    }
    temp.clear();
}

BOOL CDC::Attach(HDC hDC) {
    // Unlike CGdiObject::Attach, this refuses to replace a DC already held.
    if (!hDC || m_hDC) return FALSE;
    m_hDC = m_hAttribDC = hDC;
    return TRUE;
}

HDC CDC::Detach() {
    HDC h = m_hDC;
    m_hDC = m_hAttribDC = nullptr;
    return h;
}

BOOL CDC::DeleteDC() {
    if (!m_hDC) return FALSE;
    return ::DeleteDC(Detach());
}

CWnd* CDC::GetWindow() const { return CWnd::FromHandle(::WindowFromDC(m_hDC)); }

void CDC::FillSolidRect(LPCRECT lpRect, COLORREF clr) {
    // Opaque text output with no characters fills the rectangle with the background colour, so no
    // brush is created. The old colour is restored afterwards.
    COLORREF old = ::SetBkColor(m_hDC, clr);
    ::ExtTextOutW(m_hDC, 0, 0, ETO_OPAQUE, lpRect, nullptr, 0, nullptr);
    ::SetBkColor(m_hDC, old);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF clr) {
    RECT r{x, y, x + cx, y + cy};
    FillSolidRect(&r, clr);
}

CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(pWnd->m_hWnd) {
    AfxThreadState* state = AfxGetThreadState();
    // When a print DC is set for this window, painting goes there and BeginPaint is skipped. The
    // whole client area then counts as the area to paint.
    if (state->hPrintDC && state->hPrintWnd == m_hWnd) {
        m_bPrint = true;
        m_ps.hdc = state->hPrintDC;
        ::GetClientRect(m_hWnd, &m_ps.rcPaint);
        Attach(m_ps.hdc);
        return;
    }
    if (!Attach(::BeginPaint(m_hWnd, &m_ps))) AfxThrowNotSupportedException();
}
CPaintDC::~CPaintDC() {
    // EndPaint must match a BeginPaint, so it is skipped for a print DC. Detach follows in both
    // cases to keep ~CDC from deleting the handle.
    if (!m_bPrint) ::EndPaint(m_hWnd, &m_ps);
    Detach();
}

CClientDC::CClientDC(CWnd* pWnd) : m_hWnd(CWnd::AfxSafeHwnd(pWnd)) {
    if (!Attach(::GetDC(m_hWnd))) AfxThrowNotSupportedException();
}
// Detach runs while the arguments are evaluated, so the base destructor finds no DC left to
// delete.
CClientDC::~CClientDC() { ::ReleaseDC(m_hWnd, Detach()); }

CWindowDC::CWindowDC(CWnd* pWnd) : m_hWnd(CWnd::AfxSafeHwnd(pWnd)) {
    if (!Attach(::GetWindowDC(m_hWnd))) AfxThrowNotSupportedException();
}
CWindowDC::~CWindowDC() { ::ReleaseDC(m_hWnd, Detach()); }

void AfxDeleteTempMaps() {
    CWnd::DeleteTempMap();
    CDC::DeleteTempMap();
    CGdiObject::DeleteTempMap();
    CMenu::DeleteTempMap();
    CImageList::DeleteTempMap();
}

// ---- object creation that needs a DC or resources ----

BOOL CBrush::CreatePatternBrush(CBitmap* pBitmap) {
    return Attach(::CreatePatternBrush(HBITMAP(pBitmap->GetSafeHandle())));
}

BOOL CFont::CreatePointFontIndirect(const LOGFONT* lpLogFont, CDC* pDC) {
    // Without a DC the screen's is borrowed, and it must be released once the measuring is done.
    HDC hDC = pDC ? (pDC->m_hAttribDC ? pDC->m_hAttribDC : pDC->m_hDC) : ::GetDC(nullptr);
    LOGFONT lf = *lpLogFont;
    // Tenths of a point to device pixels, then back to logical units of the DC.
    POINT pt{0, ::MulDiv(::GetDeviceCaps(hDC, LOGPIXELSY), lpLogFont->lfHeight, 720)};
    // Converting the origin too and subtracting it cancels any window or viewport offset, leaving
    // a pure distance.
    POINT origin{0, 0};
    ::DPtoLP(hDC, &pt, 1);
    ::DPtoLP(hDC, &origin, 1);
    int h = pt.y - origin.y;
    // A negative height asks for character height without internal leading. At 96 dpi in MM_TEXT,
    // 120 tenths give 96 * 120 / 720 = 16, so lfHeight is -16. The absolute value covers mapping
    // modes whose y axis points up.
    lf.lfHeight = -(h < 0 ? -h : h);
    if (!pDC) ::ReleaseDC(nullptr, hDC);
    return CreateFontIndirect(&lf);
}

BOOL CFont::CreatePointFont(int nPointSize, LPCTSTR lpszFaceName, CDC* pDC) {
    LOGFONT lf = {};
    lf.lfCharSet = DEFAULT_CHARSET;
    // In tenths of a point, so 90 means 9 points; CreatePointFontIndirect converts it.
    lf.lfHeight = nPointSize;
    if (lpszFaceName) lstrcpynW(lf.lfFaceName, lpszFaceName, LF_FACESIZE);
    return CreatePointFontIndirect(&lf, pDC);
}

BOOL CBitmap::LoadBitmap(LPCTSTR lpszResourceName) {
    HINSTANCE hInst = AfxFindResourceHandle(lpszResourceName, RT_BITMAP);
    return Attach(::LoadBitmapW(hInst, lpszResourceName));
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight) {
    HDC hDC = pDC ? pDC->m_hDC : ::GetDC(nullptr);
    HBITMAP h = ::CreateCompatibleBitmap(hDC, nWidth, nHeight);
    if (!pDC) ::ReleaseDC(nullptr, hDC);
    return Attach(h);
}

void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF clrTopLeft, COLORREF clrBottomRight) {
    // The top and left edges stop one pixel short, so the top-right and bottom-left corners take
    // the second colour. For a 10 by 10 box at 0,0 the top edge covers x 0 to 8, and the right
    // edge is column 9.
    FillSolidRect(x, y, cx - 1, 1, clrTopLeft);
    FillSolidRect(x, y, 1, cy - 1, clrTopLeft);
    FillSolidRect(x + cx - 1, y, 1, cy, clrBottomRight);
    FillSolidRect(x, y + cy - 1, cx, 1, clrBottomRight);
}

void CDC::Draw3dRect(LPCRECT r, COLORREF clrTopLeft, COLORREF clrBottomRight) {
    Draw3dRect(r->left, r->top, r->right - r->left, r->bottom - r->top, clrTopLeft, clrBottomRight);
}

BOOL CDC::TransparentBlt(int xDest, int yDest, int nDestWidth, int nDestHeight, CDC* pSrcDC, int xSrc, int ySrc,
                         int nSrcWidth, int nSrcHeight, UINT clrTransparent) {
    return ::TransparentBlt(m_hDC, xDest, yDest, nDestWidth, nDestHeight, pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc,
                            ySrc, nSrcWidth, nSrcHeight, clrTransparent);
}
