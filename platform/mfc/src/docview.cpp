// Frames, control bars, documents, views, templates and the command line.
#include "afxframe.h"

#include <shellapi.h>

#include "state.h"

// Builds the frames, documents and views of an application and routes commands between them. A
// template creates the document and then the frame, which creates the view during its own
// WM_CREATE; the view joins the document named in the create context. A command that reaches the
// frame goes to the active view, the document and its template, then to the frame itself and the
// application. Closing runs the other way: destroying a frame destroys its views, each view leaves
// its document, and the last one to leave closes the document if m_bAutoDelete is set.
IMPLEMENT_DYNAMIC(CControlBar, CWnd)
IMPLEMENT_DYNAMIC(CToolBar, CControlBar)
IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)
IMPLEMENT_DYNAMIC(CView, CWnd)
IMPLEMENT_DYNAMIC(CScrollView, CView)
IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)
IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CSingleDocTemplate, CDocTemplate)

namespace {
const DWORD kBarStyleBits = 0x0040FFFF;  // CBRS_ bits kept by the bar, not given to the window

// The walk starts at the parent, so a frame asking for its parent frame does not find itself.
// Windows without a permanent C++ object are stepped over.
CFrameWnd* ParentFrameOf(HWND h) {
    for (HWND p = ::GetParent(h); p; p = ::GetParent(p)) {
        if (CFrameWnd* f = DYNAMIC_DOWNCAST(CFrameWnd, CWnd::FromHandlePermanent(p))) return f;
    }
    return nullptr;
}
}  // namespace

// A marker that Create compares with and replaces, not a real position.
const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);
// A zero size tells SetScrollSizes to work out the page or line step itself.
const SIZE CScrollView::sizeDefault = {0, 0};

// ---- control bars ----

CFrameWnd* CControlBar::GetDockingFrame() const { return ParentFrameOf(m_hWnd); }

// Gives the lowest bottom edge among the visible children, counted from the top of the client
// area: a child at 2 with height 22 gives 24. A bar with no visible child gives 0.
int CControlBar::HostedChildHeight() const {
    CRect client;
    GetClientRect(&client);
    // The children's rectangles come in screen coordinates, so the client area is moved there too.
    ClientToScreen(&client);
    int h = 0;
    for (HWND c = ::GetWindow(m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
        if (!(::GetWindowLongPtrW(c, GWL_STYLE) & WS_VISIBLE)) continue;
        CRect r;
        ::GetWindowRect(c, &r);
        if (r.bottom - client.top > h) h = r.bottom - client.top;
    }
    return h;
}

// The thickness is both borders plus the hosted children, for example 1 + 1 + 24 = 26. The length
// is the parent's when stretched, otherwise 0.
CSize CControlBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz) {
    CRect parent;
    if (CWnd* p = GetParent()) p->GetClientRect(&parent);
    int thick = m_cyTopBorder + m_cyBottomBorder + HostedChildHeight();
    if (bHorz) return CSize(bStretch ? parent.Width() : 0, thick);
    return CSize(thick, bStretch ? parent.Height() : 0);
}

BOOL CToolBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID) {
    return CreateEx(pParentWnd, 0, dwStyle, CRect(1, 1, 1, 1), nID);
}

BOOL CToolBar::CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, CRect rcBorders, UINT nID) {
    // RecalcLayout reads these bits to choose the top or bottom edge. Left in the window style,
    // the low ones would be taken for styles of the toolbar control.
    m_dwStyle = dwStyle & kBarStyleBits;
    SetBorders(rcBorders.left, rcBorders.top, rcBorders.right, rcBorders.bottom);
    // The CCS_ flags keep the control from placing and sizing itself, which would work against
    // RecalcLayout.
    DWORD wndStyle = (dwStyle & ~kBarStyleBits) | WS_CHILD | dwCtrlStyle | CCS_NOPARENTALIGN | CCS_NOMOVEY |
                     CCS_NODIVIDER | CCS_NORESIZE;
    if (!CWnd::CreateEx(0, TOOLBARCLASSNAMEW, nullptr, wndStyle, CRect(0, 0, 0, 0), pParentWnd, nID)) return FALSE;
    // Has to come before any button is added: the control learns from it which form of TBBUTTON
    // the program uses.
    SendMessage(TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON));
    SetOwner(pParentWnd);
    return TRUE;
}

CToolBar::~CToolBar() {
    // The window goes first, because the control draws from the bitmap until it is destroyed.
    DestroyWindow();
    if (m_hbmImageWell) ::DeleteObject(m_hbmImageWell);
}

void CToolBar::SetSizes(SIZE sizeButton, SIZE sizeImage) {
    SendMessage(TB_SETBITMAPSIZE, 0, MAKELPARAM(sizeImage.cx, sizeImage.cy));
    SendMessage(TB_SETBUTTONSIZE, 0, MAKELPARAM(sizeButton.cx, sizeButton.cy));
}

// Replaces whatever buttons there are. Images are counted for real buttons only, so the ids A,
// separator, B take images 0 and 1. On failure the buttons added so far remain.
BOOL CToolBar::SetButtons(const UINT* lpIDArray, int nIDCount) {
    while (SendMessage(TB_BUTTONCOUNT) > 0) SendMessage(TB_DELETEBUTTON, 0);
    int image = 0;
    for (int i = 0; i < nIDCount; ++i) {
        TBBUTTON b = {};
        UINT id = lpIDArray ? lpIDArray[i] : 0;
        b.idCommand = int(id);
        b.fsState = TBSTATE_ENABLED;
        if (id == ID_SEPARATOR) {
            b.fsStyle = BTNS_SEP;
            b.iBitmap = 8;  // separator width
        } else {
            b.fsStyle = BTNS_BUTTON;
            b.iBitmap = image++;
        }
        if (!SendMessage(TB_ADDBUTTONSW, 1, LPARAM(&b))) return FALSE;
    }
    return TRUE;
}

BOOL CToolBar::LoadToolBar(LPCTSTR lpszResourceName) {
    // Resource layout: WORD version (1), width, height, count, then count command ids.
    HINSTANCE hInst = AfxFindResourceHandle(lpszResourceName, MAKEINTRESOURCEW(241));
    HRSRC res = ::FindResourceW(hInst, lpszResourceName, MAKEINTRESOURCEW(241));
    if (!res) return FALSE;
    HGLOBAL g = ::LoadResource(hInst, res);
    DWORD size = ::SizeofResource(hInst, res);
    const WORD* p = g ? static_cast<const WORD*>(::LockResource(g)) : nullptr;
    // Eight bytes are the four header words; the size is tested before the first of them is read.
    if (!p || size < 8 || p[0] != 1) return FALSE;
    WORD cx = p[1], cy = p[2], count = p[3];
    // Five ids need 8 + 10 = 18 bytes. Without this test a short resource would be read past its
    // end.
    if (size < 8u + 2u * count) return FALSE;
    std::vector<UINT> ids(p + 4, p + 4 + count);
    HBITMAP hbm = ::LoadBitmapW(hInst, lpszResourceName);
    // The bitmap is optional: without one the buttons are still created below.
    if (hbm) {
        if (m_hbmImageWell) ::DeleteObject(m_hbmImageWell);
        m_hbmImageWell = hbm;
        // The sizes go in before the bitmap, since the control cuts the strip into images by the
        // size set at that moment. A 16 by 15 image gives a 23 by 21 button.
        SetSizes(CSize(cx + 7, cy + 6), CSize(cx, cy));
        int images = 0;
        // Separators have no picture in the strip, so they are left out of the count.
        for (UINT id : ids) images += id != ID_SEPARATOR;
        TBADDBITMAP ab = {nullptr, UINT_PTR(hbm)};
        SendMessage(TB_ADDBITMAP, images, LPARAM(&ab));
    }
    return SetButtons(ids.data(), int(ids.size()));
}

int CToolBar::CommandToIndex(UINT nIDFind) const { return int(SendMessage(TB_COMMANDTOINDEX, nIDFind)); }

UINT CToolBar::GetItemID(int nIndex) const {
    TBBUTTON b = {};
    if (!SendMessage(TB_GETBUTTON, nIndex, LPARAM(&b))) return 0;
    return UINT(b.idCommand);
}

void CToolBar::GetItemRect(int nIndex, LPRECT lpRect) const { SendMessage(TB_GETITEMRECT, nIndex, LPARAM(lpRect)); }

CSize CToolBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz) {
    CSize size = CControlBar::CalcFixedLayout(bStretch, bHorz);
    int buttons = 0;
    // The bottom of the first button stands for the whole row. In a horizontal bar a bottom of 22
    // with borders of 1 gives 24; hosted children needing 26 win over that, and a positive
    // m_nFixedHeight overrides both.
    if (SendMessage(TB_BUTTONCOUNT) > 0) {
        RECT r = {};
        SendMessage(TB_GETITEMRECT, 0, LPARAM(&r));
        buttons = r.bottom + m_cyTopBorder + m_cyBottomBorder;
    }
    int thick = size.cy > buttons ? size.cy : buttons;
    if (m_nFixedHeight > 0) thick = m_nFixedHeight;
    if (bHorz) size.cy = thick;
    else size.cx = thick;
    return size;
}

// ---- CDocument ----

CDocument::~CDocument() {
    // Views can outlive the document, so their pointers are cleared. RemoveView is not used: it
    // would call OnChangedViewList, which could close and delete the document a second time.
    for (POSITION pos = m_viewList.GetHeadPosition(); pos;) static_cast<CView*>(m_viewList.GetNext(pos))->m_pDocument = nullptr;
    if (m_pDocTemplate) m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(LPCTSTR lpszTitle) {
    m_strTitle = lpszTitle ? lpszTitle : L"";
    // Two views in one frame refresh it twice, which costs little, as OnUpdateFrameTitle sets the
    // text only when it differs.
    for (POSITION pos = GetFirstViewPosition(); pos;) {
        if (CFrameWnd* f = GetNextView(pos)->GetParentFrame()) f->OnUpdateFrameTitle(TRUE);
    }
}

// The title becomes the part after the last separator of either kind: `C:\d\a.txt` gives `a.txt`.
// A null path empties both.
void CDocument::SetPathName(LPCTSTR lpszPathName, BOOL) {
    m_strPathName = lpszPathName ? lpszPathName : L"";
    int slash = m_strPathName.ReverseFind(L'\\');
    int fwd = m_strPathName.ReverseFind(L'/');
    if (fwd > slash) slash = fwd;
    SetTitle(m_strPathName.Mid(slash + 1));
}

void CDocument::AddView(CView* pView) {
    // A view that already has a document is refused, so it cannot stand in two lists.
    if (!pView || pView->m_pDocument) return;
    m_viewList.AddTail(pView);
    pView->m_pDocument = this;
    OnChangedViewList();
}

void CDocument::RemoveView(CView* pView) {
    if (!pView || pView->m_pDocument != this) return;
    if (POSITION pos = m_viewList.Find(pView)) m_viewList.RemoveAt(pos);
    pView->m_pDocument = nullptr;
    // Comes last because it may end in OnCloseDocument and delete this document; no member may be
    // touched after it.
    OnChangedViewList();
}

// Runs after a view is added as well as removed; m_bAutoDelete is switched off wherever the
// document has to survive the loss of its views.
void CDocument::OnChangedViewList() {
    // The last view gone takes the document with it.
    if (m_viewList.IsEmpty() && m_bAutoDelete) OnCloseDocument();
}

void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint, CObject* pHint) {
    for (POSITION pos = GetFirstViewPosition(); pos;) {
        CView* v = GetNextView(pos);
        // The sender is skipped because it is expected to show its own change already. With a null
        // sender every view is updated.
        if (v != pSender) v->OnUpdate(pSender, lHint, pHint);
    }
}

BOOL CDocument::OnNewDocument() {
    DeleteContents();
    m_strPathName.Empty();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnOpenDocument(LPCTSTR lpszPathName) {
    // Tested before DeleteContents, so a path that does not exist leaves the current data alone.
    // The base version reads nothing from the file; that is left to the derived class.
    if (!lpszPathName || ::GetFileAttributesW(lpszPathName) == INVALID_FILE_ATTRIBUTES) return FALSE;
    DeleteContents();
    SetModifiedFlag(FALSE);
    return TRUE;
}

// Deletes this object at the end if m_bAutoDelete was set on entry, so the caller must not use the
// pointer afterwards.
void CDocument::OnCloseDocument() {
    // Frames of the views go first; the views leave the list as they are destroyed.
    BOOL autoDelete = m_bAutoDelete;
    // Off during the loop: otherwise the last view to leave would call OnCloseDocument again and
    // delete the document while the loop still runs.
    m_bAutoDelete = FALSE;
    // Starts from the head each time, since destroying one frame can take several views off the
    // list.
    while (!m_viewList.IsEmpty()) {
        CView* v = static_cast<CView*>(m_viewList.GetHead());
        CFrameWnd* f = v->GetParentFrame();
        if (f && f->m_hWnd) f->DestroyWindow();
        else v->DestroyWindow();
        // Makes sure each pass shortens the list. The old pointer is only compared here, as the
        // view may have been deleted along with its window.
        if (!m_viewList.IsEmpty() && m_viewList.GetHead() == v) RemoveView(v);  // not destroyed: detach
    }
    m_bAutoDelete = autoDelete;
    DeleteContents();
    if (m_bAutoDelete) delete this;
}

// The template gets the command only after the document's own handlers have declined it.
BOOL CDocument::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    return m_pDocTemplate && m_pDocTemplate->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// ---- CView ----

BEGIN_MESSAGE_MAP(CView, CWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_WM_MOUSEACTIVATE()
    ON_MESSAGE(WM_INITIALUPDATE, &CView::OnInitialUpdateMsg)
END_MESSAGE_MAP()

CFrameWnd* CView::GetParentFrame() const { return ParentFrameOf(m_hWnd); }

BOOL CView::PreCreateWindow(CREATESTRUCT& cs) {
    if (!cs.lpszClass)
        cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW), HBRUSH(COLOR_WINDOW + 1));
    // The thin border is exchanged for a sunken edge; CreateView asks for WS_BORDER, so its views
    // get that edge.
    if (cs.style & WS_BORDER) {
        cs.style &= ~WS_BORDER;
        cs.dwExStyle |= WS_EX_CLIENTEDGE;
    }
    return TRUE;
}

int CView::OnCreate(LPCREATESTRUCT lpcs) {
    if (CWnd::OnCreate(lpcs) == -1) return -1;
    // The parameter must be a CCreateContext or null. A view created without a context joins no
    // document.
    auto* ctx = static_cast<CCreateContext*>(lpcs->lpCreateParams);
    if (ctx && ctx->m_pCurrentDoc) ctx->m_pCurrentDoc->AddView(this);
    return 0;
}

void CView::OnDestroy() {
    if (CFrameWnd* f = GetParentFrame()) {
        // A frame left with this pointer would send commands and focus to a dead view. No notice
        // is given, as the view is already on its way out.
        if (f->GetActiveView() == this) f->SetActiveView(nullptr, FALSE);
    }
    // If this was the last view, the document may be deleted inside this call.
    if (m_pDocument) m_pDocument->RemoveView(this);
    CWnd::OnDestroy();
}

void CView::OnPaint() {
    CPaintDC dc(this);
    // Comes before OnDraw, so that a scrolled view draws with its mapping mode and origin already
    // set.
    OnPrepareDC(&dc);
    OnDraw(&dc);
}

LRESULT CView::OnInitialUpdateMsg(WPARAM, LPARAM) {
    OnInitialUpdate();
    return 0;
}

int CView::OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message) {
    int r = CWnd::OnMouseActivate(pDesktopWnd, nHitTest, message);
    // The click makes the view active before the mouse message itself arrives, so commands that
    // follow reach this view first.
    if (CFrameWnd* f = GetParentFrame()) f->SetActiveView(this);
    return r;
}

// The hint is ignored and the whole view redrawn; a derived class can use it to redraw less.
void CView::OnUpdate(CView*, LPARAM, CObject*) { Invalidate(TRUE); }

BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    return m_pDocument && m_pDocument->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// ---- CScrollView ----

BEGIN_MESSAGE_MAP(CScrollView, CView)
    ON_WM_SIZE()
    ON_WM_HSCROLL()
    ON_WM_VSCROLL()
    ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()

void CScrollView::SetScrollSizes(int nMapMode, SIZE sizeTotal, const SIZE& sizePage, const SIZE& sizeLine) {
    m_nMapMode = nMapMode;
    // The total is kept in logical units as given and, below, in pixels, which is what the scroll
    // code works in.
    m_totalLog = sizeTotal;
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    ::ReleaseDC(nullptr, screen);
    ::SetMapMode(dc, nMapMode);
    // Takes the absolute difference of two converted points, because in the metric and English
    // modes the y axis points up and heights would come out negative.
    auto toDev = [dc](SIZE s) {
        POINT p[2] = {{0, 0}, {s.cx, s.cy}};
        ::LPtoDP(dc, p, 2);
        return CSize(abs(p[1].x - p[0].x), abs(p[1].y - p[0].y));
    };
    m_totalDev = toDev(sizeTotal);
    // A page left at zero becomes a tenth of the total and a line a tenth of the page: 2000 pixels
    // give 200 and 20.
    m_pageDev = sizePage.cx || sizePage.cy ? toDev(sizePage) : CSize(m_totalDev.cx / 10, m_totalDev.cy / 10);
    m_lineDev = sizeLine.cx || sizeLine.cy ? toDev(sizeLine) : CSize(m_pageDev.cx / 10, m_pageDev.cy / 10);
    // A total of 50 pixels would give a page of 5 and a line of 0, and the arrows would do
    // nothing.
    if (m_lineDev.cx < 1) m_lineDev.cx = 1;
    if (m_lineDev.cy < 1) m_lineDev.cy = 1;
    ::DeleteDC(dc);
    // Before the window exists the sizes are just stored; OnSize sets the bars later.
    if (m_hWnd) {
        UpdateBars();
        Invalidate(TRUE);
    }
}

void CScrollView::UpdateBars() {
    CRect client;
    GetClientRect(&client);
    int limits[2] = {m_totalDev.cx - client.Width(), m_totalDev.cy - client.Height()};
    LONG* pos[2] = {&m_ptPos.x, &m_ptPos.y};
    int bars[2] = {SB_HORZ, SB_VERT};
    int totals[2] = {m_totalDev.cx, m_totalDev.cy};
    int pages[2] = {client.Width(), client.Height()};
    for (int i = 0; i < 2; ++i) {
        // A total of 1000 in a window of 300 can scroll to 700, so a position of 800 falls back to
        // 700. When everything fits, the limit is 0.
        int lim = limits[i] > 0 ? limits[i] : 0;
        if (*pos[i] > lim) *pos[i] = lim;
        if (*pos[i] < 0) *pos[i] = 0;
        // The range ends at the last pixel, total - 1. The system's own greatest position is then
        // 999 - 300 + 1 = 700, the same limit as above, and it hides a bar whose page covers the
        // range.
        SCROLLINFO si = {sizeof(si), SIF_RANGE | SIF_PAGE | SIF_POS, 0, totals[i] > 0 ? totals[i] - 1 : 0,
                         UINT(pages[i] > 0 ? pages[i] : 0), int(*pos[i]), 0};
        ::SetScrollInfo(m_hWnd, bars[i], &si, TRUE);
    }
}

void CScrollView::OnPrepareDC(CDC* pDC, void* pInfo) {
    if (m_nMapMode) pDC->SetMapMode(m_nMapMode);
    // The viewport origin is in pixels in any mapping mode, as m_ptPos is. At position 120 the
    // drawing moves up by 120 pixels.
    pDC->SetViewportOrg(-m_ptPos.x, -m_ptPos.y);
    CView::OnPrepareDC(pDC, pInfo);
}

void CScrollView::ScrollBy(int dx, int dy) {
    CRect client;
    GetClientRect(&client);
    CPoint want(m_ptPos.x + dx, m_ptPos.y + dy);
    int limX = m_totalDev.cx - client.Width(), limY = m_totalDev.cy - client.Height();
    // The upper limit is applied first and zero last. If the content is smaller than the window,
    // 200 against 300, the limit is -100 and the second step brings it back to 0.
    want.x = want.x > limX ? limX : want.x;
    want.y = want.y > limY ? limY : want.y;
    want.x = want.x < 0 ? 0 : want.x;
    want.y = want.y < 0 ? 0 : want.y;
    if (want == m_ptPos) return;
    CPoint old = m_ptPos;
    // Stored before the window scrolls, so that painting the uncovered strip uses the new origin.
    m_ptPos = want;
    // The content moves against the position: going from 100 to 160 shifts the pixels up by 60.
    ScrollWindow(old.x - want.x, old.y - want.y);
    SetScrollPos(SB_HORZ, want.x);
    SetScrollPos(SB_VERT, want.y);
}

void CScrollView::ScrollToPosition(POINT pt) {
    HDC dc = ::CreateCompatibleDC(nullptr);
    ::SetMapMode(dc, m_nMapMode ? m_nMapMode : MM_TEXT);
    POINT p[2] = {{0, 0}, pt};
    ::LPtoDP(dc, p, 2);
    ::DeleteDC(dc);
    // ScrollBy takes a distance, so the current position is subtracted from the converted target.
    ScrollBy(abs(p[1].x - p[0].x) - m_ptPos.x, abs(p[1].y - p[0].y) - m_ptPos.y);
}

namespace {
// Turns a scroll code into a signed distance in pixels. It needs no range checks of its own, since
// ScrollBy limits the result.
int ScrollDelta(HWND h, int bar, UINT code, int line, int page, int pos) {
    switch (code) {
    case SB_LINEUP: return -line;
    case SB_LINEDOWN: return line;
    case SB_PAGEUP: return -page;
    case SB_PAGEDOWN: return page;
    case SB_TOP: return -pos;
    // Far beyond any usual limit, so ScrollBy stops at the end; half of INT_MAX leaves room for
    // adding the current position.
    case SB_BOTTOM: return INT_MAX / 2;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        // The position carried by the scroll message has 16 bits; the one asked for here is
        // complete, so content taller than 65535 pixels can be dragged too.
        si.fMask = SIF_TRACKPOS;
        ::GetScrollInfo(h, bar, &si);
        return si.nTrackPos - pos;
    }
    default: return 0;
    }
}
}  // namespace

void CScrollView::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
    // A non-null pointer means a scroll bar control, not the window's own bar, so the view does
    // not move.
    if (pScrollBar) return CView::OnHScroll(nSBCode, nPos, pScrollBar);
    ScrollBy(ScrollDelta(m_hWnd, SB_HORZ, nSBCode, m_lineDev.cx, m_pageDev.cx, m_ptPos.x), 0);
}

void CScrollView::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
    if (pScrollBar) return CView::OnVScroll(nSBCode, nPos, pScrollBar);
    ScrollBy(0, ScrollDelta(m_hWnd, SB_VERT, nSBCode, m_lineDev.cy, m_pageDev.cy, m_ptPos.y));
}

BOOL CScrollView::OnMouseWheel(UINT, short zDelta, CPoint) {
    // One notch is 120: with lines of 20 pixels it moves up by 60. Multiplying before dividing
    // keeps partial notches, so a delta of 40 still moves 20 pixels.
    ScrollBy(0, -zDelta * 3 * m_lineDev.cy / WHEEL_DELTA);
    return TRUE;
}

void CScrollView::OnSize(UINT nType, int cx, int cy) {
    CView::OnSize(nType, cx, cy);
    // A new client size changes the limits, so growing the window can pull the position back.
    UpdateBars();
}

// ---- CFrameWnd ----

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_CLOSE()
    ON_WM_DESTROY()
    ON_WM_SETFOCUS()
    ON_WM_INITMENUPOPUP()
END_MESSAGE_MAP()

namespace {
// Applies what the handlers said to one item of a pop-up menu.
class CMenuItemCmdUI : public CCmdUI {
public:
    void Enable(BOOL bOn) override {
        CCmdUI::Enable(bOn);
        ::EnableMenuItem(m_pMenu->m_hMenu, m_nIndex, MF_BYPOSITION | (bOn ? MF_ENABLED : MF_GRAYED));
    }
    void SetCheck(int nCheck) override {
        CCmdUI::SetCheck(nCheck);
        ::CheckMenuItem(m_pMenu->m_hMenu, m_nIndex, MF_BYPOSITION | (nCheck ? MF_CHECKED : MF_UNCHECKED));
    }
    void SetText(LPCTSTR lpszText) override {
        // ModifyMenuW replaces all flags of the item, so its grayed and checked state is read
        // first and passed in again.
        UINT state = ::GetMenuState(m_pMenu->m_hMenu, m_nIndex, MF_BYPOSITION);
        if (state & MF_OWNERDRAW) return;  // the owner draws its own text
        ::ModifyMenuW(m_pMenu->m_hMenu, m_nIndex, MF_BYPOSITION | MF_STRING | (state & (MF_GRAYED | MF_CHECKED)),
                      m_nID, lpszText);
    }
};
}  // namespace

void CFrameWnd::OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu) {
    CWnd::OnInitMenuPopup(pPopupMenu, nIndex, bSysMenu);
    // The system menu belongs to Windows, which keeps its items up to date.
    if (bSysMenu || !pPopupMenu) return;
    CMenuItemCmdUI state;
    state.m_pMenu = pPopupMenu;
    state.m_nIndexMax = pPopupMenu->GetMenuItemCount();
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
        UINT id = pPopupMenu->GetMenuItemID(int(state.m_nIndex));
        if (id == 0 || id == UINT(-1)) continue;  // separator or nested pop-up
        state.m_nID = id;
        state.m_bEnableChanged = FALSE;
        // Asks for an update handler along the same route a command takes; a handler that answers
        // has settled the state of the item.
        if (OnCmdMsg(id, int(CN_UPDATE_COMMAND_UI), &state, nullptr)) continue;
        // Ids from 0xF000 up are the system's own commands and stay as they are.
        if (m_bAutoMenuEnable && id < 0xF000) {
            AFX_CMDHANDLERINFO info = {};
            // With an info structure the call only asks whether somebody handles the command and
            // does not run it. An item without a handler is grayed.
            state.Enable(OnCmdMsg(id, CN_COMMAND, nullptr, &info));
        }
    }
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs) {
    if (!cs.lpszClass)
        cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW), HBRUSH(COLOR_BTNFACE + 1));
    return TRUE;
}

BOOL CFrameWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                       CWnd* pParentWnd, LPCTSTR lpszMenuName, DWORD dwExStyle, CCreateContext* pContext) {
    HMENU hMenu = nullptr;
    // For a child window the menu argument of the system call means the control id, so no menu is
    // loaded.
    if (lpszMenuName && !(dwStyle & WS_CHILD)) {
        HINSTANCE hInst = AfxFindResourceHandle(lpszMenuName, RT_MENU);
        hMenu = ::LoadMenuW(hInst, lpszMenuName);
        if (!hMenu) return FALSE;
    }
    // Kept as the fixed part of the caption; OnUpdateFrameTitle puts the document's title in front
    // of it.
    m_strTitle = lpszWindowName ? lpszWindowName : L"";
    int x = rect.left, y = rect.top, cx = rect.right - rect.left, cy = rect.bottom - rect.top;
    if (CRect(rect) == rectDefault) {
        if (dwStyle & WS_CHILD) x = y = cx = cy = 0;  // the parent places child frames
        else x = y = cx = cy = CW_USEDEFAULT;
    }
    if (!CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, x, y, cx, cy, CWnd::AfxSafeHwnd(pParentWnd),
                  hMenu, pContext)) {
        // The window would have taken over the menu; without one it is freed here. Only locals are
        // used from here on, since a frame whose window existed may have deleted itself.
        if (hMenu) ::DestroyMenu(hMenu);
        return FALSE;
    }
    return TRUE;
}

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext) {
    m_nIDResource = nIDResource;
    CString text;
    text.LoadString(nIDResource);
    // The string holds several parts separated by line breaks, and the first one is the frame's
    // title; the templates read the other parts from theirs.
    int nl = text.Find(L'\n');
    CString title = nl >= 0 ? text.Left(nl) : text;
    LPCTSTR res = MAKEINTRESOURCEW(nIDResource);
    HINSTANCE hIconInst = AfxFindResourceHandle(res, RT_GROUP_ICON);
    HICON hIcon = ::LoadIconW(hIconInst, res);
    LPCTSTR cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW), HBRUSH(COLOR_BTNFACE + 1), hIcon);
    HINSTANCE hMenuInst = AfxFindResourceHandle(res, RT_MENU);
    // Looked up first because the menu is optional here, while Create fails if a named menu cannot
    // be loaded.
    bool hasMenu = !(dwDefaultStyle & WS_CHILD) && ::FindResourceW(hMenuInst, res, RT_MENU) != nullptr;
    if (!Create(cls, title, dwDefaultStyle, rectDefault, pParentWnd, hasMenu ? res : nullptr, 0, pContext))
        return FALSE;
    HINSTANCE hAccInst = AfxFindResourceHandle(res, RT_ACCELERATOR);
    if (::FindResourceW(hAccInst, res, RT_ACCELERATOR)) m_hAccelTable = ::LoadAcceleratorsW(hAccInst, res);
    // With a context the template calls InitialUpdateFrame later, once the document has its data;
    // without one the views have to be told now.
    if (!pContext) SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
    return TRUE;
}

int CFrameWnd::OnCreate(LPCREATESTRUCT lpcs) {
    if (CWnd::OnCreate(lpcs) == -1) return -1;
    auto* ctx = static_cast<CCreateContext*>(lpcs->lpCreateParams);
    // Returning -1 makes the creation of the window fail, and Create and LoadFrame report that to
    // the caller.
    if (!OnCreateClient(lpcs, ctx)) return -1;
    PostMessage(WM_SIZE);  // lay out once the derived class has added its bars
    return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext) {
    // The id matters: RecalcLayout, GetActiveDocument and InitialUpdateFrame find the main view by
    // it.
    if (pContext && pContext->m_pNewViewClass) return CreateView(pContext, AFX_IDW_PANE_FIRST) != nullptr;
    return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* pContext, UINT nID) {
    if (!pContext || !pContext->m_pNewViewClass) return nullptr;
    CObject* obj = pContext->m_pNewViewClass->CreateObject();
    CWnd* view = DYNAMIC_DOWNCAST(CWnd, obj);
    if (!view) {
        delete obj;
        return nullptr;
    }
    // Created with no size, as RecalcLayout places it. The context goes along so that the view's
    // OnCreate can join the document.
    if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 0, 0), this, nID, pContext)) {
        return nullptr;  // a view whose window existed deleted itself in PostNcDestroy
    }
    return view;
}

void CFrameWnd::RecalcLayout(BOOL) {
    if (!m_hWnd) return;
    CRect client;
    GetClientRect(&client);
    // Each visible bar cuts a strip off what the bars before it left, and the pane gets the rest:
    // in a client area 600 high, a top bar of 26 and a bottom bar of 20 leave 26 to 580. The order
    // of the child windows therefore decides which bar lies further out.
    for (HWND c = ::GetWindow(m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
        CControlBar* bar = DYNAMIC_DOWNCAST(CControlBar, FromHandlePermanent(c));
        if (!bar || !bar->IsWindowVisible()) continue;
        CSize sz = bar->CalcFixedLayout(TRUE, TRUE);
        if (bar->m_dwStyle & CBRS_ALIGN_BOTTOM) {
            ::SetWindowPos(c, nullptr, client.left, client.bottom - sz.cy, client.Width(), sz.cy,
                           SWP_NOZORDER | SWP_NOACTIVATE);
            client.bottom -= sz.cy;
        } else {
            ::SetWindowPos(c, nullptr, client.left, client.top, client.Width(), sz.cy, SWP_NOZORDER | SWP_NOACTIVATE);
            client.top += sz.cy;
        }
    }
    // In a window too low for its bars the pane gets height 0 rather than a negative one.
    if (client.bottom < client.top) client.bottom = client.top;
    if (HWND pane = ::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST))
        ::SetWindowPos(pane, nullptr, client.left, client.top, client.Width(), client.Height(),
                       SWP_NOZORDER | SWP_NOACTIVATE);
}

void CFrameWnd::OnSize(UINT nType, int cx, int cy) {
    CWnd::OnSize(nType, cx, cy);
    // A minimized window has no client area worth laying out.
    if (nType != SIZE_MINIMIZED) RecalcLayout();
}

void CFrameWnd::OnClose() {
    // The views and their document go with the window; the main window ends the loop.
    DestroyWindow();
}

void CFrameWnd::OnDestroy() {
    // WM_DESTROY reaches the frame before its children, so the pointer is dropped while the view
    // still exists.
    m_pViewActive = nullptr;
    CWnd::OnDestroy();
}

void CFrameWnd::OnSetFocus(CWnd* pOldWnd) {
    // The frame does not keep the keyboard focus; it hands it to the active view.
    if (m_pViewActive && m_pViewActive->m_hWnd) m_pViewActive->SetFocus();
    else CWnd::OnSetFocus(pOldWnd);
}

BOOL CFrameWnd::PreTranslateMessage(MSG* pMsg) {
    // A matching key becomes a WM_COMMAND to this frame and is used up, so it does not reach the
    // focused window as a key.
    if (m_hAccelTable && pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST &&
        ::TranslateAcceleratorW(m_hWnd, m_hAccelTable, pMsg))
        return TRUE;
    return CWnd::PreTranslateMessage(pMsg);
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    // The active view (and its document) first, then the frame, then the application.
    if (CView* v = m_pViewActive) {
        if (v->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    }
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    if (nCode != CN_COMMAND && UINT(nCode) != CN_UPDATE_COMMAND_UI) return FALSE;  // notifications stay with windows
    CWinApp* pApp = AfxGetApp();
    return pApp && pApp->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CFrameWnd::SetActiveView(CView* pViewNew, BOOL bNotify) {
    CView* old = m_pViewActive;
    if (old == pViewNew) return;
    // Changed before the notices go out, so a handler asking for the active view gets the new one.
    // The old view is told first.
    m_pViewActive = pViewNew;
    if (!bNotify) return;
    if (old) old->OnActivateView(FALSE, pViewNew, old);
    if (pViewNew) pViewNew->OnActivateView(TRUE, pViewNew, old);
}

CDocument* CFrameWnd::GetActiveDocument() {
    if (m_pViewActive) return m_pViewActive->GetDocument();
    // No view may be active yet, as while the frame is being set up, so the view in the main pane
    // stands in.
    if (CView* v = DYNAMIC_DOWNCAST(CView, FromHandlePermanent(::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST))))
        return v->GetDocument();
    return nullptr;
}

CFrameWnd* CFrameWnd::GetParentFrame() const { return ParentFrameOf(m_hWnd); }

void CFrameWnd::ActivateFrame(int nCmdShow) {
    // -1 leaves the choice to the state of the window: minimized is restored, visible stays as it
    // is, hidden is shown normally.
    if (nCmdShow == -1) nCmdShow = IsIconic() ? SW_RESTORE : (IsWindowVisible() ? SW_SHOW : SW_SHOWNORMAL);
    ShowWindow(nCmdShow);
    if (!(GetStyle() & WS_CHILD)) BringWindowToTop();
}

void CFrameWnd::InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible) {
    CView* view = m_pViewActive;
    if (!view) view = DYNAMIC_DOWNCAST(CView, FromHandlePermanent(::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST)));
    if (bMakeVisible) {
        // Sent before the window is shown, so the views have run OnInitialUpdate by the time they
        // first appear.
        SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
        // No notice here: OnActivateView is called directly below, once the frame is visible.
        if (view) SetActiveView(view, FALSE);
        int nCmdShow = -1;
        CWinApp* app = AfxGetApp();
        // The main window follows the show state the program was started with. OpenDocumentFile
        // sets m_pMainWnd beforehand for this comparison.
        if (app && app->m_pMainWnd == this) nCmdShow = app->m_nCmdShow;
        ActivateFrame(nCmdShow);
        if (view) view->OnActivateView(TRUE, view, view);
    }
    if (pDoc || GetActiveDocument()) OnUpdateFrameTitle(TRUE);
    RecalcLayout();
}

void CFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
    CString title = m_strTitle;
    CDocument* doc = GetActiveDocument();
    if (bAddToTitle && (GetStyle() & FWS_ADDTOTITLE) && doc && !doc->GetTitle().IsEmpty())
        title = doc->GetTitle() + L" - " + m_strTitle;
    CString now;
    GetWindowText(now);
    // Document `a.txt` in frame `App` gives `a.txt - App`. The text is set only on a change, which
    // saves redrawing the caption.
    if (now != title) SetWindowText(title);
}

// Gives the part before the line break: `Opens a file\nOpen` yields `Opens a file`.
void CFrameWnd::GetMessageString(UINT nID, CString& rMessage) const {
    CString s;
    s.LoadString(nID);
    int nl = s.Find(L'\n');
    rMessage = nl >= 0 ? s.Left(nl) : s;
}

// ---- templates ----

CDocTemplate::CDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                           CRuntimeClass* pViewClass)
    : m_nIDResource(nIDResource), m_pDocClass(pDocClass), m_pFrameClass(pFrameClass), m_pViewClass(pViewClass) {
    LoadTemplate();
}

CDocTemplate::~CDocTemplate() = default;

void CDocTemplate::LoadTemplate() {
    if (m_strDocStrings.IsEmpty()) m_strDocStrings.LoadString(m_nIDResource);
}

// Parts are counted from 0 and separated by line breaks: in `A\nB\nC` index 2 gives `C`. FALSE
// stands for a missing part as well as an empty one.
BOOL CDocTemplate::GetDocString(CString& rString, DocStringIndex index) const {
    rString.Empty();
    int start = 0;
    for (int i = 0; i < int(index); ++i) {
        int nl = m_strDocStrings.Find(L'\n', start);
        if (nl < 0) return FALSE;
        start = nl + 1;
    }
    int end = m_strDocStrings.Find(L'\n', start);
    rString = end < 0 ? m_strDocStrings.Mid(start) : m_strDocStrings.Mid(start, end - start);
    return !rString.IsEmpty();
}

void CDocTemplate::SetDefaultTitle(CDocument* pDocument) {
    CString title;
    // Three sources in turn: the template's own name, the shared string resource, then the fixed
    // word, so the title does not end up empty.
    if (!GetDocString(title, docName) || title.IsEmpty()) {
        if (!title.LoadString(AFX_IDS_UNTITLED)) title = L"Untitled";
    }
    pDocument->SetTitle(title);
}

CDocument* CDocTemplate::CreateNewDocument() {
    if (!m_pDocClass) return nullptr;
    CDocument* doc = DYNAMIC_DOWNCAST(CDocument, m_pDocClass->CreateObject());
    if (doc) AddDocument(doc);
    return doc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther) {
    // Lives on the stack, which is enough: the frame and view read it while LoadFrame is still
    // running.
    CCreateContext ctx;
    ctx.m_pCurrentFrame = pOther;
    ctx.m_pCurrentDoc = pDoc;
    ctx.m_pNewViewClass = m_pViewClass;
    ctx.m_pNewDocTemplate = this;
    if (!m_pFrameClass) return nullptr;
    CObject* obj = m_pFrameClass->CreateObject();
    CFrameWnd* frame = DYNAMIC_DOWNCAST(CFrameWnd, obj);
    if (!frame) {
        delete obj;
        return nullptr;
    }
    // A frame that got a window deletes itself when it goes (also on failure).
    if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &ctx)) return nullptr;
    return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible) {
    pFrame->InitialUpdateFrame(pDoc, bMakeVisible);
}

void CDocTemplate::CloseAllDocuments(BOOL) {
    POSITION pos = GetFirstDocPosition();
    while (pos) {
        CDocument* doc = GetNextDoc(pos);
        doc->OnCloseDocument();
        // Closing can delete the document just used, so the search starts over. The loop relies on
        // each closed document leaving the template.
        pos = GetFirstDocPosition();
    }
}

CSingleDocTemplate::~CSingleDocTemplate() {
    if (m_pOnlyDoc) {
        // Without this the document's destructor would call RemoveDocument on a template that is
        // gone.
        m_pOnlyDoc->m_pDocTemplate = nullptr;
        m_pOnlyDoc = nullptr;  // its views own it
    }
}

void CSingleDocTemplate::AddDocument(CDocument* pDoc) {
    CDocTemplate::AddDocument(pDoc);
    m_pOnlyDoc = pDoc;
}

void CSingleDocTemplate::RemoveDocument(CDocument* pDoc) {
    CDocTemplate::RemoveDocument(pDoc);
    if (m_pOnlyDoc == pDoc) m_pOnlyDoc = nullptr;
}

// There is at most one document, so the position is just a non-null mark, and GetNextDoc returns
// null for any other value.
POSITION CSingleDocTemplate::GetFirstDocPosition() const { return m_pOnlyDoc ? POSITION(1) : nullptr; }

CDocument* CSingleDocTemplate::GetNextDoc(POSITION& rPos) const {
    CDocument* d = rPos == POSITION(1) ? m_pOnlyDoc : nullptr;
    rPos = nullptr;
    return d;
}

// Reuses the one document and its frame if they exist and creates whichever is lacking. Null
// starts a new document, a path opens a file. What this call created is removed again on failure;
// what was there before stays.
CDocument* CSingleDocTemplate::OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible) {
    CDocument* doc = m_pOnlyDoc;
    CFrameWnd* frame = nullptr;
    BOOL created = FALSE;
    if (doc) {
        POSITION pos = doc->GetFirstViewPosition();
        if (pos) frame = doc->GetNextView(pos)->GetParentFrame();
    } else {
        doc = CreateNewDocument();
        if (!doc) return nullptr;
        created = TRUE;
    }
    if (!frame) {
        BOOL autoDelete = doc->m_bAutoDelete;
        doc->m_bAutoDelete = FALSE;  // a failed frame must not take the document
        frame = CreateNewFrame(doc, nullptr);
        doc->m_bAutoDelete = autoDelete;
        if (!frame) {
            // The automatic delete was off while the frame failed, so a document made here still
            // exists and is freed by hand.
            if (created) delete doc;
            return nullptr;
        }
    }
    BOOL ok;
    if (!lpszPathName) {
        // Set before OnNewDocument, so an override can still choose another title.
        SetDefaultTitle(doc);
        ok = doc->OnNewDocument();
    } else {
        ok = doc->OnOpenDocument(lpszPathName);
        // Set after success only, so a failed open keeps the old name.
        if (ok) doc->SetPathName(lpszPathName);
    }
    if (!ok) {
        if (created) frame->DestroyWindow();  // its views take the document along
        return nullptr;
    }
    CWinThread* t = AfxGetThread();
    // Must come before InitialUpdateFrame, which looks at m_pMainWnd to choose the show state.
    if (created && t && !t->m_pMainWnd) t->m_pMainWnd = frame;
    InitialUpdateFrame(frame, doc, bMakeVisible);
    return doc;
}

// ---- command line and the application's part ----

void CCommandLineInfo::ParseParam(const TCHAR* pszParam, BOOL bFlag, BOOL bLast) {
    if (bFlag) ParseParamFlag(pszParam);
    else ParseParamNotFlag(pszParam);
    ParseLast(bLast);
}

void CCommandLineInfo::ParseParamFlag(const TCHAR* p) {
    // The leading dash or slash is already gone. Case does not matter, and an unknown flag is
    // ignored.
    if (!lstrcmpiW(p, L"pt")) m_nShellCommand = FilePrintTo;
    else if (!lstrcmpiW(p, L"p")) m_nShellCommand = FilePrint;
    else if (!lstrcmpiW(p, L"Register") || !lstrcmpiW(p, L"Regserver")) m_nShellCommand = AppRegister;
    else if (!lstrcmpiW(p, L"Unregister") || !lstrcmpiW(p, L"Unregserver")) m_nShellCommand = AppUnregister;
    else if (!lstrcmpiW(p, L"dde")) m_nShellCommand = FileDDE;
    else if (!lstrcmpiW(p, L"Embedding")) m_bRunEmbedded = TRUE;
    else if (!lstrcmpiW(p, L"Automation")) m_bRunAutomated = TRUE;
}

void CCommandLineInfo::ParseParamNotFlag(const TCHAR* p) {
    // The first plain word is the file. After the pt flag the next three fill printer, driver and
    // port in that order; other extra words are dropped.
    if (m_strFileName.IsEmpty()) m_strFileName = p;
    else if (m_nShellCommand == FilePrintTo && m_strPrinterName.IsEmpty()) m_strPrinterName = p;
    else if (m_nShellCommand == FilePrintTo && m_strDriverName.IsEmpty()) m_strDriverName = p;
    else if (m_nShellCommand == FilePrintTo && m_strPortName.IsEmpty()) m_strPortName = p;
}

void CCommandLineInfo::ParseLast(BOOL bLast) {
    if (!bLast) return;
    // Decided at the last word because a flag may follow the file: `a.txt` alone turns FileNew
    // into FileOpen, while `a.txt /p` stays FilePrint.
    if (m_nShellCommand == FileNew && !m_strFileName.IsEmpty()) m_nShellCommand = FileOpen;
    m_bShowSplash = !m_bRunEmbedded && !m_bRunAutomated;
}

void CWinApp::AddDocTemplate(CDocTemplate* pTemplate) {
    if (pTemplate) m_templateList.AddTail(pTemplate);
}

CDocument* CWinApp::OpenDocumentFile(LPCTSTR lpszFileName) {
    POSITION pos = GetFirstDocTemplatePosition();
    // Only the first template is asked; with none registered the result is null.
    return pos ? GetNextDocTemplate(pos)->OpenDocumentFile(lpszFileName) : nullptr;
}

void CWinApp::CloseAllDocuments(BOOL bEndSession) {
    for (POSITION pos = GetFirstDocTemplatePosition(); pos;) GetNextDocTemplate(pos)->CloseAllDocuments(bEndSession);
}

void CWinApp::OnFileNew() {
    POSITION pos = GetFirstDocTemplatePosition();
    if (pos) GetNextDocTemplate(pos)->OpenDocumentFile(nullptr);
}

void CWinApp::OnAppExit() {
    // Asks the window to close rather than destroying it, so its own WM_CLOSE handler has the say.
    if (m_pMainWnd) m_pMainWnd->SendMessage(WM_CLOSE);
}

void CWinApp::ParseCommandLine(CCommandLineInfo& rCmdInfo) {
    // A stand-in program name first: the system's splitter treats the first word apart.
    CString line = L"x ";
    line += m_lpCmdLine ? m_lpCmdLine : L"";
    int argc = 0;
    LPWSTR* argv = ::CommandLineToArgvW(line, &argc);
    if (!argv) return;
    for (int i = 1; i < argc; ++i) {
        const wchar_t* p = argv[i];
        BOOL flag = *p == L'-' || *p == L'/';
        if (flag) ++p;
        // The words are freed after the loop, so ParseParam has to copy what it keeps.
        rCmdInfo.ParseParam(p, flag, i == argc - 1);
    }
    ::LocalFree(argv);
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& rCmdInfo) {
    switch (rCmdInfo.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
        // Sent as a command first, so a handler in the application's message map can replace the
        // default. Whether it worked is judged by the main window.
        if (!OnCmdMsg(ID_FILE_NEW, CN_COMMAND, nullptr, nullptr)) OnFileNew();
        return m_pMainWnd != nullptr;
    case CCommandLineInfo::FileOpen:
        return OpenDocumentFile(rCmdInfo.m_strFileName) != nullptr;
    case CCommandLineInfo::FileNothing:
    case CCommandLineInfo::FileDDE:
        return TRUE;
    default:
        // Printing and (un)registration are not offered: the program ends.
        return FALSE;
    }
}

void CWinApp::LoadStdProfileSettings(UINT nMaxMRU) {
    m_nMaxMRU = nMaxMRU;
    m_recentFiles.RemoveAll();
    for (UINT i = 1; i <= nMaxMRU; ++i) {
        CString entry;
        entry.Format(L"File%u", i);
        CString file = GetProfileString(L"Recent File List", entry);
        // Empty entries are skipped and later ones move up: with File1 empty, File2 lands at index
        // 0.
        if (!file.IsEmpty()) m_recentFiles.Add(file);
    }
    m_nNumPreviewPages = GetProfileInt(L"Settings", L"PreviewPages", 0);
}
