/*
 * Keeps the tree of maps in step with the map rows in the database, the picture files in the MAP
 * folder and the view that shows the current map. Item data holds the MapID, with -1 for the root,
 * and m_hCurrentItem is the item the commands work on; a click or right click sets it. Adding
 * copies the picture, inserts the row and then loads the picture, undoing earlier steps when a
 * later one fails. Deleting removes the rows in one savepoint before it touches channels, pictures
 * and the tree.
 */
#include "map_tree.h"

#include <algorithm>
#include <vector>

#include "client_db.h"
#include "client_seams.h"
#include "device_model.h"
#include "emap_core.h"
#include "emap_pages.h"
#include "lang_ids.h"
#include "map_dialogs.h"
#include "map_view.h"
#include "mfc_helpers.h"
#include "model_list_ops.h"
#include "owner_menu.h"
#include "record_tree_ctrl.h"
#include "vistrel/record_files.h"
#include "vistrel_app.h"

using vistrel::model::ScopedLock;

namespace {

constexpr int kMapImage = 37;

CString Num(int v) {
    CString s;
    s.Format(L"%d", v);
    return s;
}

// FALSE lets the copy replace an existing file of the same name.
BOOL CopyPicture(LPCWSTR from, LPCWSTR to) { return ::CopyFileW(from, to, FALSE); }

}  // namespace

// Held in a pointer so that the copying can be replaced; OnAddMap calls it through here.
BOOL (*CDlgMapPicture::s_pfnCopyFile)(LPCWSTR, LPCWSTR) = CopyPicture;

// The closing backslash is part of the result, because OnAddMap appends a file name directly.
CString MapFolder() { return theApp.m_strAppDir + L"MAP\\"; }

// Compares in code rather than in the query, so the match is exact, including case. If the table
// cannot be opened the name counts as free.
bool IsMapNameUsed(const CString& name) {
    auto rs = OpenRecordset(L"SELECT * FROM [MapPicMng] order by MapID asc");
    for (; rs->IsOpen() && !rs->IsEOF(); rs->MoveNext())
        if (GetFieldText(GetField(*rs, L"MapName")) == name) return true;
    return false;
}

void DeleteMapPicture(const CString& path) {
    if (path.IsEmpty()) return;
    wchar_t full[MAX_PATH * 2];
    const DWORD n = ::GetFullPathNameW(path, DWORD(std::size(full)), full, nullptr);
    // GetFullPathNameW returns 0 on failure and the needed size when the buffer is too short; in
    // both cases full holds no usable path.
    if (n == 0 || n >= std::size(full)) return;
    // The path comes from a database row and may point anywhere. Checking the resolved path keeps
    // a row such as MAP\..\Vistrel.mdb from deleting a file outside the folder, and the file
    // deleted is the very path that was checked.
    if (!vistrel::emap::IsInsideFolder(full, MapFolder().GetString())) return;
    ::DeleteFileW(full);
}

BEGIN_MESSAGE_MAP(CDlgMapPicture, CTreePanel)
    ON_NOTIFY(NM_CLICK, IDC_MAP_TREE, &CDlgMapPicture::OnTreeClick)
    ON_NOTIFY(NM_RCLICK, IDC_MAP_TREE, &CDlgMapPicture::OnTreeRightClick)
    ON_COMMAND(ID_MAP_ADD, &CDlgMapPicture::OnAddMap)
    ON_COMMAND(ID_MAP_RENAME, &CDlgMapPicture::OnRenameMap)
    ON_COMMAND(ID_MAP_DELETE, &CDlgMapPicture::OnDeleteMap)
    ON_COMMAND(ID_MAP_ADD_HOT_AREA, &CDlgMapPicture::OnAddHotArea)
    ON_MESSAGE(WM_MAP_TREE_REFRESH, &CDlgMapPicture::OnRefreshTree)
END_MESSAGE_MAP()

void CDlgMapPicture::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_MAP_TREE, m_treeMap);
}

BOOL CDlgMapPicture::OnInitDialog() {
    // The base call binds m_treeMap through DoDataExchange, so it has to come before the tree is
    // set up. The maps themselves arrive later, through BuildMapTree.
    CDialog::OnInitDialog();
    LoadPanelPictures();
    m_treeMap.m_bEnableDrag = FALSE;
    SetUpSideTree(m_treeMap, m_imgList);
    return TRUE;
}

// Gives null while there is no map page, so callers test the result before use.
CMapView* CDlgMapPicture::View() {
    CMainMapDlg* page = GetMapPage();
    return page ? page->GetMapView() : nullptr;
}

// TVI_LAST keeps siblings in the order of insertion, which is MapID order when the tree is built
// from the table.
HTREEITEM CDlgMapPicture::InsertMapItem(const CString& name, int mapId, HTREEITEM parent) {
    HTREEITEM item = m_treeMap.InsertItem(name, kMapImage, kMapImage, parent, TVI_LAST);
    m_treeMap.SetItemData(item, DWORD_PTR(mapId));
    return item;
}

// ---- building ----

LRESULT CDlgMapPicture::OnRefreshTree(WPARAM, LPARAM) {
    BuildMapTree();
    return 0;
}

void CDlgMapPicture::BuildMapTree() {
    m_treeMap.DeleteAllItems();
    // DeleteAllItems makes the old handles invalid, so the current item must be forgotten along
    // with them.
    m_hCurrentItem = nullptr;
    HTREEITEM root = InsertMapItem(GetLangString(lang::kEMapTreeRoot), -1, TVI_ROOT);
    int devices = 0;
    {
        // The lock covers the count alone and is released before the database and the window are
        // used.
        ScopedLock<CModelLock> lock(g_csServer);
        devices = int(g_ServerList.GetCount());
    }
    // Without devices the tree shows just its root and the map table is not read.
    if (devices > 0) {
        if (CMapView* view = View()) view->m_bMapsRead = TRUE;
        std::vector<vistrel::emap::MapRow> rows;
        std::vector<CString> names, paths;
        {
            // The inner block ends the recordset's life before any picture is loaded. MapID order
            // matters too: PlaceMapRows accepts a parent only if its row came earlier, and a map
            // added under another has the later id.
            auto rs = OpenRecordset(L"SELECT * FROM [MapPicMng] order by MapID asc");
            for (; rs->IsOpen() && !rs->IsEOF(); rs->MoveNext()) {
                names.push_back(GetFieldText(GetField(*rs, L"MapName")));
                paths.push_back(GetFieldText(GetField(*rs, L"MapPath")));
                // rows, names and paths are filled together, so one index serves all three, and
                // placed as well.
                rows.push_back({_wtoi(GetFieldText(GetField(*rs, L"MapID"))), names.back().GetString(),
                                GetFieldText(GetField(*rs, L"ParentMapID")).GetString(),
                                GetFieldText(GetField(*rs, L"DefaultMap")).GetString()});
            }
        }
        if (rows.empty()) {
            m_treeMap.SelectItem(root);
        } else {
            int shown = -1;
            const auto placed = vistrel::emap::PlaceMapRows(rows, &shown);
            CMapView* view = View();
            for (size_t i = 0; i < placed.size(); ++i) {
                HTREEITEM parent = TVI_ROOT;
                // A row with parent "-1" goes under the root item, one with parent "1" under the
                // item already inserted for map 1, and one without a usable parent beside the
                // root.
                if (placed[i].parent == vistrel::emap::kRootItem)
                    parent = root;
                else if (placed[i].parent != vistrel::emap::kTopLevel)
                    parent = FindTreeItemByData(m_treeMap, nullptr, DWORD_PTR(placed[i].parent));
                if (!parent) parent = TVI_ROOT;
                HTREEITEM item = InsertMapItem(names[i], placed[i].mapId, parent);
                // Every "TRUE" row is shown in turn, as stored; the last stays.
                if (rows[i].defaultMap == L"TRUE") {
                    m_treeMap.SelectItem(item);
                    m_hCurrentItem = item;
                    m_treeMap.EnsureVisible(item);
                    if (view) {
                        view->m_nCurMapID = placed[i].mapId;
                        view->LoadMap(paths[i]);
                    }
                }
            }
        }
    }
    m_treeMap.ExpandBranch(root, TVE_EXPAND);
}

// ---- showing ----

void CDlgMapPicture::ShowMap(HTREEITEM item) {
    CMapView* view = View();
    if (!item || !view) return;
    const int data = int(m_treeMap.GetItemData(item));
    // The root has no picture: the pins are hidden but stay in the view's list, and -1 becomes the
    // current map, which also stops OnAddHotArea.
    if (data == -1) {
        for (POSITION pos = view->m_listPins.GetHeadPosition(); pos;) {
            CMapPin* pin = view->m_listPins.GetNext(pos);
            // A pin may have no window yet, and ShowWindow needs one.
            if (pin->m_hWnd) pin->ShowWindow(SW_HIDE);
        }
        view->m_bPictureLoaded = FALSE;
        view->Invalidate(TRUE);
        view->m_nCurMapID = -1;
        return;
    }
    // The item holds the id and not the path, so the path is read from the table each time.
    const CString path = GetFieldWhere(L"MapPicMng", L"MapPath", L"MapID", data);
    view->m_nCurMapID = data;
    view->LoadMap(path);
}

void CDlgMapPicture::ReshowMap(HTREEITEM item) {
    CMapView* view = View();
    if (!item || !view) return;
    // Unlike ShowMap, this branch does not hide the pins; OnDeleteMap has already deleted them.
    // WM_SIZE is posted, so the frame handles it after the current command has returned.
    if (int(m_treeMap.GetItemData(item)) == -1) {
        view->m_bPictureLoaded = FALSE;
        view->Invalidate(TRUE);
        view->m_nCurMapID = -1;
        CMainMapDlg* page = GetMapPage();
        if (page && page->m_dlgMapMng.m_pFrame) page->m_dlgMapMng.m_pFrame->PostMessage(WM_SIZE, 0, 0);
        return;
    }
    ShowMap(item);
}

// ---- mouse ----

void CDlgMapPicture::OnTreeClick(NMHDR*, LRESULT* pResult) {
    // NM_CLICK brings no position, so the cursor's is taken and turned into tree coordinates for
    // HitTest.
    CPoint p;
    ::GetCursorPos(&p);
    m_treeMap.ScreenToClient(&p);
    ClickAt(p);
    *pResult = 0;
}

void CDlgMapPicture::ClickAt(CPoint client) {
    UINT flags = 0;
    HTREEITEM item = m_treeMap.HitTest(client, &flags);
    // A click on the current map does not load it again.
    if (item == m_hCurrentItem) return;
    // A click beside the items sets the current item to null while the picture stays; the commands
    // then do nothing until an item is clicked.
    m_hCurrentItem = item;
    if (item) {
        m_treeMap.SelectItem(item);
        ShowMap(item);
    }
}

void CDlgMapPicture::OnTreeRightClick(NMHDR*, LRESULT* pResult) {
    CPoint p;
    ::GetCursorPos(&p);
    m_treeMap.ScreenToClient(&p);
    RightClickAt(p);
    *pResult = 0;
}

void CDlgMapPicture::RightClickAt(CPoint client) {
    // Shows the clicked map first, so the menu's commands and the picture refer to the same item.
    ClickAt(client);
    UINT flags = 0;
    HTREEITEM item = m_treeMap.HitTest(client, &flags);
    m_hCurrentItem = item;
    if (!item) return;
    m_treeMap.SelectItem(item);
    CMyMenu menu(180, 20);
    if (!menu.CreatePopupMenu()) return;
    // The menu holds pointers into this array, so it must live as long as the menu is shown; with
    // MF_OWNERDRAW the last argument of AppendMenu is item data, not text.
    MenuItemData items[5];
    // A negative text makes an entry with no caption, kind 0 and id 0, as used for the line after
    // the first command.
    auto add = [&](int i, int text, UINT id, UINT extra) {
        items[i].m_strText = text < 0 ? CString() : GetLangString(text);
        items[i].m_nKind = text < 0 ? 0 : 1;
        menu.AppendMenu(MF_OWNERDRAW | extra, id, reinterpret_cast<LPCTSTR>(&items[i]));
    };
    // The root cannot be renamed, deleted or given a hot area, so it offers adding alone.
    if (int(m_treeMap.GetItemData(item)) == -1) {
        add(0, 660, ID_MAP_ADD, 0);
    } else {
        CMapView* view = View();
        // Greyed when the view has no unlinked map to offer, or when there is no view.
        add(0, 659, ID_MAP_ADD_HOT_AREA, view && view->HasUnlinkedMap() ? 0 : MF_GRAYED);
        add(1, -1, 0, 0);
        add(2, 661, ID_MAP_ADD, 0);
        add(3, 662, ID_MAP_DELETE, 0);
        add(4, 663, ID_MAP_RENAME, 0);
    }
    CPoint screen = client;
    m_treeMap.ClientToScreen(&screen);
    CMapView::s_pfnTrackMenu(&menu, screen, this);
}

// ---- commands ----

void CDlgMapPicture::ShowPictureFailure() {
    ClientDialogs().showMessageBox(GetLangString(lang::kAddMapETreeMenu) + GetLangString(lang::kFailed), CString(),
                                   MB_ICONEXCLAMATION);
}

void CDlgMapPicture::OnAddMap() {
    if (!m_hCurrentItem) return;
    CDlgMapPicCfgAdd dlg;
    dlg.m_strParentName = m_treeMap.GetItemText(m_hCurrentItem);
    if (MapDialogs().runAddMap(dlg) != IDOK) return;
    // The copy's name never leaves the MAP folder, whatever the dialog handed back.
    const CString copy = MapFolder() + vistrel::SanitizePathPart(dlg.m_strNewFileName.GetString()).c_str();
    // The file is copied before the row is inserted, so a failed copy leaves no row that names a
    // missing picture.
    if (dlg.m_strNewFileName.IsEmpty() || !s_pfnCopyFile(dlg.m_strSourcePath, copy)) {
        ShowPictureFailure();
        return;
    }
    // The parent is stored as text: under the root it is "-1", which PlaceMapRows turns back into
    // the root item. 'TRUE' makes BuildMapTree show the map; among several, the one with the
    // highest MapID stays on view.
    const long mapId = ExecuteInsert(
        L"INSERT INTO [MapPicMng] ([MapName], [ParentMapID], [MapPath], [DefaultMap]) "
        L"VALUES (?, ?, ?, 'TRUE')",
        {dlg.m_strMapName, Num(int(m_treeMap.GetItemData(m_hCurrentItem))), copy});
    if (mapId < 0) {
        DeleteMapPicture(copy);  // the row failed: its picture goes too
        return;
    }
    // Kept because the new item becomes current below, while a picture that fails to load must
    // lead back here.
    HTREEITEM previous = m_hCurrentItem;
    HTREEITEM item = InsertMapItem(dlg.m_strMapName, int(mapId), m_hCurrentItem);
    m_treeMap.SelectItem(item);
    m_hCurrentItem = item;
    m_treeMap.EnsureVisible(item);
    CMapView* view = View();
    if (!view) return;
    view->m_nCurMapID = int(mapId);
    if (view->LoadMap(copy)) return;
    ShowPictureFailure();
    // The cascade reads the MapID from the item, so the tree item can go only afterwards. It
    // removes the new row and the copied picture.
    DeleteMapCascade(item);
    m_treeMap.DeleteItem(item);
    m_hCurrentItem = previous;
    m_treeMap.SelectItem(previous);
    m_treeMap.EnsureVisible(previous);
    ReshowMap(previous);
}

// Only the label and MapName change. Hot areas and child maps refer to the MapID, so their links
// hold.
void CDlgMapPicture::OnRenameMap() {
    if (!m_hCurrentItem || int(m_treeMap.GetItemData(m_hCurrentItem)) == -1) return;
    CDlgMapCfgPicName dlg;
    dlg.m_strName = m_treeMap.GetItemText(m_hCurrentItem);
    if (MapDialogs().runRename(dlg) != IDOK) return;
    m_treeMap.SetItemText(m_hCurrentItem, dlg.m_strName);
    ExecuteSql(L"UPDATE [MapPicMng] SET [MapName] = ? WHERE [MapID] = ?",
               {dlg.m_strName, int(m_treeMap.GetItemData(m_hCurrentItem))});
}

void CDlgMapPicture::OnDeleteMap() {
    if (!m_hCurrentItem || int(m_treeMap.GetItemData(m_hCurrentItem)) == -1) return;
    if (ClientDialogs().showMessageBox(GetLangString(lang::kSureWantDeleteMap), CString(),
                                       MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    HTREEITEM doomed = m_hCurrentItem;
    if (!DeleteMapCascade(doomed)) return;  // refused: the maps stay as they are
    if (CMapView* view = View()) view->DeleteAllPins();
    // Must be asked before DeleteItem, while the handle is still valid. It gives the item drawn
    // just above, which may be the parent or the last open descendant of the sibling before it.
    HTREEITEM above = HTREEITEM(m_treeMap.SendMessage(TVM_GETNEXTITEM, TVGN_PREVIOUSVISIBLE, LPARAM(doomed)));
    // Removes the child items too, matching the rows that the cascade deleted for the whole
    // branch.
    m_treeMap.DeleteItem(doomed);
    m_hCurrentItem = above;
    if (above) m_treeMap.SelectItem(above);
    ReshowMap(above);
}

bool CDlgMapPicture::DeleteMapCascade(HTREEITEM item) {
    if (!item) return true;
    // The rows first, all or none; the pictures (the only copies) only once they are gone.
    std::vector<CString> pictures;
    std::vector<int> pins;
    {
        DbSavepoint write("delete_map");
        // The steps stop at the first failure and return without Commit, so channels and pictures
        // are touched only once all rows are gone.
        if (!write.open() || !DeleteMapRows(item, &pictures, &pins) || !write.Commit()) return false;
    }
    {
        ScopedLock<CModelLock> lock(g_csChannel);
        for (POSITION pos = g_ChannelList.GetHeadPosition(); pos;) {
            _CHANNEL_INFO__* c = g_ChannelList.GetNext(pos);
            // PinID 0 means that a channel has no pin; such channels are passed over. The others
            // are cleared if their point was deleted, so that no channel refers to a missing pin.
            if (c->PinID != 0 && std::find(pins.begin(), pins.end(), int(c->PinID)) != pins.end()) {
                c->PinID = 0;
                c->HasPin = 0;
            }
        }
    }
    for (const CString& picture : pictures) DeleteMapPicture(picture);
    return true;
}

bool CDlgMapPicture::DeleteMapRows(HTREEITEM item, std::vector<CString>* pictures, std::vector<int>* pins) {
    const int mapId = int(m_treeMap.GetItemData(item));
    // The path has to be read before the row that holds it is deleted.
    pictures->push_back(GetFieldWhere(L"MapPicMng", L"MapPath", L"MapID", mapId));
    if (!ExecuteSql(L"DELETE FROM [MapPicMng] WHERE [MapID] = ?", {mapId}) || !DeleteMapHotPoints(item, pins) ||
        !DeleteMapHotAreas(item))
        return false;
    // Child maps go the same way, to any depth, adding to the same two lists. A failure below
    // comes back as false through all levels, and the lists are then incomplete and must not be
    // used.
    for (HTREEITEM child = m_treeMap.GetChildItem(item); child; child = m_treeMap.GetNextSiblingItem(child))
        if (!DeleteMapRows(child, pictures, pins)) return false;
    return true;
}

bool CDlgMapPicture::DeleteMapHotPoints(HTREEITEM item, std::vector<int>* pins) {
    const int mapId = int(m_treeMap.GetItemData(item));
    std::vector<int> doomed;
    {
        auto rs = OpenRecordset(L"SELECT * FROM [MapHotPointMng] order by PinID asc");
        // A table that cannot be opened counts as a failure, not as "no points"; otherwise the
        // map's row would go and its points would stay.
        if (!rs->IsOpen()) return false;
        for (; !rs->IsEOF(); rs->MoveNext())
            if (GetFieldInt(GetField(*rs, L"MapID")) == mapId) doomed.push_back(GetFieldInt(GetField(*rs, L"PinID")));
    }
    // The ids were collected first, so the table is not changed while the recordset is still
    // reading it.
    for (int pinId : doomed) {
        if (!ExecuteSql(L"DELETE FROM [MapHotPointMng] WHERE [PinID] = ?", {pinId})) return false;
        pins->push_back(pinId);
    }
    return true;
}

// Takes the areas that lie on the map and also those on other maps that open it: deleting map 3
// removes an area on map 2 whose AssMapID is 3. An area that meets both conditions is listed once.
bool CDlgMapPicture::DeleteMapHotAreas(HTREEITEM item) {
    const int mapId = int(m_treeMap.GetItemData(item));
    std::vector<int> areas;
    {
        auto rs = OpenRecordset(L"SELECT * FROM [MapHotAreaMng] order by HotAreaID asc");
        if (!rs->IsOpen()) return false;
        for (; !rs->IsEOF(); rs->MoveNext())
            if (GetFieldInt(GetField(*rs, L"MapID")) == mapId || GetFieldInt(GetField(*rs, L"AssMapID")) == mapId)
                areas.push_back(GetFieldInt(GetField(*rs, L"HotAreaID")));
    }
    for (int id : areas)
        if (!ExecuteSql(L"DELETE FROM [MapHotAreaMng] WHERE [HotAreaID] = ?", {id})) return false;
    return true;
}

void CDlgMapPicture::OnAddHotArea() {
    CMapView* view = View();
    // A hot area needs a real map with its picture on view; the root's -1 fails the test for a
    // negative id.
    if (!view || !view->m_bPictureLoaded || view->m_nCurMapID < 0 || !m_hCurrentItem) return;
    CDlgMapCfgHotArea dlg;
    // 0 marks a new area, so the dialog selects the first free map and counts every linked map as
    // taken.
    dlg.m_nEdit = 0;
    dlg.m_strOwnerMap = m_treeMap.GetItemText(m_hCurrentItem);
    dlg.m_crLabel = ParseHtmlColor(L"#4fd1d1");
    dlg.m_nLinkedMap = -1;
    if (MapDialogs().runHotArea(dlg) != IDOK) return;
    const long areaId = ExecuteInsert(
        L"INSERT INTO [MapHotAreaMng] ([MapID], [PinHotX], [PinHotY], [AssMapID], "
        L"[HotAreaName], [TextRgbHot]) VALUES (?, '50', '50', ?, ?, ?)",
        {view->m_nCurMapID, dlg.m_nLinkedMap, dlg.m_strName, CString(FormatHtmlColor(dlg.m_crLabel).c_str())});
    if (areaId < 0) return;
    // The pin is placed at the same 50, 50 that the row stores, counted from the picture's corner:
    // with the corner at (200, 150) it appears at (250, 200). It carries the id of the new row, so
    // it is added only after the insert has succeeded.
    view->AddHotAreaPin(int(areaId), dlg.m_nLinkedMap, dlg.m_strName, dlg.m_crLabel,
                        CPoint(view->m_rcPicture.left + 50, view->m_rcPicture.top + 50));
}
