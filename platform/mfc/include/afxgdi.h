// GDI wrappers: CDC wraps an HDC (CPaintDC, CClientDC, CWindowDC for the usual
// scopes), CGdiObject wraps an HGDIOBJ (CPen, CBrush, CFont, CBitmap, CRgn).
// FromHandle hands out temporary objects that live until idle time.
#pragma once
#include <windows.h>

#include "afxobj.h"
#include "afxstr.h"
#include "afxtypes.h"

// Turns GDI calls into members of objects that each hold a handle. A pen, brush, font, bitmap or
// region is filled by an inline Create member that hands the new handle to Attach, then passed by
// pointer to a CDC member, which takes the raw handle out again. The pen, brush, font or bitmap
// the DC held before comes back through FromHandle, so the caller can select it again before its
// own tool is deleted. Colours, modes, origins and clipping live in the GDI device context, not in
// CDC fields, so a change lasts until it is set back or undone by SaveDC and RestoreDC.
class CWnd;
class CBitmap;
class CDC;

// Wraps an HGDIOBJ; deletes it when owned and destroyed.
class CGdiObject : public CObject {
    DECLARE_DYNCREATE(CGdiObject)
public:
    CGdiObject() = default;
    // The derived wrappers add no data of their own, so this one destructor serves pens, brushes,
    // fonts, bitmaps and regions alike.
    ~CGdiObject() override { DeleteObject(); }
    // Kept as the generic handle type; the derived classes cast it to HPEN, HBRUSH and so on in
    // their conversion operators, so nothing here checks that the kind of handle matches the
    // class.
    HGDIOBJ m_hObject = nullptr;
    operator HGDIOBJ() const { return m_hObject; }
    HGDIOBJ GetSafeHandle() const { return SafeHandle(this); }
    // Static, with the wrapper as an ordinary argument, so a null pointer has a defined answer: a
    // null handle.
    static HGDIOBJ SafeHandle(const CGdiObject* p) { return p ? p->m_hObject : nullptr; }
    static CGdiObject* FromHandle(HGDIOBJ hObject);
    static void DeleteTempMap();
    // The inline creators pass the GDI result straight in without testing it, so a failed creation
    // arrives here as a null handle, and what this returns is all their caller learns of it.
    BOOL Attach(HGDIOBJ hObject);
    HGDIOBJ Detach();
    BOOL DeleteObject();
    // Copies at most nCount bytes of the object's description and returns the number of bytes
    // stored, 0 on failure. The structure has to fit the kind of object: LOGBRUSH for a brush,
    // BITMAP for a bitmap.
    int GetObject(int nCount, LPVOID lpObject) const { return ::GetObject(m_hObject, nCount, lpObject); }
    // Stock objects belong to the system: GetStockObject returns a shared handle and creates
    // nothing. The index must name the same kind of object as the wrapper it is called on.
    BOOL CreateStockObject(int nIndex) { return Attach(::GetStockObject(nIndex)); }
};

// Wraps an HPEN.
class CPen : public CGdiObject {
    DECLARE_DYNAMIC(CPen)
public:
    CPen() = default;
    // A constructor cannot return the BOOL of CreatePen, so a failure is dropped here; test
    // GetSafeHandle() afterwards, or default-construct and call CreatePen where the result
    // matters.
    CPen(int nPenStyle, int nWidth, COLORREF crColor) { CreatePen(nPenStyle, nWidth, crColor); }
    // The downcast is static and unchecked, so the handle must really be a pen's. The FromHandle
    // members of the other wrappers follow the same pattern and carry the same condition.
    static CPen* FromHandle(HPEN hPen) { return static_cast<CPen*>(CGdiObject::FromHandle(hPen)); }
    operator HPEN() const { return HPEN(m_hObject); }
    BOOL CreatePen(int nPenStyle, int nWidth, COLORREF crColor) {
        return Attach(::CreatePen(nPenStyle, nWidth, crColor));
    }
    // This overload makes cosmetic and geometric pens. lpStyle is an array of nStyleCount dash and
    // gap lengths, used with PS_USERSTYLE; for other styles the defaults of 0 and null are what
    // ExtCreatePen expects.
    BOOL CreatePen(int nPenStyle, int nWidth, const LOGBRUSH* pLogBrush, int nStyleCount = 0,
                   const DWORD* lpStyle = nullptr) {
        return Attach(::ExtCreatePen(DWORD(nPenStyle), DWORD(nWidth), pLogBrush, DWORD(nStyleCount), lpStyle));
    }
    BOOL CreatePenIndirect(LPLOGPEN lpLogPen) { return Attach(::CreatePenIndirect(lpLogPen)); }
    int GetLogPen(LOGPEN* pLogPen) { return GetObject(sizeof(LOGPEN), pLogPen); }
};

// Wraps an HBRUSH.
class CBrush : public CGdiObject {
    DECLARE_DYNAMIC(CBrush)
public:
    CBrush() = default;
    // As with the CPen constructor, the result of the creation is lost. Being explicit, it keeps a
    // bare COLORREF, which is only an integer, from silently turning into a brush.
    explicit CBrush(COLORREF crColor) { CreateSolidBrush(crColor); }
    static CBrush* FromHandle(HBRUSH hBrush) { return static_cast<CBrush*>(CGdiObject::FromHandle(hBrush)); }
    operator HBRUSH() const { return HBRUSH(m_hObject); }
    BOOL CreateSolidBrush(COLORREF crColor) { return Attach(::CreateSolidBrush(crColor)); }
    BOOL CreateSysColorBrush(int nIndex) { return Attach(::GetSysColorBrush(nIndex)); }
    BOOL CreateHatchBrush(int nIndex, COLORREF crColor) { return Attach(::CreateHatchBrush(nIndex, crColor)); }
    BOOL CreatePatternBrush(CBitmap* pBitmap);
    // For a pattern or hatch style the meaning of lbHatch changes with lbStyle, so both fields
    // have to be set together.
    BOOL CreateBrushIndirect(const LOGBRUSH* lpLogBrush) { return Attach(::CreateBrushIndirect(lpLogBrush)); }
    int GetLogBrush(LOGBRUSH* pLogBrush) { return GetObject(sizeof(LOGBRUSH), pLogBrush); }
};

// Wraps an HFONT.
class CFont : public CGdiObject {
    DECLARE_DYNAMIC(CFont)
public:
    static CFont* FromHandle(HFONT hFont) { return static_cast<CFont*>(CGdiObject::FromHandle(hFont)); }
    operator HFONT() const { return HFONT(m_hObject); }
    BOOL CreateFontIndirect(const LOGFONT* lpLogFont) { return Attach(::CreateFontIndirect(lpLogFont)); }
    // A negative nHeight asks for a character height and a positive one for a cell height, which
    // includes internal leading, so -16 gives somewhat larger letters than 16. The font mapper
    // picks the closest match, so success does not prove that the named face exists.
    BOOL CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                    BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision, BYTE nClipPrecision,
                    BYTE nQuality, BYTE nPitchAndFamily, LPCTSTR lpszFacename) {
        return Attach(::CreateFont(nHeight, nWidth, nEscapement, nOrientation, nWeight, bItalic, bUnderline,
                                   cStrikeOut, nCharSet, nOutPrecision, nClipPrecision, nQuality, nPitchAndFamily,
                                   lpszFacename));
    }
    // nPointSize is in tenths of a point, converted for pDC (the screen when null).
    BOOL CreatePointFont(int nPointSize, LPCTSTR lpszFaceName, CDC* pDC = nullptr);
    // lfHeight of *lpLogFont is in tenths of a point.
    BOOL CreatePointFontIndirect(const LOGFONT* lpLogFont, CDC* pDC = nullptr);
    int GetLogFont(LOGFONT* pLogFont) { return GetObject(sizeof(LOGFONT), pLogFont); }
};

// Wraps an HBITMAP.
class CBitmap : public CGdiObject {
    DECLARE_DYNAMIC(CBitmap)
public:
    static CBitmap* FromHandle(HBITMAP hBitmap) { return static_cast<CBitmap*>(CGdiObject::FromHandle(hBitmap)); }
    operator HBITMAP() const { return HBITMAP(m_hObject); }
    BOOL LoadBitmap(LPCTSTR lpszResourceName);
    // MAKEINTRESOURCE packs the id into a pointer value, which selects the string overload above.
    // Only the low 16 bits of the id survive.
    BOOL LoadBitmap(UINT nIDResource) { return LoadBitmap(MAKEINTRESOURCE(nIDResource)); }
    // The null instance makes LoadBitmap look among the system's predefined bitmaps instead of the
    // program's resources.
    BOOL LoadOEMBitmap(UINT nIDBitmap) { return Attach(::LoadBitmap(nullptr, MAKEINTRESOURCE(nIDBitmap))); }
    // lpBits may be null, which leaves the pixels undefined. When given, its scan lines must be
    // padded to 16 bits: a monochrome bitmap 10 pixels wide takes 2 bytes a row, and one 17 wide
    // takes 4.
    BOOL CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void* lpBits) {
        return Attach(::CreateBitmap(nWidth, nHeight, nPlanes, nBitcount, lpBits));
    }
    BOOL CreateBitmapIndirect(LPBITMAP lpBitmap) { return Attach(::CreateBitmapIndirect(lpBitmap)); }
    BOOL CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight);
    // Makes the same call as CreateCompatibleBitmap, so the two kinds of bitmap do not differ
    // here.
    BOOL CreateDiscardableBitmap(CDC* pDC, int nWidth, int nHeight) {
        return CreateCompatibleBitmap(pDC, nWidth, nHeight);
    }
    int GetBitmap(BITMAP* pBitMap) { return GetObject(sizeof(BITMAP), pBitMap); }
    DWORD SetBitmapBits(DWORD dwCount, const void* lpBits) { return ::SetBitmapBits(HBITMAP(m_hObject), dwCount, lpBits); }
    // dwCount is narrowed to a signed LONG for the API, so it must not exceed the LONG range.
    DWORD GetBitmapBits(DWORD dwCount, LPVOID lpBits) const {
        return DWORD(::GetBitmapBits(HBITMAP(m_hObject), LONG(dwCount), lpBits));
    }
    // The dimension is a note in units of 0.1 mm that GDI stores with the bitmap; it changes
    // neither the pixels nor how they are drawn. The return value is the previous dimension, and
    // it stays 0 by 0 if the call fails because s starts zeroed.
    CSize SetBitmapDimension(int nWidth, int nHeight) {
        SIZE s{};
        ::SetBitmapDimensionEx(HBITMAP(m_hObject), nWidth, nHeight, &s);
        return CSize(s);
    }
    CSize GetBitmapDimension() const {
        SIZE s{};
        ::GetBitmapDimensionEx(HBITMAP(m_hObject), &s);
        return CSize(s);
    }
};

// Wraps an HRGN.
class CRgn : public CGdiObject {
    DECLARE_DYNAMIC(CRgn)
public:
    static CRgn* FromHandle(HRGN hRgn) { return static_cast<CRgn*>(CGdiObject::FromHandle(hRgn)); }
    operator HRGN() const { return HRGN(m_hObject); }
    // The right and bottom edges lie outside the region: (0, 0, 10, 10) covers 0 to 9 each way, so
    // PtInRegion(9, 9) is true and PtInRegion(10, 10) is false.
    BOOL CreateRectRgn(int x1, int y1, int x2, int y2) { return Attach(::CreateRectRgn(x1, y1, x2, y2)); }
    BOOL CreateRectRgnIndirect(LPCRECT r) { return Attach(::CreateRectRgnIndirect(r)); }
    BOOL CreateEllipticRgn(int x1, int y1, int x2, int y2) { return Attach(::CreateEllipticRgn(x1, y1, x2, y2)); }
    BOOL CreateEllipticRgnIndirect(LPCRECT r) { return Attach(::CreateEllipticRgnIndirect(r)); }
    // x3 and y3 are the full width and height of the corner ellipse, not its radii: 20 and 20
    // round each corner with a radius of 10.
    BOOL CreateRoundRectRgn(int x1, int y1, int x2, int y2, int x3, int y3) {
        return Attach(::CreateRoundRectRgn(x1, y1, x2, y2, x3, y3));
    }
    BOOL CreatePolygonRgn(const POINT* lpPoints, int nCount, int nMode) {
        return Attach(::CreatePolygonRgn(lpPoints, nCount, nMode));
    }
    // The polygons lie back to back in lpPoints and nCount is the number of polygons, not of
    // points. With lpPolyCounts {4, 3} and nCount 2, the first polygon takes points 0 to 3, the
    // second points 4 to 6, and 7 points must be readable.
    BOOL CreatePolyPolygonRgn(const POINT* lpPoints, const INT* lpPolyCounts, int nCount, int nPolyFillMode) {
        return Attach(::CreatePolyPolygonRgn(lpPoints, lpPolyCounts, nCount, nPolyFillMode));
    }
    // The combining members need an existing region (CreateRectRgn(0, 0, 0, 0) first).
    int CombineRgn(const CRgn* pRgn1, const CRgn* pRgn2, int nCombineMode) {
        return ::CombineRgn(HRGN(m_hObject), HRGN(pRgn1->GetSafeHandle()), HRGN(pRgn2 ? pRgn2->GetSafeHandle() : nullptr),
                            nCombineMode);
    }
    int CopyRgn(const CRgn* pRgnSrc) { return ::CombineRgn(HRGN(m_hObject), HRGN(pRgnSrc->GetSafeHandle()), nullptr, RGN_COPY); }
    BOOL EqualRgn(const CRgn* pRgn) const { return ::EqualRgn(HRGN(m_hObject), HRGN(pRgn->GetSafeHandle())); }
    int OffsetRgn(int x, int y) { return ::OffsetRgn(HRGN(m_hObject), x, y); }
    int OffsetRgn(POINT p) { return OffsetRgn(p.x, p.y); }
    int GetRgnBox(LPRECT lpRect) const { return ::GetRgnBox(HRGN(m_hObject), lpRect); }
    BOOL PtInRegion(int x, int y) const { return ::PtInRegion(HRGN(m_hObject), x, y); }
    BOOL PtInRegion(POINT p) const { return PtInRegion(p.x, p.y); }
    BOOL RectInRegion(LPCRECT lpRect) const { return ::RectInRegion(HRGN(m_hObject), lpRect); }
    // Reshapes the region already held instead of creating one, so the handle stays the same and
    // Attach is not involved.
    void SetRectRgn(int x1, int y1, int x2, int y2) { ::SetRectRgn(HRGN(m_hObject), x1, y1, x2, y2); }
    void SetRectRgn(LPCRECT r) { SetRectRgn(r->left, r->top, r->right, r->bottom); }
};

// Wraps an HDC; deletes a DC it created when destroyed.
class CDC : public CObject {
    DECLARE_DYNCREATE(CDC)
public:
    CDC() = default;
    ~CDC() override;
    // Target of the drawing and state calls made inline in this class.
    HDC m_hDC = nullptr;
    // Read by GetTextExtent and GetTextMetrics, which fall back to m_hDC when this is null.
    // Keeping it apart lets text be measured against one device while output goes to another.
    HDC m_hAttribDC = nullptr;
    operator HDC() const { return m_hDC; }
    HDC GetSafeHdc() const { return SafeHdc(this); }
    static HDC SafeHdc(const CDC* p) { return p ? p->m_hDC : nullptr; }
    static CDC* FromHandle(HDC hDC);
    static void DeleteTempMap();
    BOOL Attach(HDC hDC);
    HDC Detach();
    BOOL DeleteDC();
    // A null pDC gives a memory DC compatible with the screen. A new memory DC starts with a 1 by
    // 1 monochrome bitmap, so a bitmap of the wanted size has to be selected before drawing into
    // it.
    BOOL CreateCompatibleDC(CDC* pDC) { return Attach(::CreateCompatibleDC(pDC ? pDC->m_hDC : nullptr)); }
    BOOL CreateDC(LPCTSTR lpszDriverName, LPCTSTR lpszDeviceName, LPCTSTR lpszOutput, const void* lpInitData) {
        return Attach(::CreateDC(lpszDriverName, lpszDeviceName, lpszOutput, static_cast<const DEVMODE*>(lpInitData)));
    }
    CWnd* GetWindow() const;

    int SaveDC() { return ::SaveDC(m_hDC); }
    // A positive nSavedDC is a value returned by SaveDC; a negative one counts back from the
    // present, so -1 undoes the latest save. States saved after the restored one are discarded
    // too.
    BOOL RestoreDC(int nSavedDC) { return ::RestoreDC(m_hDC, nSavedDC); }
    COLORREF SetTextColor(COLORREF crColor) { return ::SetTextColor(m_hDC, crColor); }
    COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
    COLORREF SetBkColor(COLORREF crColor) { return ::SetBkColor(m_hDC, crColor); }
    COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
    int SetBkMode(int nBkMode) { return ::SetBkMode(m_hDC, nBkMode); }
    // Works on raw handles and returns the previous one without a wrapper, so unlike the pointer
    // overloads below its result does not depend on the temporary objects.
    HGDIOBJ SelectObject(HGDIOBJ hObject) { return ::SelectObject(m_hDC, hObject); }
    // The returned wrapper may be a temporary one, so use it to restore the old pen within the
    // same piece of drawing rather than storing it. The brush, font and bitmap overloads behave
    // alike.
    CPen* SelectObject(CPen* pPen) { return CPen::FromHandle(HPEN(::SelectObject(m_hDC, pPen->GetSafeHandle()))); }
    CBrush* SelectObject(CBrush* pBrush) {
        return CBrush::FromHandle(HBRUSH(::SelectObject(m_hDC, pBrush->GetSafeHandle())));
    }
    CFont* SelectObject(CFont* pFont) {
        return CFont::FromHandle(HFONT(::SelectObject(m_hDC, pFont->GetSafeHandle())));
    }
    // GDI allows a bitmap in only one DC at a time, and only in a memory DC, so it must be
    // selected out of one before it goes into another.
    CBitmap* SelectObject(CBitmap* pBitmap) {
        return CBitmap::FromHandle(HBITMAP(::SelectObject(m_hDC, pBitmap->GetSafeHandle())));
    }
    // For a region GDI returns its kind (such as SIMPLEREGION) and not the former object, so there
    // is no handle to wrap and nothing to select back. The cast goes through INT_PTR because the
    // value arrives in a pointer-sized handle.
    int SelectObject(CRgn* pRgn) { return int(reinterpret_cast<INT_PTR>(::SelectObject(m_hDC, pRgn->GetSafeHandle()))); }
    CGdiObject* SelectStockObject(int nIndex) {
        return CGdiObject::FromHandle(::SelectObject(m_hDC, ::GetStockObject(nIndex)));
    }
    void FillSolidRect(LPCRECT lpRect, COLORREF clr);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF clr);
    // The right and bottom edges are not painted: a rectangle from 0 to 10 fills pixels 0 to 9 in
    // MM_TEXT.
    void FillRect(LPCRECT lpRect, CBrush* pBrush) { ::FillRect(m_hDC, lpRect, HBRUSH(pBrush->GetSafeHandle())); }
    // Outlines with the selected pen and fills with the selected brush; select a null brush to get
    // an outline alone.
    BOOL Rectangle(int x1, int y1, int x2, int y2) { return ::Rectangle(m_hDC, x1, y1, x2, y2); }
    BOOL Rectangle(LPCRECT r) { return ::Rectangle(m_hDC, r->left, r->top, r->right, r->bottom); }
    CPoint MoveTo(int x, int y) {
        POINT p;
        ::MoveToEx(m_hDC, x, y, &p);
        return CPoint(p);
    }
    BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
    BOOL TextOut(int x, int y, LPCTSTR lpszString, int nCount) { return ::TextOut(m_hDC, x, y, lpszString, nCount); }
    // Passes the stored length, so the text does not have to end at the first null character.
    // nCount in the other overload is likewise a count of characters, not bytes.
    BOOL TextOut(int x, int y, const CString& str) { return ::TextOut(m_hDC, x, y, str, str.GetLength()); }
    // nCount may be -1 for a null-terminated string. With DT_CALCRECT nothing is drawn and lpRect
    // is changed to fit the text, which is why it is not const.
    int DrawText(LPCTSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat) {
        return ::DrawText(m_hDC, lpszString, nCount, lpRect, nFormat);
    }
    int DrawText(const CString& str, LPRECT lpRect, UINT nFormat) {
        return ::DrawText(m_hDC, str, str.GetLength(), lpRect, nFormat);
    }
    // Measures with the font selected in the DC it reads, so select the font first. Line breaks
    // are not interpreted, and a failed call yields 0 by 0 because s starts zeroed.
    CSize GetTextExtent(LPCTSTR lpszString, int nCount) const {
        SIZE s{};
        ::GetTextExtentPoint32(m_hAttribDC ? m_hAttribDC : m_hDC, lpszString, nCount, &s);
        return CSize(s);
    }
    CSize GetTextExtent(const CString& str) const { return GetTextExtent(str, str.GetLength()); }
    // pSrcDC may be null for raster operations that use no source, such as BLACKNESS or PATCOPY.
    BOOL BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop) {
        return ::BitBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc, ySrc, dwRop);
    }
    COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
    COLORREF SetPixel(int x, int y, COLORREF crColor) { return ::SetPixel(m_hDC, x, y, crColor); }
    int GetDeviceCaps(int nIndex) const { return ::GetDeviceCaps(m_hDC, nIndex); }

    // Attributes and coordinates.
    int GetBkMode() const { return ::GetBkMode(m_hDC); }
    int SetROP2(int nDrawMode) { return ::SetROP2(m_hDC, nDrawMode); }
    int GetROP2() const { return ::GetROP2(m_hDC); }
    int SetStretchBltMode(int nMode) { return ::SetStretchBltMode(m_hDC, nMode); }
    int SetPolyFillMode(int nMode) { return ::SetPolyFillMode(m_hDC, nMode); }
    UINT SetTextAlign(UINT nFlags) { return ::SetTextAlign(m_hDC, nFlags); }
    int SetTextCharacterExtra(int n) { return ::SetTextCharacterExtra(m_hDC, n); }
    int SetMapMode(int nMapMode) { return ::SetMapMode(m_hDC, nMapMode); }
    int GetMapMode() const { return ::GetMapMode(m_hDC); }
    // Returns the previous origin, which can be handed to the POINT overload to restore it. A
    // failed call returns (0, 0), which looks the same as a real origin there.
    CPoint SetViewportOrg(int x, int y) {
        POINT p{};
        ::SetViewportOrgEx(m_hDC, x, y, &p);
        return CPoint(p);
    }
    CPoint SetViewportOrg(POINT p) { return SetViewportOrg(p.x, p.y); }
    CPoint GetViewportOrg() const {
        POINT p{};
        ::GetViewportOrgEx(m_hDC, &p);
        return CPoint(p);
    }
    // Moves relative to the current origin but returns the old one: from (10, 10), an offset of
    // (5, 0) returns (10, 10) and leaves (15, 10).
    CPoint OffsetViewportOrg(int x, int y) {
        POINT p{};
        ::OffsetViewportOrgEx(m_hDC, x, y, &p);
        return CPoint(p);
    }
    // The window origin is the logical point that lands on the viewport origin. In MM_TEXT device
    // x = logical x - window x + viewport x, so with window 100 and viewport 10, logical 130 lands
    // on 40.
    CPoint SetWindowOrg(int x, int y) {
        POINT p{};
        ::SetWindowOrgEx(m_hDC, x, y, &p);
        return CPoint(p);
    }
    CPoint SetWindowOrg(POINT p) { return SetWindowOrg(p.x, p.y); }
    CPoint GetWindowOrg() const {
        POINT p{};
        ::GetWindowOrgEx(m_hDC, &p);
        return CPoint(p);
    }
    CPoint GetCurrentPosition() const {
        POINT p{};
        ::GetCurrentPositionEx(m_hDC, &p);
        return CPoint(p);
    }
    void LPtoDP(LPPOINT lpPoints, int nCount = 1) const { ::LPtoDP(m_hDC, lpPoints, nCount); }
    // A RECT is four LONGs laid out like two POINTs, so {10, 20, 110, 70} is converted in place as
    // (10, 20) and (110, 70). In a mapping mode whose y axis points up, top can end up greater
    // than bottom; normalise before relying on the order.
    void LPtoDP(LPRECT lpRect) const { ::LPtoDP(m_hDC, reinterpret_cast<LPPOINT>(lpRect), 2); }
    void DPtoLP(LPPOINT lpPoints, int nCount = 1) const { ::DPtoLP(m_hDC, lpPoints, nCount); }
    void DPtoLP(LPRECT lpRect) const { ::DPtoLP(m_hDC, reinterpret_cast<LPPOINT>(lpRect), 2); }
    CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
    BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
    CPen* GetCurrentPen() const { return CPen::FromHandle(HPEN(::GetCurrentObject(m_hDC, OBJ_PEN))); }
    CBrush* GetCurrentBrush() const { return CBrush::FromHandle(HBRUSH(::GetCurrentObject(m_hDC, OBJ_BRUSH))); }
    CFont* GetCurrentFont() const { return CFont::FromHandle(HFONT(::GetCurrentObject(m_hDC, OBJ_FONT))); }
    CBitmap* GetCurrentBitmap() const { return CBitmap::FromHandle(HBITMAP(::GetCurrentObject(m_hDC, OBJ_BITMAP))); }
    // Chooses its DC the same way as GetTextExtent, so line heights and text widths come from the
    // same font and device.
    BOOL GetTextMetrics(LPTEXTMETRIC lpMetrics) const {
        return ::GetTextMetrics(m_hAttribDC ? m_hAttribDC : m_hDC, lpMetrics);
    }

    // Clipping.
    int GetClipBox(LPRECT lpRect) const { return ::GetClipBox(m_hDC, lpRect); }
    // Null removes the clip region altogether. GDI works from a copy, so the CRgn remains the
    // caller's and may be deleted at once. The region is in device units, unaffected by the
    // origins set above.
    int SelectClipRgn(CRgn* pRgn) { return ::SelectClipRgn(m_hDC, HRGN(pRgn ? pRgn->GetSafeHandle() : nullptr)); }
    // A null region is accepted only with RGN_COPY, where it resets the clipping; the other modes
    // need a region to combine with.
    int SelectClipRgn(CRgn* pRgn, int nMode) {
        return ::ExtSelectClipRgn(m_hDC, HRGN(pRgn ? pRgn->GetSafeHandle() : nullptr), nMode);
    }
    // Takes logical coordinates and can only shrink the clip area. To widen it again, restore a
    // saved DC state or select another clip region.
    int IntersectClipRect(int x1, int y1, int x2, int y2) { return ::IntersectClipRect(m_hDC, x1, y1, x2, y2); }
    int IntersectClipRect(LPCRECT r) { return IntersectClipRect(r->left, r->top, r->right, r->bottom); }
    int ExcludeClipRect(int x1, int y1, int x2, int y2) { return ::ExcludeClipRect(m_hDC, x1, y1, x2, y2); }
    int ExcludeClipRect(LPCRECT r) { return ExcludeClipRect(r->left, r->top, r->right, r->bottom); }
    BOOL PtVisible(int x, int y) const { return ::PtVisible(m_hDC, x, y); }
    BOOL RectVisible(LPCRECT lpRect) const { return ::RectVisible(m_hDC, lpRect); }

    // Shapes and fills.
    BOOL Ellipse(int x1, int y1, int x2, int y2) { return ::Ellipse(m_hDC, x1, y1, x2, y2); }
    BOOL Ellipse(LPCRECT r) { return Ellipse(r->left, r->top, r->right, r->bottom); }
    BOOL RoundRect(int x1, int y1, int x2, int y2, int x3, int y3) { return ::RoundRect(m_hDC, x1, y1, x2, y2, x3, y3); }
    // p carries the width and height of the corner ellipse, not a position.
    BOOL RoundRect(LPCRECT r, POINT p) { return RoundRect(r->left, r->top, r->right, r->bottom, p.x, p.y); }
    // Closes the figure from the last point to the first and fills it using the mode of
    // SetPolyFillMode; Polyline below does neither.
    BOOL Polygon(const POINT* lpPoints, int nCount) { return ::Polygon(m_hDC, lpPoints, nCount); }
    BOOL Polyline(const POINT* lpPoints, int nCount) { return ::Polyline(m_hDC, lpPoints, nCount); }
    BOOL Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
        return ::Pie(m_hDC, x1, y1, x2, y2, x3, y3, x4, y4);
    }
    BOOL Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
        return ::Arc(m_hDC, x1, y1, x2, y2, x3, y3, x4, y4);
    }
    void FrameRect(LPCRECT lpRect, CBrush* pBrush) { ::FrameRect(m_hDC, lpRect, HBRUSH(pBrush->GetSafeHandle())); }
    // Inverting the same rectangle a second time brings the original pixels back.
    void InvertRect(LPCRECT lpRect) { ::InvertRect(m_hDC, lpRect); }
    // Drawn by XOR, so a second call with the same rectangle erases it; calls must be paired, or
    // the focus mark is left behind or lost.
    void DrawFocusRect(LPCRECT lpRect) { ::DrawFocusRect(m_hDC, lpRect); }
    // lpRect is not const because BF_ADJUST shrinks it to the area inside the edge.
    BOOL DrawEdge(LPRECT lpRect, UINT nEdge, UINT nFlags) { return ::DrawEdge(m_hDC, lpRect, nEdge, nFlags); }
    BOOL DrawFrameControl(LPRECT lpRect, UINT nType, UINT nState) {
        return ::DrawFrameControl(m_hDC, lpRect, nType, nState);
    }
    // Top and left in clrTopLeft, bottom and right in clrBottomRight, one pixel wide.
    void Draw3dRect(LPCRECT lpRect, COLORREF clrTopLeft, COLORREF clrBottomRight);
    void Draw3dRect(int x, int y, int cx, int cy, COLORREF clrTopLeft, COLORREF clrBottomRight);
    BOOL FillRgn(CRgn* pRgn, CBrush* pBrush) {
        return ::FillRgn(m_hDC, HRGN(pRgn->GetSafeHandle()), HBRUSH(pBrush->GetSafeHandle()));
    }
    BOOL FrameRgn(CRgn* pRgn, CBrush* pBrush, int nWidth, int nHeight) {
        return ::FrameRgn(m_hDC, HRGN(pRgn->GetSafeHandle()), HBRUSH(pBrush->GetSafeHandle()), nWidth, nHeight);
    }
    BOOL PaintRgn(CRgn* pRgn) { return ::PaintRgn(m_hDC, HRGN(pRgn->GetSafeHandle())); }
    BOOL DrawIcon(int x, int y, HICON hIcon) { return ::DrawIcon(m_hDC, x, y, hIcon); }
    BOOL DrawIcon(POINT p, HICON hIcon) { return ::DrawIcon(m_hDC, p.x, p.y, hIcon); }
    // lpDxWidths, when given, holds the distance from each character cell to the next and needs
    // nCount entries; null uses the font's own spacing. lpRect is read for clipping or for an
    // opaque background according to nOptions.
    BOOL ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, LPCTSTR lpszString, UINT nCount,
                    LPINT lpDxWidths = nullptr) {
        return ::ExtTextOut(m_hDC, x, y, nOptions, lpRect, lpszString, nCount, lpDxWidths);
    }

    // Bit blocks.
    BOOL PatBlt(int x, int y, int nWidth, int nHeight, DWORD dwRop) { return ::PatBlt(m_hDC, x, y, nWidth, nHeight, dwRop); }
    // Source and destination sizes of opposite sign mirror the image on that axis. Shrinking
    // follows SetStretchBltMode, so set the mode on this DC before the call.
    BOOL StretchBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, int nSrcWidth,
                    int nSrcHeight, DWORD dwRop) {
        return ::StretchBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc, ySrc, nSrcWidth,
                            nSrcHeight, dwRop);
    }
    // Copies all but the pixels of colour clrTransparent.
    BOOL TransparentBlt(int xDest, int yDest, int nDestWidth, int nDestHeight, CDC* pSrcDC, int xSrc, int ySrc,
                        int nSrcWidth, int nSrcHeight, UINT clrTransparent);
};

// DC of BeginPaint/EndPaint for a window's WM_PAINT.
class CPaintDC : public CDC {
    DECLARE_DYNAMIC(CPaintDC)
public:
    // Inside WM_PRINTCLIENT: the context to print into, the whole client area to paint.
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;
    // rcPaint in here is the part that needs repainting, which lets a handler skip drawing outside
    // it.
    PAINTSTRUCT m_ps{};

protected:
    HWND m_hWnd;
    bool m_bPrint = false;
};

// DC of a window's client area (GetDC/ReleaseDC).
class CClientDC : public CDC {
    DECLARE_DYNAMIC(CClientDC)
public:
    explicit CClientDC(CWnd* pWnd);
    ~CClientDC() override;

protected:
    // ReleaseDC needs the window as well as the DC, so the handle has to be kept from construction
    // until the destructor.
    HWND m_hWnd;
};

// DC of a whole window, frame included (GetWindowDC/ReleaseDC).
class CWindowDC : public CDC {
    DECLARE_DYNAMIC(CWindowDC)
public:
    explicit CWindowDC(CWnd* pWnd);
    ~CWindowDC() override;

protected:
    HWND m_hWnd;
};
