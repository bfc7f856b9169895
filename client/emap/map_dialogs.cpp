/*
 * Runs the modal dialogs that collect a name, a colour, a linked map or a picture for the
 * electronic map. The caller fills the input members, OnInitDialog brings them to the controls,
 * and the handlers keep the members current until the final check ends the dialog with IDOK. A
 * refused entry leaves the dialog open. The colour and file choices, the tick count and the
 * running of the dialogs themselves go through the replaceable functions of MapDialogs, while the
 * name checks ask the database or the map view.
 */
#include "map_dialogs.h"

#include "client_db.h"
#include "client_seams.h"
#include "emap_core.h"
#include "emap_pages.h"
#include "lang_ids.h"
#include "map_view.h"
#include "vistrel_app.h"

namespace {

// CC_RGBINIT makes the dialog start at the colour passed in. On cancel the caller's value is left
// untouched.
BOOL ChooseColour(COLORREF* colour) {
    CColorDialog dlg(RGB(0, 0, 0), CC_RGBINIT);
    if (dlg.DoModal() != IDOK) return FALSE;
    *colour = dlg.GetColor();
    return TRUE;
}

BOOL ChoosePicture(CString* path, CString* title) {
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST,
                    L"BMP image,JPEG image(*.bmp;*.jpg)|*.bmp;*.jpg|", nullptr, 0, TRUE);
    // lpstrTitle keeps a bare pointer, so the caption needs a named variable that lives until
    // DoModal has returned; a temporary would be gone by then.
    const CString caption = GetLangString(lang::kOpen);
    dlg.m_ofn.lpstrTitle = caption;
    if (dlg.DoModal() != IDOK) return FALSE;
    *path = dlg.GetPathName();
    *title = dlg.GetFileName();
    return TRUE;
}

DWORD TickCount() { return ::GetTickCount(); }

// Gives each dialog class a plain function whose address fits the matching pointer in
// MapDialogHooks.
template <class D>
INT_PTR RunModal(D& dlg) {
    return dlg.DoModal();
}

// Returns void so that a handler can write "return ShowText(...)": the message appears and the
// handler ends without EndDialog.
void ShowText(int index) { ClientDialogs().showMessageBox(GetLangString(index), CString(), 0); }

void SetTexts(CDialog* dlg, int caption, std::initializer_list<std::pair<int, int>> labels) {
    dlg->SetWindowText(GetLangString(caption));
    for (const auto& l : labels) dlg->SetDlgItemText(l.first, GetLangString(l.second));
    dlg->SetDlgItemText(IDOK, GetLangString(lang::kOKButtonDialogs326));
    dlg->SetDlgItemText(IDCANCEL, GetLangString(lang::kCancelButtonDialogs));
}

CString ItemText(CDialog* dlg, int id) {
    CString text;
    dlg->GetDlgItemText(id, text);
    return text;
}

// Selects the whole name so that typing replaces it. EM_LIMITTEXT restrains what the user enters,
// not text set by the program. Since focus is set here, the OnInitDialog callers return FALSE;
// TRUE would let the dialog manager move it to the first control.
void FocusName(CDialog* dlg, int id, int limit) {
    CWnd* edit = dlg->GetDlgItem(id);
    if (!edit) return;
    edit->SendMessage(EM_LIMITTEXT, limit, 0);
    edit->SendMessage(EM_SETSEL, 0, -1);
    edit->SendMessage(EM_SCROLLCARET, 0, 0);
    edit->SetFocus();
}

// A pin of the given kind among all maps' pins carries exactly this label.
bool PinLabelUsed(int kind, const CString& name) {
    // Without a map page or view nothing can be compared, and the name counts as free.
    CMainMapDlg* page = GetMapPage();
    CMapView* view = page ? page->GetMapView() : nullptr;
    return view && view->PinNameUsed(kind, name);
}

// The entries are matched to the fields of MapDialogHooks by position, so both must keep the same
// order.
const MapDialogHooks kDefaultHooks = {ChooseColour,
                                      ChoosePicture,
                                      TickCount,
                                      RunModal<CDlgMapCfgHotArea>,
                                      RunModal<CDlgMapCfgHotPoint>,
                                      RunModal<CDlgMapPicCfgAdd>,
                                      RunModal<CDlgMapCfgPicName>};

}  // namespace

// Hands out one writable table for the whole program, filled from the defaults at the first call.
// A replaced function stays in force until ResetMapDialogs copies the defaults back.
MapDialogHooks& MapDialogs() {
    static MapDialogHooks hooks = kDefaultHooks;
    return hooks;
}

void ResetMapDialogs() { MapDialogs() = kDefaultHooks; }

// ---- hot area ----

BEGIN_MESSAGE_MAP(CDlgMapCfgHotArea, CDialog)
    ON_BN_CLICKED(IDC_MAP_AREA_COLOUR, &CDlgMapCfgHotArea::OnColour)
    ON_LBN_SELCHANGE(IDC_MAP_AREA_LIST, &CDlgMapCfgHotArea::OnSelectMap)
END_MESSAGE_MAP()

void CDlgMapCfgHotArea::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    // These bindings are made when CDialog::OnInitDialog runs the first exchange, so the list and
    // the colour button can be used only after that call. The name is not exchanged here; OnOK
    // reads it from the control.
    DDX_Control(pDX, IDC_MAP_PIN_NAME, m_editName);
    DDX_Control(pDX, IDC_MAP_AREA_LIST, m_listMaps);
    DDX_Control(pDX, IDC_MAP_AREA_COLOUR, m_btnColour);
}

BOOL CDlgMapCfgHotArea::OnInitDialog() {
    CDialog::OnInitDialog();
    SetTexts(this, lang::kHotArea,
             {{IDC_MAP_AREA_LABEL_NAME, lang::kNameHotAreaDialog},
              {IDC_MAP_AREA_LABEL_COLOUR, lang::kColorHotAreaDialog},
              {IDC_MAP_AREA_LABEL_LINK, lang::kLinkedMap},
              {IDC_MAP_AREA_LABEL_OWNER, lang::kCurrentMap}});
    SetDlgItemText(IDC_MAP_PIN_NAME, m_strName);
    SetDlgItemText(IDC_MAP_AREA_OWNER, m_strOwnerMap);
    m_btnColour.m_crSwatch = m_crLabel;
    m_btnColour.Invalidate();
    // The taken maps must be collected first, because the list is filled with what they leave
    // over.
    CollectLinkedMaps();
    FillLinkedMapList();
    m_strInitialName = m_strName;
    if (m_nEdit == 0) {
        if (m_listMaps.GetCount() > 0) {
            // SetCurSel sends no LBN_SELCHANGE, so OnSelectMap does not run and the linked map has
            // to be set by hand. With an empty list it keeps the caller's value, -1 for a new
            // area.
            m_nLinkedMap = int(m_listMaps.GetItemData(0));
            m_listMaps.SetCurSel(0);
        }
    } else {
        // A linked map that is not in the list gives -1, which clears the selection; m_nLinkedMap
        // itself is kept.
        m_listMaps.SetCurSel(FindLinkedRow());
    }
    FocusName(this, IDC_MAP_PIN_NAME, kMapNameLimit);
    return FALSE;
}

void CDlgMapCfgHotArea::CollectLinkedMaps() {
    m_arrTakenMaps.RemoveAll();
    auto rs = OpenRecordset(L"SELECT * FROM [MapHotAreaMng] order by HotAreaID asc");
    for (; rs->IsOpen() && !rs->IsEOF(); rs->MoveNext()) {
        const int linked = GetFieldInt(GetField(*rs, L"AssMapID"));
        // When editing, the area's own map is not counted as taken; otherwise it would be missing
        // from the list and could not be selected again.
        if (m_nEdit != 0 && linked == m_nLinkedMap) continue;
        m_arrTakenMaps.Add(linked);
    }
}

void CDlgMapCfgHotArea::FillLinkedMapList() {
    CMainMapDlg* page = GetMapPage();
    if (!page) return;
    CDlgMapPicture& tree = page->m_dlgPicture;
    std::vector<int> order;
    std::vector<HTREEITEM> items;
    struct Walk {
        CTreeCtrl& t;
        std::vector<int>& order;
        std::vector<HTREEITEM>& items;
        // Visits the tree in pre-order: an item, then its children, then the next sibling. order
        // and items grow together, so the same index gives an item's map id and its handle.
        void Visit(HTREEITEM item) {
            for (; item; item = t.GetNextSiblingItem(item)) {
                order.push_back(int(t.GetItemData(item)));
                items.push_back(item);
                Visit(t.GetChildItem(item));
            }
        }
    } walk{tree.m_treeMap, order, items};
    walk.Visit(tree.m_treeMap.GetRootItem());
    // -3 differs from the root's -1 and means that no map is left out as the current one.
    const int current = tree.m_hCurrentItem ? int(tree.m_treeMap.GetItemData(tree.m_hCurrentItem)) : -3;
    const std::vector<int> taken(m_arrTakenMaps.GetData(), m_arrTakenMaps.GetData() + m_arrTakenMaps.GetSize());
    const std::vector<int> openable = vistrel::emap::OpenableMaps(order, current, taken);
    for (int mapId : openable) {
        for (size_t i = 0; i < order.size(); ++i) {
            if (order[i] != mapId) continue;
            // The row comes from AddString, because a sorted list box may insert the text
            // somewhere other than at the end.
            const int row = m_listMaps.AddString(tree.m_treeMap.GetItemText(items[i]));
            m_listMaps.SetItemData(row, DWORD_PTR(mapId));
            break;
        }
    }
}

int CDlgMapCfgHotArea::FindLinkedRow() {
    for (int i = 0; i < m_listMaps.GetCount(); ++i)
        if (int(m_listMaps.GetItemData(i)) == m_nLinkedMap) return i;
    return -1;
}

void CDlgMapCfgHotArea::OnColour() {
    COLORREF colour = 0;
    if (!MapDialogs().chooseColour(&colour)) return;
    m_crLabel = colour;
    m_btnColour.m_crSwatch = colour;
    m_btnColour.Invalidate();
}

void CDlgMapCfgHotArea::OnSelectMap() {
    const int row = m_listMaps.GetCurSel();
    if (row >= 0) m_nLinkedMap = int(m_listMaps.GetItemData(row));
}

void CDlgMapCfgHotArea::OnOK() {
    UpdateData(TRUE);
    m_strName = ItemText(this, IDC_MAP_PIN_NAME);
    if (m_strName.IsEmpty()) return ShowText(lang::kEnterNameHotAreaDialog);
    // The area's own pin already carries the initial name, so an unchanged name must pass although
    // it is found. Changing "Gate" to the name of another area is refused.
    if (PinLabelUsed(1, m_strName) && m_strName != m_strInitialName) return ShowText(lang::kHotAreaNameAlready);
    // -1 means no map is linked, as when the list was empty; the dialog then stays open.
    if (m_nLinkedMap == -1) return;
    EndDialog(IDOK);
}

// ---- hot point ----

BEGIN_MESSAGE_MAP(CDlgMapCfgHotPoint, CDialog)
    ON_BN_CLICKED(IDC_MAP_POINT_COLOUR, &CDlgMapCfgHotPoint::OnColour)
END_MESSAGE_MAP()

void CDlgMapCfgHotPoint::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_MAP_POINT_COLOUR, m_btnColour);
}

BOOL CDlgMapCfgHotPoint::OnInitDialog() {
    CDialog::OnInitDialog();
    SetTexts(this, lang::kHotPoint,
             {{IDC_MAP_POINT_LABEL_NAME, lang::kNameHotPointDialog},
              {IDC_MAP_POINT_LABEL_COLOUR, lang::kColorHotPointDialog},
              {IDC_MAP_POINT_LABEL_CHANNEL, lang::kLinkedChannel}});
    SetDlgItemText(IDC_MAP_PIN_NAME, m_strName);
    SetDlgItemText(IDC_MAP_POINT_CHANNEL, m_strChannel);
    m_btnColour.m_crSwatch = m_crLabel;
    m_btnColour.Invalidate();
    m_strInitialName = m_strName;
    FocusName(this, IDC_MAP_PIN_NAME, kMapNameLimit);
    return FALSE;
}

void CDlgMapCfgHotPoint::OnColour() {
    COLORREF colour = 0;
    if (!MapDialogs().chooseColour(&colour)) return;
    m_crLabel = colour;
    m_btnColour.m_crSwatch = colour;
    m_btnColour.Invalidate();
}

void CDlgMapCfgHotPoint::OnOK() {
    m_strName = ItemText(this, IDC_MAP_PIN_NAME);
    if (m_strName.IsEmpty()) return ShowText(lang::kEnterNameHotPointDialog);
    // Kind 0 looks at hot points alone, so a point may carry the same label as a hot area, which
    // is checked as kind 1.
    if (PinLabelUsed(0, m_strName) && m_strName != m_strInitialName) return ShowText(lang::kHotPointNameAlready);
    EndDialog(IDOK);
}

// ---- add map ----

BEGIN_MESSAGE_MAP(CDlgMapPicCfgAdd, CDialog)
    ON_BN_CLICKED(IDC_MAP_ADD_BROWSE, &CDlgMapPicCfgAdd::OnBrowse)
    ON_BN_CLICKED(IDOK, &CDlgMapPicCfgAdd::OnCheckOk)
END_MESSAGE_MAP()

void CDlgMapPicCfgAdd::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_MAP_ADD_PATH, m_strSourcePath);
    DDX_Text(pDX, IDC_MAP_ADD_NAME, m_strMapName);
    DDX_Control(pDX, IDC_MAP_ADD_PREVIEW, m_stcPreview);
}

BOOL CDlgMapPicCfgAdd::OnInitDialog() {
    CDialog::OnInitDialog();
    SetTexts(this, lang::kAddMapDialogCaption,
             {{IDC_MAP_ADD_LABEL_NAME, lang::kMapNameAddDialog},
              {IDC_MAP_ADD_LABEL_PATH, lang::kPicturePath},
              {IDC_MAP_ADD_LABEL_PARENT, lang::kParentMap},
              {IDC_MAP_ADD_BROWSE, lang::kBrowseAddMapDialog}});
    SetDlgItemText(IDC_MAP_ADD_PARENT, m_strParentName);
    FocusName(this, IDC_MAP_ADD_NAME, kAddMapNameLimit);
    return FALSE;
}

void CDlgMapPicCfgAdd::OnBrowse() {
    // Fetches the name typed so far; without this the UpdateData(FALSE) at the end would overwrite
    // it with the older member value.
    UpdateData(TRUE);
    CString path, title;
    if (!MapDialogs().choosePicture(&path, &title)) return;
    m_strSourcePath = path;
    m_stcPreview.SetImageFile(path, 1, 1, 0xF0F0F0);
    // plan.jpg chosen at tick 1234 becomes plan_1234.jpg, so pictures with equal names from
    // different folders get different copies unless the ticks match. The cast makes ticks from
    // 2^31 on negative: 4294967291 gives -5.
    m_strNewFileName = vistrel::emap::PictureCopyName(title.GetString(), long(LONG(MapDialogs().tickCount()))).c_str();
    UpdateData(FALSE);
}

// Takes the place of CDialog's own IDOK handling through the message map. A new map has no earlier
// name, so there is no exception for an unchanged one as in the rename dialog.
void CDlgMapPicCfgAdd::OnCheckOk() {
    UpdateData(TRUE);
    if (m_strMapName.IsEmpty()) return ShowText(lang::kEnterMapNameAddDialog);
    if (m_strSourcePath.IsEmpty()) return ShowText(lang::kChooseMapPicture);
    if (IsMapNameUsed(m_strMapName)) return ShowText(lang::kMapNameAlreadyExistsAddDialog);
    EndDialog(IDOK);
}

// ---- rename map ----

BOOL CDlgMapCfgPicName::OnInitDialog() {
    CDialog::OnInitDialog();
    SetTexts(this, lang::kRenameMapDialogCaption, {{IDC_MAP_NAME_LABEL, lang::kMapNameRenameDialogLabel}});
    SetDlgItemText(IDC_MAP_PIN_NAME, m_strName);
    m_strInitialName = m_strName;
    FocusName(this, IDC_MAP_PIN_NAME, kMapNameLimit);
    return FALSE;
}

void CDlgMapCfgPicName::OnOK() {
    m_strName = ItemText(this, IDC_MAP_PIN_NAME);
    if (m_strName.IsEmpty()) return ShowText(lang::kEnterMapNameRenameDialog);
    // The stored row still has the old name, so pressing OK without a change would be refused if
    // the initial name were not let through.
    if (IsMapNameUsed(m_strName) && m_strName != m_strInitialName) return ShowText(lang::kMapNameAlreadyExistsRename);
    EndDialog(IDOK);
}
