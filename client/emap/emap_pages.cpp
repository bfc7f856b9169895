/*
 * Builds the electronic map page, lays it out and routes its controls to the map view. Creating
 * the page creates its four child dialogs, and the map manager among them builds a frame window
 * with the view inside. Sizes flow down the same path, from page to manager to frame to view. The
 * tool bar reaches the page through one shared pointer and changes the view's zoom level or the
 * page's layout. The device tree holds a copy of the preview's tree and is registered as its
 * mirror while its window exists.
 */
#include "emap_pages.h"

#include "client_seams.h"
#include "dremlib.h"
#include "lang_ids.h"
#include "map_view.h"
#include "mfc_helpers.h"
#include "record_tree_ctrl.h"
#include "vistrel_app.h"

namespace {
// Set when the page's dialog initialises and cleared when it is destroyed, so callers must test
// GetMapPage() for null.
CMainMapDlg* g_mapPage = nullptr;
}

CMainMapDlg* GetMapPage() { return g_mapPage; }

// ---- the page ----

BEGIN_MESSAGE_MAP(CMainMapDlg, CDialog)
    ON_WM_SIZE()
    ON_WM_DESTROY()
    ON_MESSAGE(WM_MAP_PINS_RELOAD, &CMainMapDlg::OnReloadPins)
END_MESSAGE_MAP()

BOOL CMainMapDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // Set before the children are created, so GetMapPage() already answers while their own
    // initialisation runs, which includes building the map view.
    g_mapPage = this;
    m_dlgToolBar.Create(IDD_MAP_TOOLBAR, this);
    m_dlgDevice.Create(IDD_MAP_DEVICE, this);
    m_dlgMapMng.Create(IDD_MAP_MNG, this);
    m_dlgPicture.Create(IDD_MAP_PICTURE, this);
    return TRUE;
}

// Does nothing while there is no view: before the map frame is built, after it is destroyed, or
// when its creation failed.
void CMainMapDlg::ReloadPins() {
    if (CMapView* view = GetMapView()) view->ReloadPins();
}

void CMainMapDlg::ReloadPinsSoon() {
    if (!m_hWnd) return;
    // The flag holds PostMessage's result. While it is set, further requests return without
    // posting, so ten requests in a row still lead to one reload.
    if (!m_bReloadPosted) m_bReloadPosted = PostMessage(WM_MAP_PINS_RELOAD, 0, 0);
    // Without a posted message (a full queue) the reload is made now.
    if (!m_bReloadPosted) ReloadPins();
}

LRESULT CMainMapDlg::OnReloadPins(WPARAM, LPARAM) {
    // Cleared before the reload, so that a request arriving while the pins load posts a new
    // message instead of being lost.
    m_bReloadPosted = FALSE;
    ReloadPins();
    return 0;
}

BOOL CMainMapDlg::PreTranslateMessage(MSG* pMsg) {
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

void CMainMapDlg::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    CRect client;
    // The size is read from the window and not from cx and cy, because the tool bar's size toggle
    // sends WM_SIZE with zeros to force a new layout.
    GetClientRect(&client);
    const int w = client.Width(), h = client.Height();
    // A 1000 x 700 client gives two side panels of 244, a map 512 wide between them, and 654 of
    // height below the tool bar. Widened, s is 0: the side panels shrink to no width and the map
    // takes all 1000.
    const int s = m_dlgMapMng.m_bWideMap ? 0 : kMapPanelWidth;
    const int below = h - kMapToolBarHeight;
    // WM_SIZE can arrive before the children have windows, hence the test on each one.
    if (m_dlgToolBar.m_hWnd) m_dlgToolBar.MoveWindow(0, 0, w, kMapToolBarHeight);
    if (m_dlgDevice.m_hWnd) m_dlgDevice.MoveWindow(0, kMapToolBarHeight, s, below);
    if (m_dlgPicture.m_hWnd) m_dlgPicture.MoveWindow(w - s, kMapToolBarHeight, s, below);
    if (m_dlgMapMng.m_hWnd) m_dlgMapMng.MoveWindow(s, kMapToolBarHeight, w - 2 * s, below);
}

void CMainMapDlg::DestroyMapFrame() {
    // Destroying the frame destroys the view, its child window. MFC frames and views delete
    // themselves then, so both pointers are dropped here and GetMapView() returns null from now
    // on.
    if (m_dlgMapMng.m_pFrame && m_dlgMapMng.m_pFrame->m_hWnd) m_dlgMapMng.m_pFrame->DestroyWindow();
    m_dlgMapMng.m_pFrame = nullptr;
    m_dlgMapMng.m_pView = nullptr;
}

void CMainMapDlg::OnDestroy() {
    // Runs while the page pointer is still set, so GetMapPage() keeps answering during the view's
    // teardown.
    DestroyMapFrame();
    if (g_mapPage == this) g_mapPage = nullptr;
    CDialog::OnDestroy();
}

// ---- the zoom tool bar ----

BEGIN_MESSAGE_MAP(CDlgMapToolBar, CDialog)
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_BN_CLICKED(IDC_MAP_ZOOM_OUT, &CDlgMapToolBar::OnBnClickedZoomOut)
    ON_BN_CLICKED(IDC_MAP_ZOOM_IN, &CDlgMapToolBar::OnBnClickedZoomIn)
    ON_BN_CLICKED(IDC_MAP_REAL_SIZE, &CDlgMapToolBar::OnBnClickedRealSize)
    ON_BN_CLICKED(IDC_MAP_MAX_SIZE, &CDlgMapToolBar::OnBnClickedMaxSize)
END_MESSAGE_MAP()

CDlgMapToolBar::~CDlgMapToolBar() { delete m_pBackground; }

void CDlgMapToolBar::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_MAP_ZOOM_OUT, m_btnZoomOut);
    DDX_Control(pDX, IDC_MAP_ZOOM_IN, m_btnZoomIn);
    DDX_Control(pDX, IDC_MAP_REAL_SIZE, m_btnRealSize);
    DDX_Control(pDX, IDC_MAP_MAX_SIZE, m_btnMaxSize);
}

BOOL CDlgMapToolBar::OnInitDialog() {
    CDialog::OnInitDialog();
    // Owned by the tool bar and freed in its destructor. OnPaint skips the background when this is
    // null.
    m_pBackground = LoadSkinImage(L"Preview_toolbar_bk.png");
    struct Button {
        CPngButton& button;
        const wchar_t* skin;
        int tip;
    } const buttons[] = {{m_btnZoomOut, L"MapToolBar_ZoomOut.png", lang::kZoomOut},
                         {m_btnZoomIn, L"MapToolBar_ZoomIn.png", lang::kZoomIn},
                         {m_btnRealSize, L"MapToolBar_RealSize.png", lang::kActualSize},
                         {m_btnMaxSize, L"MapToolBar_MaxSize.png", lang::kFitWindow}};
    for (const Button& b : buttons) {
        b.button.SetPngImage(theApp.m_strSkinDir + b.skin);
        b.button.SetToolTip(GetLangString(b.tip));
    }
    return TRUE;
}

BOOL CDlgMapToolBar::PreTranslateMessage(MSG* pMsg) {
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

void CDlgMapToolBar::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    // The buttons are bound to their windows only in DoDataExchange, so a size message that comes
    // earlier must be ignored.
    if (!m_hWnd || !m_btnZoomOut.m_hWnd || !m_btnZoomIn.m_hWnd || !m_btnRealSize.m_hWnd || !m_btnMaxSize.m_hWnd) return;
    CRect client, button;
    GetClientRect(&client);
    m_btnZoomOut.GetWindowRect(&button);
    const int bw = button.Width(), bh = button.Height();
    // All four buttons take the zoom-out button's size. With a client 800 wide and buttons 40
    // wide, x0 is 400 - 20 - 80 = 300 and the buttons start at 300, 350, 400 and 450.
    const int x0 = client.Width() / 2 - bw / 2 - 2 * bw;
    CPngButton* order[] = {&m_btnZoomIn, &m_btnZoomOut, &m_btnRealSize, &m_btnMaxSize};
    for (int i = 0; i < 4; ++i) order[i]->MoveWindow(x0 + i * (bw + 10), 5, bw, bh);
    // The background is drawn over the whole client rectangle, so a new size needs a full repaint.
    Invalidate(TRUE);
}

void CDlgMapToolBar::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    if (m_pBackground) DrawImageInRect(&dc, client, FALSE, m_pBackground);
}

static CMapView* PageView() {
    CMainMapDlg* page = GetMapPage();
    return page ? page->GetMapView() : nullptr;
}

void CDlgMapToolBar::OnBnClickedZoomOut() {
    CMapView* v = PageView();
    if (!v) return;
    // Level 1 is the floor. A click there leaves the level at 1 and skips the new layout.
    const int level = v->m_nZoomLevel - 1;
    if (level >= 1) {
        v->m_nZoomLevel = level;  // kept without a map too
        v->Relayout(level);
    } else
        v->m_nZoomLevel = 1;
}

void CDlgMapToolBar::OnBnClickedZoomIn() {
    CMapView* v = PageView();
    if (!v) return;
    // Levels end at 10, so a click at 10 changes nothing and the map is not laid out again.
    const int level = v->m_nZoomLevel + 1;
    if (level < 11) {
        v->m_nZoomLevel = level;  // kept without a map too
        v->Relayout(level);
    } else
        v->m_nZoomLevel = 10;
}

void CDlgMapToolBar::OnBnClickedRealSize() {
    CMapView* v = PageView();
    if (!v) return;
    // Level 5 is 100 percent, since levels from 3 up count 20 percent each.
    v->m_nZoomLevel = 5;
    v->Relayout(5);
}

void CDlgMapToolBar::OnBnClickedMaxSize() {
    CMainMapDlg* page = GetMapPage();
    if (!page) return;
    page->m_dlgMapMng.m_bWideMap = !page->m_dlgMapMng.m_bWideMap;
    // Sent, not posted: the page's OnSize has already moved its children to the new layout when
    // this returns.
    page->SendMessage(WM_SIZE, 0, 0);
}

// ---- map window and manager ----

BEGIN_MESSAGE_MAP(CCuFrameWnd, CFrameWnd)
    ON_WM_SIZE()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

void CCuFrameWnd::OnSize(UINT nType, int cx, int cy) {
    CFrameWnd::OnSize(nType, cx, cy);
    CRect r;
    GetClientRect(&r);
    // While the frame is being created the manager has no view yet, so this first size message
    // ends at the test below. CreateMapFrame sends another once the view exists.
    auto* mng = dynamic_cast<CDlgMapMng*>(GetParent());
    if (!mng || !mng->m_pView || !mng->m_pView->m_hWnd) return;
    // The scroll size equals the client area here, which leaves nothing to scroll until the view
    // sets other sizes.
    mng->m_pView->SetScrollSizes(MM_TEXT, r.Size());
    mng->m_pView->MoveWindow(&r, FALSE);
}

// Reports the background as erased without painting it: the view covers the whole client area, and
// a fill beneath it would only flicker.
BOOL CCuFrameWnd::OnEraseBkgnd(CDC*) { return TRUE; }

BEGIN_MESSAGE_MAP(CDlgMapMng, CDialog)
    ON_WM_SIZE()
END_MESSAGE_MAP()

BOOL CDlgMapMng::OnInitDialog() {
    CDialog::OnInitDialog();
    CreateMapFrame();
    return TRUE;
}

BOOL CDlgMapMng::PreTranslateMessage(MSG* pMsg) { return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg); }

// Builds the frame first, as the view's parent. If the frame fails, both pointers stay null; if
// only the view fails, the frame remains and m_pView is null, which the users of the view test
// for.
void CDlgMapMng::CreateMapFrame() {
    CRect r;
    GetClientRect(&r);
    m_pFrame = new CCuFrameWnd;
    if (!m_pFrame->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, r, this, nullptr, 0, nullptr)) {
        m_pFrame = nullptr;  // a frame that failed to create deleted itself
        return;
    }
    m_pView = static_cast<CMapView*>(RUNTIME_CLASS(CMapView)->CreateObject());
    if (!m_pView->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, r, m_pFrame, 123, nullptr)) {
        m_pView = nullptr;
        return;
    }
    // Makes the frame fit the view now that m_pView is set. The view is created without a document
    // template, so its OnInitialUpdate has to be called by hand, after it has its size.
    m_pFrame->SendMessage(WM_SIZE, 0, 0);
    m_pView->OnInitialUpdate();
}

void CDlgMapMng::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    if (!m_pFrame || !m_pFrame->m_hWnd) return;
    CRect r;
    GetClientRect(&r);
    m_pFrame->MoveWindow(&r, TRUE);
}

// ---- the e-map device tree ----

BEGIN_MESSAGE_MAP(CDlgMapDevice, CTreePanel)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

void CDlgMapDevice::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_MAP_DEVICE_TREE, m_treeDevice);
}

BOOL CDlgMapDevice::OnInitDialog() {
    // The base call binds m_treeDevice to its control through DoDataExchange, so it must come
    // before the tree is set up.
    CDialog::OnInitDialog();
    LoadPanelPictures();
    SetUpSideTree(m_treeDevice, m_imgList);
    m_treeDevice.m_nDragMode = 2;
    // The preview tree applies its later changes to this copy.
    RegisterMirrorTree(&m_treeDevice);
    return TRUE;
}

void CDlgMapDevice::OnDestroy() {
    // Taken off the mirror list while the tree still has its window, so that later preview changes
    // are not applied to a destroyed control.
    UnregisterMirrorTree(&m_treeDevice);
    CDialog::OnDestroy();
}

void CDlgMapDevice::CopyDeviceTree() {
    // A copy function supplied by the preview takes precedence; the copying by hand below is the
    // fallback.
    if (PreviewTrees().copyDeviceTree) {
        PreviewTrees().copyDeviceTree(m_treeDevice);
        if (HTREEITEM top = m_treeDevice.GetRootItem()) m_treeDevice.Expand(top, TVE_EXPAND);
        return;
    }
    // The old items go first, so the tree ends up empty when the preview tree has no window or no
    // items.
    m_treeDevice.DeleteAllItems();
    CTreeCtrl* source = PreviewTrees().deviceTree;
    if (!source || !source->m_hWnd) return;
    HTREEITEM top = source->GetRootItem();
    if (!top) return;
    int image = 0, selected = 0;
    source->GetItemImage(top, image, selected);
    // The copy carries the same item data value as its source, so both items stand for the same
    // record.
    HTREEITEM copy = InsertDataItem(m_treeDevice, TVI_ROOT, source->GetItemText(top), image, source->GetItemData(top));
    CopyChildItems(*source, top, copy);
    m_treeDevice.Expand(copy, TVE_EXPAND);
}

void CDlgMapDevice::ShowDeviceTree() {
    if (m_treeDevice.GetCount() == 0) return CopyDeviceTree();
    if (HTREEITEM top = m_treeDevice.GetRootItem()) m_treeDevice.Expand(top, TVE_EXPAND);
}

// Copies the children of one item depth first, each below its new parent. The recursion ends at
// items without children.
void CDlgMapDevice::CopyChildItems(CTreeCtrl& source, HTREEITEM from, HTREEITEM parent) {
    for (HTREEITEM child = source.GetChildItem(from); child; child = source.GetNextSiblingItem(child)) {
        int image = 0, selected = 0;
        source.GetItemImage(child, image, selected);
        HTREEITEM copy =
            InsertDataItem(m_treeDevice, parent, source.GetItemText(child), image, source.GetItemData(child));
        CopyChildItems(source, child, copy);
    }
}
