/*
 * Runs two tab strips, each switching between child dialogs that it creates up front and then only
 * shows or hides. OnInitDialog builds the children and attaches the buttons, and OnSize places
 * them once they exist. A click ends in ShowList or ShowPanel, which sets the visibility of every
 * child so that one stays in view. Both dialogs suppress background erasing and draw the backdrop
 * in OnPaint through the shared PaintBack.
 */
#include "left_tabs.h"

#include <gdiplus.h>

#include "client_messages.h"
#include "lang_ids.h"
#include "mfc_helpers.h"
#include "pre_group.h"
#include "vistrel_app.h"
#include "wall_pages.h"

namespace {

// Sets the button's fields directly, so it also works before the button has a window; the repaint
// is requested only once there is one.
void Latch(CPngButton& button, bool on) {
    button.m_bPressed = on;
    button.m_nFontWeight = on ? 700 : 400;
    if (button.m_hWnd) button.Invalidate();
}

Gdiplus::Image* LoadBack() { return Gdiplus::Image::FromFile(theApp.m_strSkinDir + L"Preview_list_bk.png"); }

void PaintBack(CWnd* w, Gdiplus::Image* back, CRect r) {
    CPaintDC dc(w);
    // FromFile can return an object even when loading failed, so the status is tested as well as
    // the pointer. The plain fill then stands in for the picture.
    if (back && back->GetLastStatus() == Gdiplus::Ok) DrawImageInRect(&dc, r, TRUE, back);
    else dc.FillSolidRect(&r, RGB(38, 42, 50));
}

}  // namespace

// ---- upper tabs ----

BEGIN_MESSAGE_MAP(CDlgPreLeftTop, CPanelDialog)
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_BN_CLICKED(IDC_TAB_DEVICE, &CDlgPreLeftTop::OnDeviceTab)
ON_BN_CLICKED(IDC_TAB_GROUP, &CDlgPreLeftTop::OnGroupTab)
END_MESSAGE_MAP()

CDlgPreLeftTop::CDlgPreLeftTop(PreviewHost& host)
    : CPanelDialog(IDD_PRE_LEFT_TOP), m_dlgDevice(host), m_pDlgGroup(new CDlgPreGroup(host)) {}
CDlgPreLeftTop::~CDlgPreLeftTop() {
    delete m_pDlgGroup;
    // A GDI+ image has to be deleted before GDI+ is shut down, so this dialog must be destroyed
    // before that.
    delete m_pBack;
}

BOOL CDlgPreLeftTop::OnInitDialog() {
    CDialog::OnInitDialog();
    m_pBack = LoadBack();
    m_dlgDevice.Create(IDD_PRE_DEVICE, this);
    m_pDlgGroup->Create(IDD_PRE_GROUP, this);
    m_pDlgGroup->ShowWindow(SW_HIDE);
    m_btnDevice.SubclassDlgItem(IDC_TAB_DEVICE, this);
    m_btnGroup.SubclassDlgItem(IDC_TAB_GROUP, this);
    m_btnDevice.SetPngImage(theApp.m_strSkinDir + L"Preview_Btn_Device.png");
    m_btnGroup.SetPngImage(theApp.m_strSkinDir + L"Preview_Btn_Group.png");
    m_btnDevice.SetButtonText(20, 25, GetLangString(lang::kDeviceList), RGB(255, 255, 255), 17, FALSE);
    m_btnGroup.SetButtonText(-20, 25, GetLangString(lang::kGroupList), RGB(255, 255, 255), 17, FALSE);
    Latch(m_btnDevice, true);
    return TRUE;
}

// Any value other than 0 selects the group tree.
void CDlgPreLeftTop::ShowList(int list) {
    m_dlgDevice.ShowWindow(list == 0 ? SW_SHOW : SW_HIDE);
    m_pDlgGroup->ShowWindow(list == 0 ? SW_HIDE : SW_SHOW);
    Latch(m_btnDevice, list == 0);
    Latch(m_btnGroup, list != 0);
    Invalidate();
}

void CDlgPreLeftTop::OnDeviceTab() { ShowList(0); }
void CDlgPreLeftTop::OnGroupTab() { ShowList(1); }

void CDlgPreLeftTop::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    // WM_SIZE can arrive before OnInitDialog has run. This button is attached last, so its handle
    // shows that both lists and both tabs exist.
    if (!m_btnGroup.m_hWnd) return;
    m_btnDevice.MoveWindow(0, 0, cx / 2, 64);
    m_btnGroup.MoveWindow(cx / 2, 0, cx / 2, 64);
    // The 82 is the list's top of 67 plus a 15 pixel bottom margin. A 300 by 400 client gives a
    // 270 by 318 list at (15, 67), ending at 285 and 385; a tiny client gives 0, not a negative
    // size.
    const int w = std::max(0, cx - 30), h = std::max(0, cy - 82);
    m_dlgDevice.MoveWindow(15, 67, w, h);
    m_pDlgGroup->MoveWindow(15, 67, w, h);
    Invalidate();
}

BOOL CDlgPreLeftTop::OnEraseBkgnd(CDC*) { return TRUE; }

void CDlgPreLeftTop::OnPaint() {
    CRect r;
    GetClientRect(&r);
    {
        PaintBack(this, m_pBack, r);
    }
    if (!m_dlgDevice.m_hWnd) return;
    CRect list;
    m_dlgDevice.GetWindowRect(&list);
    ScreenToClient(&list);
    // Puts the frame just outside the list: edges at 15 and 285 become 13 and 288.
    list.InflateRect(2, 2, 3, 3);
    CClientDC dc(this);
    CPen pen(PS_SOLID, 2, RGB(0, 0, 0));
    CPen* old = dc.SelectObject(&pen);
    dc.SelectStockObject(NULL_BRUSH);
    dc.Rectangle(&list);
    // A pen still selected into a DC cannot be deleted, so the old one goes back before the local
    // pen is destroyed.
    dc.SelectObject(old);
}

// ---- lower tabs ----

BEGIN_MESSAGE_MAP(CDlgPreLeftBottom, CPanelDialog)
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
END_MESSAGE_MAP()

namespace {
// The index is shared by these three arrays, Panel() and the places OnSize fills, so a reordering
// must be made in all of them.
const UINT kTabIds[4] = {IDC_TAB_PTZ, IDC_TAB_PRESET, IDC_TAB_CRUISE, IDC_TAB_PICTURE};
const wchar_t* const kTabPictures[4] = {L"Preview_BtnSet_PTZ.png", L"Preview_BtnSet_Preset.png",
                                        L"Preview_BtnSet_Curise.png", L"Preview_BtnSet_VideoSet.png"};
const int kTabTips[4] = {lang::kPTZControlPreviewSettings, lang::kPresets, lang::kCruisePreviewSettings,
                         lang::kImageSettingsPreview};
}  // namespace

CDlgPreLeftBottom::~CDlgPreLeftBottom() { delete m_pBack; }

CWnd* CDlgPreLeftBottom::Panel(int i) {
    CWnd* panels[4] = {&m_dlgPtz, &m_dlgPreset, &m_dlgCruise, &m_dlgVideo};
    return i >= 0 && i < 4 ? panels[i] : nullptr;
}

BOOL CDlgPreLeftBottom::OnInitDialog() {
    CDialog::OnInitDialog();
    m_pBack = LoadBack();
    m_dlgPtz.Create(IDD_PRE_SET_PTZ, this);
    m_dlgPreset.Create(IDD_PRE_SET_PRESET, this);
    m_dlgVideo.Create(IDD_PRE_SET_VIDEO, this);
    m_dlgCruise.Create(IDD_PRE_SET_CRUISE, this);
    for (int i = 0; i < 4; ++i) {
        m_btnTab[i].SubclassDlgItem(kTabIds[i], this);
        m_btnTab[i].SetPngImage(theApp.m_strSkinDir + kTabPictures[i]);
        m_btnTab[i].SetToolTip(GetLangString(kTabTips[i]));
        Panel(i)->ShowWindow(i == 0 ? SW_SHOW : SW_HIDE);
    }
    return TRUE;
}

void CDlgPreLeftBottom::ShowPanel(int i) {
    for (int k = 0; k < 4; ++k) Panel(k)->ShowWindow(k == i ? SW_SHOW : SW_HIDE);
    // Posted, not sent, so the refresh runs from the message loop after the switch is complete.
    if (i > 0) Panel(i)->PostMessage(WM_PANEL_REFRESH, 0, 0);
}

// Tab clicks are matched against kTabIds here, which is why the message map has no button entries;
// other commands go on to the base class.
BOOL CDlgPreLeftBottom::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED)
        for (int i = 0; i < 4; ++i)
            if (LOWORD(wParam) == kTabIds[i]) {
                ShowPanel(i);
                return TRUE;
            }
    return CDialog::OnCommand(wParam, lParam);
}

void CDlgPreLeftBottom::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    // The last tab is attached after all four panels are created, so its handle vouches for
    // everything moved below.
    if (!m_btnTab[3].m_hWnd) return;
    wallcore::TabPlace places[4];
    wallcore::LowerTabPlaces(cx, places);
    for (int i = 0; i < 4; ++i) m_btnTab[i].MoveWindow(places[i].x, 0, places[i].width, 40);
    const int h = std::max(0, cy - 40);
    for (int i = 0; i < 4; ++i) Panel(i)->MoveWindow(0, 40, i == 0 ? std::max(0, cx - 1) : cx, h);
}

BOOL CDlgPreLeftBottom::OnEraseBkgnd(CDC*) { return TRUE; }

void CDlgPreLeftBottom::OnPaint() {
    CRect r;
    GetClientRect(&r);
    r.right = r.left + 244;
    PaintBack(this, m_pBack, r);
}
