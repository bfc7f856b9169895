/*
 * Shows one map picture in a scrolling view with the pins on it: hot points for channels and hot
 * areas that lead to other maps. m_rows holds the pin rows read for all maps, hot points first,
 * while m_listPins holds windows for the shown map. LoadMap fills both once m_nCurMapID is set,
 * and LayOutPins places the windows again after a zoom, move or edit. Moves, drops, deletions and
 * property changes go to the database first and to memory only if it accepted them. Where both
 * locks are needed, g_csMapPins is taken before m_csPins.
 */
#include "map_view.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "client_db.h"
#include "client_seams.h"
#include "emap_core.h"
#include "emap_pages.h"
#include "lang_ids.h"
#include "map_dialogs.h"
#include "mfc_helpers.h"
#include "model_list_ops.h"
#include "vistrel_app.h"

using vistrel::model::ScopedLock;

namespace {

// Kept as text because the same string goes into the TextRgb column and through ParseHtmlColor, so
// a dropped pin looks the same after a reload.
constexpr wchar_t kNewPinColour[] = L"#4fd1d1";

CString Num(int v) {
    CString s;
    s.Format(L"%d", v);
    return s;
}

vistrel::emap::Rect ToRect(const CRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// Installed as a hook in CMapPin by the view's constructor. The pin passes a plain CWnd, so the
// type is tested here: a live map view answers with the visible part of its map, another window
// with its whole client area, and one without a handle with FALSE.
BOOL VisibleRectOfView(CWnd* view, CRect* rect) {
    auto* map = dynamic_cast<CMapView*>(view);
    if (!map || !map->m_hWnd) {
        if (!view || !view->m_hWnd) return FALSE;
        view->GetClientRect(rect);
        return TRUE;
    }
    *rect = map->GetVisibleMapRect();
    return TRUE;
}

void TrackMenu(CMenu* menu, CPoint screen, CWnd* owner) {
    menu->TrackPopupMenu(TPM_RIGHTBUTTON, screen.x, screen.y, owner);
}

// The channel record of a hot point and its device's, looked up now (user-interface
// thread: records are freed only there); null when the pin is no hot point or either is gone.
_CHANNEL_INFO__* ChannelOfPin(const CMapPin* pin, _SERVER_INFO__** server) {
    _CHANNEL_INFO__* channel = pin && pin->m_nKind == 0 ? FindChannelInfo(pin->m_nChannelId) : nullptr;
    _SERVER_INFO__* device = channel ? FindServerInfo(channel->DevID) : nullptr;
    if (server) *server = device;
    return device ? channel : nullptr;
}

// Null until the page exists and its tree has a window, so the callers test the result before they
// touch the tree.
CDlgMapPicture* MapTree() {
    CMainMapDlg* page = GetMapPage();
    return page && page->m_dlgPicture.m_hWnd ? &page->m_dlgPicture : nullptr;
}

CString CurrentMapName() {
    CDlgMapPicture* tree = MapTree();
    return tree && tree->m_hCurrentItem ? tree->m_treeMap.GetItemText(tree->m_hCurrentItem) : CString();
}

}  // namespace

CString HotPointImage() { return theApp.m_strSkinDir + L"HotPoint.png"; }
CString HotAreaImage() { return theApp.m_strSkinDir + L"HotArea.png"; }

// Menus are opened through this pointer, so that a replacement can stand in for the modal tracking
// of TrackPopupMenu.
void (*CMapView::s_pfnTrackMenu)(CMenu*, CPoint, CWnd*) = TrackMenu;

IMPLEMENT_DYNCREATE(CMapView, CScrollView)

BEGIN_MESSAGE_MAP(CMapView, CScrollView)
    ON_WM_SIZE()
    ON_WM_DESTROY()
    ON_WM_ERASEBKGND()
    ON_COMMAND_RANGE(ID_MAP_ADD, ID_MAP_POINT_DELETE, &CMapView::OnMapCommand)
END_MESSAGE_MAP()

CMapView::CMapView() : m_pPicture(new CPictureFile) { CMapPin::s_pfnGetVisibleMapRect = VisibleRectOfView; }

CMapView::~CMapView() {
    DeleteAllPins();
    delete m_pPicture;
}

// CScrollView has no mapping mode until SetScrollSizes is called and cannot draw without one. The
// zero size serves until the first picture is loaded.
void CMapView::OnInitialUpdate() {
    CScrollView::OnInitialUpdate();
    SetScrollSizes(MM_TEXT, CSize(0, 0));
}

void CMapView::OnDraw(CDC* pDC) {
    // m_rcPicture is not shifted for scrolling here, because CScrollView has already moved the
    // origin of the device context by the scroll position.
    if (m_bPictureLoaded) m_pPicture->Render(pDC, m_rcPicture);
}

BOOL CMapView::OnEraseBkgnd(CDC* pDC) { return EraseBackgroundBlack(this, pDC); }

// The place of the picture depends on the client size, so it is worked out again at the current
// zoom. Without a picture Relayout returns at once.
void CMapView::OnSize(UINT, int, int) { Relayout(m_nZoomLevel); }

void CMapView::OnDestroy() {
    CScrollView::OnDestroy();
    // The map shown at closing is stored as the default one, but only if the maps were read;
    // otherwise m_nCurMapID would not stand for a map taken from the table.
    if (m_bMapsRead) SetColumnByKey(L"MapPicMng", L"MapID", L"DefaultMap", L"FALSE", Num(m_nCurMapID), L"TRUE");
    // WM_DESTROY reaches a parent before its children, so the pin windows still exist here and are
    // destroyed together with their objects. The destructor's later call then finds empty lists.
    DeleteAllPins();
}

// ---- loading ----

BOOL CMapView::LoadMap(LPCTSTR path) {
    // A read error is shown once the lock is released: the box's message loop runs device
    // events, which take g_csAlarm, and that comes before g_csMapPins.
    HeldDbErrors held;
    // Declared after held and therefore destroyed before it. With the two swapped, the error box
    // would open while the lock is still taken.
    ScopedLock<CModelLock> lock(g_csMapPins);
    // A null or empty path takes the same way as a file that cannot be read: the view ends up
    // empty and the caller gets FALSE.
    if (!path || !*path || !m_pPicture->Load(path)) {
        // Nothing of a map whose picture does not load stays: no picture, no pins.
        DeleteAllPins();
        m_pPicture->Free();
        m_bPictureLoaded = FALSE;
        if (m_hWnd) Invalidate(TRUE);
        return FALSE;
    }
    const CSize size = m_pPicture->GetImageSize();
    SetScrollSizes(MM_TEXT, size);
    // Set before Relayout, which does nothing while this flag is off. The pins come last because
    // their places are worked out from the picture rectangle and zoom that Relayout sets.
    m_bPictureLoaded = TRUE;
    Relayout(vistrel::emap::kRealSizeZoom);
    ReadPinRows();
    MakeShownPins();
    return TRUE;
}

// The caller owns the returned pin. If the window cannot be created the object is deleted here and
// null comes back, so no pin without a window enters the list this way.
CMapPin* CMapView::NewPin(POINT anchor, COLORREF colour, LPCTSTR image, const CString& label, BOOL visible) {
    auto* pin = new CMapPin;
    if (!pin->CreatePin(anchor, image, label, WS_CHILD | (visible ? WS_VISIBLE : 0), this, 0xFFFF, colour)) {
        delete pin;
        return nullptr;
    }
    return pin;
}

// Reads the rows of all maps, not just the shown one, because IsMapLinked and the alarm climb need
// the hot areas on the others. The hot points are read first and the hot areas after them;
// SetChannelAlarm relies on the areas forming the tail of m_rows.
void CMapView::ReadPinRows() {
    std::vector<MapPinRow> rows;
    {
        auto rs = OpenRecordset(L"SELECT * FROM [MapHotPointMng] order by PinID asc");
        for (; rs->IsOpen() && !rs->IsEOF(); rs->MoveNext()) {
            MapPinRow r;
            r.kind = 0;
            r.rowId = _wtoi(GetFieldText(GetField(*rs, L"PinID")));
            r.mapId = _wtoi(GetFieldText(GetField(*rs, L"MapID")));
            r.x = GetFieldInt(GetField(*rs, L"PinX"));
            r.y = GetFieldInt(GetField(*rs, L"PinY"));
            r.channelId = _wtoi(GetFieldText(GetField(*rs, L"ChannelID")));
            r.name = GetFieldText(GetField(*rs, L"PinName"));
            r.colour = GetFieldText(GetField(*rs, L"TextRgb"));
            rows.push_back(r);
        }
    }
    // A hot point of a channel the model no longer has is left out.
    rows.erase(
        std::remove_if(rows.begin(), rows.end(), [](const MapPinRow& r) { return !FindChannelInfo(r.channelId); }),
        rows.end());
    {
        auto rs = OpenRecordset(L"SELECT * FROM [MapHotAreaMng] order by HotAreaID asc");
        for (; rs->IsOpen() && !rs->IsEOF(); rs->MoveNext()) {
            MapPinRow r;
            r.kind = 1;
            r.rowId = _wtoi(GetFieldText(GetField(*rs, L"HotAreaID")));
            r.mapId = _wtoi(GetFieldText(GetField(*rs, L"MapID")));
            r.x = GetFieldInt(GetField(*rs, L"PinHotX"));
            r.y = GetFieldInt(GetField(*rs, L"PinHotY"));
            r.linkedMap = _wtoi(GetFieldText(GetField(*rs, L"AssMapID")));
            r.name = GetFieldText(GetField(*rs, L"HotAreaName"));
            r.colour = GetFieldText(GetField(*rs, L"TextRgbHot"));
            rows.push_back(r);
        }
    }
    CSingleLock pins(&m_csPins, TRUE);
    // The rows are collected in a local list and put in place in one step, so a thread that takes
    // m_csPins sees the old list or the new one, not half of each. No pin is set in the new rows;
    // MakeShownPins, which both callers run next under the same g_csMapPins, links them to
    // windows.
    m_rows = std::move(rows);
}

// The row must be an element of m_rows and not a copy, since its pin member is set here. When no
// window can be made the row stays without a pin and null is returned.
CMapPin* CMapView::MakePin(MapPinRow& row, POINT anchor, COLORREF colour, BOOL visible) {
    CMapPin* pin = NewPin(anchor, colour, row.kind == 0 ? HotPointImage() : HotAreaImage(), row.name, visible);
    if (!pin) return nullptr;
    pin->m_nKind = row.kind;
    (row.kind == 0 ? pin->m_nHotPointId : pin->m_nHotAreaId) = row.rowId;
    pin->m_nMapId = row.mapId;
    pin->m_nChannelId = row.channelId;
    PinLinkedMap(pin) = row.linkedMap;
    PinMapX(pin) = row.x;
    PinMapY(pin) = row.y;
    pin->m_nAlarmLook = row.look;
    // The pin is filled in completely before this lock is taken and the pin is published in the
    // row and the list.
    CSingleLock add(&m_csPins, TRUE);
    row.pin = pin;
    m_listPins.AddTail(pin);
    return pin;
}

void CMapView::MakeShownPins() {
    // The windows of rows still on the shown map stay, brought up to date (a reload after a
    // device went leaves the others as they stand); the rest go. The list follows the rows' order.
    std::map<std::pair<int, int>, CMapPin*> standing;
    {
        CSingleLock pins(&m_csPins, TRUE);
        while (!m_listPins.IsEmpty()) {
            CMapPin* pin = m_listPins.RemoveHead();
            // The kind belongs to the key because points and areas are numbered in separate
            // tables: hot point 7 and hot area 7 may both be on the map.
            standing[{pin->m_nKind, PinRowId(pin)}] = pin;
        }
    }
    for (MapPinRow& r : m_rows) {
        if (r.mapId != m_nCurMapID) continue;
        const COLORREF colour = ParseHtmlColor(r.colour);
        const auto it = standing.find({r.kind, r.rowId});
        // A pin that was on another map or has lost its window is not reused. It stays in
        // standing, so the loop below destroys it after its replacement has been made.
        if (it == standing.end() || it->second->m_nMapId != r.mapId || !it->second->m_hWnd) {
            // Created hidden at its real-size place, which ignores the zoom. LayOutPins gives it
            // the proper place before it is shown, so it does not flash somewhere else first.
            MakePin(r, PictureToView(r.x, r.y), colour, FALSE);
            continue;
        }
        CMapPin* pin = it->second;
        standing.erase(it);
        pin->m_nChannelId = r.channelId;
        PinLinkedMap(pin) = r.linkedMap;
        PinMapX(pin) = r.x;
        PinMapY(pin) = r.y;
        pin->m_strLabel = r.name;
        pin->m_crLabel = colour;
        // Here the look goes from pin to row, the reverse of MakePin: the row has just been read
        // from the database, which holds no alarm look, and only the standing window still knows
        // it.
        r.look = pin->m_nAlarmLook;
        CSingleLock pins(&m_csPins, TRUE);
        r.pin = pin;
        m_listPins.AddTail(pin);
    }
    for (auto& [key, pin] : standing) {
        // A menu command that arrives later would otherwise work on a deleted pin.
        if (m_pContextPin == pin) m_pContextPin = nullptr;
        if (pin->m_hWnd) pin->DestroyWindow();
        delete pin;
    }
    LayOutPins();
    // New pins are shown once in place; standing ones may have been hidden with the root shown.
    for (POSITION pos = m_listPins.GetHeadPosition(); pos;) {
        CMapPin* pin = m_listPins.GetNext(pos);
        // The style bit is tested and not IsWindowVisible, which also answers no while a parent
        // window is hidden.
        if (!(pin->GetStyle() & WS_VISIBLE)) pin->ShowWindow(SW_SHOW);
    }
}

void CMapView::ReloadPins() {
    HeldDbErrors held;  // shown after the lock, as in LoadMap
    ScopedLock<CModelLock> lock(g_csMapPins);
    // Without a picture there is no rectangle to place pins in, so none are kept.
    if (!m_bPictureLoaded) {
        DeleteAllPins();
        return;
    }
    ReadPinRows();
    MakeShownPins();
}

// Removes only the windows. The rows stay, so the pins can be made again from them; DeleteAllPins
// is the call that drops both.
void CMapView::DestroyPinWindows() {
    ScopedLock<CModelLock> lock(g_csMapPins);
    CSingleLock pins(&m_csPins, TRUE);
    // The rows let go of their pins before these are deleted, and m_csPins is held throughout, so
    // the alarm marking, which reaches a pin through its row, does not follow a pointer to a
    // deleted one.
    for (MapPinRow& r : m_rows) r.pin = nullptr;
    while (!m_listPins.IsEmpty()) {
        CMapPin* pin = m_listPins.RemoveHead();
        if (pin->m_hWnd) pin->DestroyWindow();
        delete pin;
    }
    m_pContextPin = nullptr;
}

void CMapView::DeleteAllPins() {
    // A failed LoadMap holds this lock already, and DestroyPinWindows below takes it once more, so
    // g_csMapPins has to allow repeated entry by the same thread.
    ScopedLock<CModelLock> lock(g_csMapPins);
    DestroyPinWindows();
    CSingleLock pins(&m_csPins, TRUE);
    m_rows.clear();
}

// The result points into the vector and is good only until a row is next added or removed.
MapPinRow* CMapView::FindRow(int kind, int rowId) {
    for (MapPinRow& r : m_rows)
        if (r.kind == kind && r.rowId == rowId) return &r;
    return nullptr;
}

// Compares with the rows of all maps, so a name used on another map counts too. Points and areas
// are checked apart, and the comparison is case-sensitive.
BOOL CMapView::PinNameUsed(int kind, const CString& name) {
    for (const MapPinRow& r : m_rows)
        if (r.kind == kind && r.name == name) return TRUE;
    return FALSE;
}

// The caller supplies the id of the area's table row; nothing is written to the database here.
CMapPin* CMapView::AddHotAreaPin(int areaId, int linkedMap, const CString& name, COLORREF colour, CPoint anchor) {
    ScopedLock<CModelLock> lock(g_csMapPins);
    MapPinRow row;
    row.kind = 1;
    row.rowId = areaId;
    row.mapId = m_nCurMapID;
    row.linkedMap = linkedMap;
    // These map coordinates decide where the pin ends up, because LayOutPins works from them. The
    // anchor passed in serves only the creation of the window.
    row.x = row.y = 50;
    row.name = name;
    {
        CSingleLock add(&m_csPins, TRUE);
        // Added at the end, which keeps the hot areas behind the hot points.
        m_rows.push_back(row);
    }
    // The stored element is passed, not the local row, because MakePin writes the pin's address
    // into it.
    CMapPin* pin = MakePin(m_rows.back(), anchor, colour, TRUE);
    LayOutPins();
    return pin;
}

// ---- layout ----

void CMapView::SetPictureRect(int width, int height) {
    CRect client;
    GetClientRect(&client);
    const auto r = vistrel::emap::PictureRect(client.Width(), client.Height(), width, height);
    m_rcPicture.SetRect(r.left, r.top, r.right, r.bottom);
    SetScrollSizes(MM_TEXT, CSize(width, height));
}

void CMapView::Relayout(int level) {
    if (!m_bPictureLoaded) return;
    const CSize size = m_pPicture->GetImageSize();
    const auto scaled = vistrel::emap::ScaledSize(size.cx, size.cy, level);
    SetPictureRect(scaled.x, scaled.y);
    // Stored before the pins are laid out, since LayOutPins reads the zoom from the member and not
    // from the argument.
    m_nZoomLevel = level;
    LayOutPins();
    Invalidate(TRUE);
}

// Works in two passes, because the width a pin may take depends on its neighbours. The first
// gathers the centres and heights of the shown pins, PinRooms turns them into one room for each,
// and the second hands the rooms out and refits the labels.
void CMapView::LayOutPins() {
    std::vector<CMapPin*> shown;
    std::vector<vistrel::emap::PinBox> boxes;
    const CPoint scroll = GetScrollPosition();
    for (POSITION pos = m_listPins.GetHeadPosition(); pos;) {
        CMapPin* pin = m_listPins.GetNext(pos);
        if (pin->m_nMapId != m_nCurMapID || !pin->m_hWnd) continue;
        CRect r;
        pin->GetWindowRect(&r);
        ScreenToClient(&r);
        // Centred on its map point; a pin being dragged where it is now.
        auto centre = vistrel::emap::PinTopLeft(PinMapX(pin), PinMapY(pin), m_nZoomLevel, ToRect(m_rcPicture), 0, 0);
        // A window's rectangle already reflects scrolling, while a place worked out from map
        // coordinates does not, so only the latter is shifted. With the view scrolled 120 to the
        // right, a centre at 300 on the picture lies at 180 in the window.
        centre = pin->m_bDragging ? vistrel::emap::Point{int(r.CenterPoint().x), int(r.CenterPoint().y)}
                                  : vistrel::emap::Point{centre.x - scroll.x, centre.y - scroll.y};
        shown.push_back(pin);
        boxes.push_back({centre, r.Height()});
    }
    const std::vector<int> rooms = vistrel::emap::PinRooms(boxes, CMapPin::kMaxWidth);
    for (size_t i = 0; i < shown.size(); ++i) {
        // Both lists were filled in step, so one index serves for the pin, its box and its room.
        // Anchor and room are set before the label is fitted.
        shown[i]->m_ptAnchor = CPoint(boxes[i].centre.x, boxes[i].centre.y);
        shown[i]->m_nRoom = rooms[i];
        shown[i]->FitToLabel(shown[i]->m_strLabel);
    }
}

// Moves one pin back to the place its map coordinates give, keeping its size. StorePinPosition
// uses it when the database refused the new place.
void CMapView::PlacePin(CMapPin* pin) {
    if (!pin || !pin->m_hWnd) return;
    CRect client;
    pin->GetClientRect(&client);
    const auto tl = vistrel::emap::PinTopLeft(PinMapX(pin), PinMapY(pin), m_nZoomLevel, ToRect(m_rcPicture),
                                              client.Width(), client.Height());
    const CPoint scroll = GetScrollPosition();
    pin->MoveWindow(tl.x - scroll.x, tl.y - scroll.y, client.Width(), client.Height(), TRUE);
}

// Adds the picture's corner and takes off the scrolling, but applies no zoom, so it holds for real
// size only. With the picture's left edge at 40 and a scroll of 30, x = 100 gives 110.
CPoint CMapView::PictureToView(int x, int y) {
    const CPoint scroll = GetScrollPosition();
    return CPoint(m_rcPicture.left + x - scroll.x, m_rcPicture.top + y - scroll.y);
}

CRect CMapView::GetVisibleMapRect() {
    CRect client;
    if (m_hWnd) GetClientRect(&client);
    const auto v = vistrel::emap::VisibleMapRect(client.Width(), client.Height(), ToRect(m_rcPicture));
    return CRect(v.left, v.top, v.right, v.bottom);
}

// Turns a point of the window into the zoom-independent map coordinates that are stored in the
// tables, so a pin dropped at one zoom stands at the same spot of the picture at another.
CPoint CMapView::ViewToMap(CPoint p) {
    const CPoint scroll = GetScrollPosition();
    const auto m =
        vistrel::emap::ViewToMap({p.x, p.y}, ToRect(GetVisibleMapRect()), {scroll.x, scroll.y}, m_nZoomLevel);
    return CPoint(m.x, m.y);
}

// ---- mouse ----

CMapPin* CMapView::PinAt(CPoint client) {
    if (!m_bPictureLoaded) return nullptr;
    for (POSITION pos = m_listPins.GetHeadPosition(); pos;) {
        CMapPin* pin = m_listPins.GetNext(pos);
        if (!pin->m_hWnd || pin->m_nMapId != m_nCurMapID) continue;
        CRect r;
        pin->GetWindowRect(&r);
        ScreenToClient(&r);
        // Where pins overlap, the first in the list wins. After a load that means a hot point
        // before a hot area, and the lower id before the higher.
        if (r.PtInRect(client)) return pin;
    }
    return nullptr;
}

// The messages picked out here still go on to the base class afterwards. Without a picture they
// get only the base handling.
LRESULT CMapView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_bPictureLoaded) {
        switch (message) {
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONUP:
        case WM_TREE_DROP: {
            // The cursor is read now, not taken from the message, because WM_TREE_DROP brings the
            // tree item in wParam and no position is read from it. Code that sends these messages
            // itself must put the cursor in place first.
            CPoint p;
            ::GetCursorPos(&p);
            ScreenToClient(&p);
            if (message == WM_TREE_DROP)
                AddHotPointAt(p.x, p.y, reinterpret_cast<HTREEITEM>(wParam));
            else
                OnMapMouse(message, p);
            break;
        }
        case WM_MAPPIN_POINT_MOVED:
        case WM_MAPPIN_AREA_MOVED: {
            // Found by its row: by the time the report arrives the pins may have been made
            // again, and another row's pin may stand at the dragged one's address. Only a pin
            // on the map shown stands at its zoomed place.
            CMapPin* moved = FindPin(message == WM_MAPPIN_AREA_MOVED ? 1 : 0, int(wParam));
            if (moved && moved->m_nMapId == m_nCurMapID) StorePinPosition(moved);
            break;
        }
        default: break;
        }
    }
    return CScrollView::WindowProc(message, wParam, lParam);
}

void CMapView::OnMapMouse(UINT message, CPoint client) {
    if (!m_bPictureLoaded) return;
    CMapPin* pin = PinAt(client);
    CPoint screen = client;
    ClientToScreen(&screen);
    switch (message) {
    case WM_LBUTTONUP:
        // The first release of a double-click arrives here too, so a hot area opens its map before
        // any double-click message comes.
        if (pin && pin->m_nKind == 1) OpenLinkedMap(pin);
        break;
    case WM_LBUTTONDBLCLK:
        if (pin) OpenVideo(pin);
        break;
    case WM_RBUTTONUP:
        if (pin)
            ShowPinMenu(pin, screen);
        else if (m_rcPicture.PtInRect(client))
            ShowPictureMenu(screen);
        break;
    default: break;
    }
}

void CMapView::OpenLinkedMap(CMapPin* pin) {
    // Copied first because LoadMap may delete the pin that was passed in.
    const int linked = PinLinkedMap(pin);
    // Must be set before LoadMap, which makes windows only for the rows whose map id equals this
    // member.
    m_nCurMapID = linked;
    LoadMap(GetFieldWhere(L"MapPicMng", L"MapPath", L"MapID", linked));
    if (CDlgMapPicture* tree = MapTree()) SelectMapInTree(tree->m_treeMap.GetRootItem());
}

void CMapView::OpenVideo(CMapPin* pin) {
    AlarmHost* host = GetAlarmHost();
    IAlarmMapVideo* video = host ? host->m_pMapVideo : nullptr;
    if (!video) return;
    const int index = video->GetFreeMapVideoIndex();
    if (index == -1) return;
    _SERVER_INFO__* server = nullptr;
    _CHANNEL_INFO__* channel = ChannelOfPin(pin, &server);
    // A channel plays in one pop-up at a time: a handle other than -1 or an index from 0 up means
    // that one already has it. Hot areas end here as well, since ChannelOfPin gives them no
    // channel.
    if (!channel || channel->MapVideoHandle != -1 || channel->MapVideoIndex >= 0) return;
    if (!server->LoggedIn) {
        ClientDialogs().showMessageBox(GetLangString(lang::kDeviceNotLoggedIn), CString(), 0);
        return;
    }
    video->SetChannel(index, channel, server);
    // In CDlgMapVideo state 1 means starting, and its window is shown only from state 2 up.
    video->StartPlay(index, 2);
}

void CMapView::ShowPinMenu(CMapPin* pin, CPoint screen) {
    CMyMenu menu(160, 20);
    if (!menu.CreatePopupMenu()) return;
    // The owner-drawn menu keeps pointers to these items, so they have to live until the tracking
    // call returns.
    MenuItemData items[2];
    items[0].m_strText = GetLangString(lang::kProperties);
    items[1].m_strText = GetLangString(lang::kDeleteHotAreaHot);
    const bool point = pin->m_nKind == 0;
    menu.AppendMenu(MF_OWNERDRAW, point ? ID_MAP_POINT_PROPERTIES : ID_MAP_AREA_PROPERTIES,
                    reinterpret_cast<LPCTSTR>(&items[0]));
    menu.AppendMenu(MF_OWNERDRAW, point ? ID_MAP_POINT_DELETE : ID_MAP_AREA_DELETE,
                    reinterpret_cast<LPCTSTR>(&items[1]));
    // TrackPopupMenu posts the chosen command, which arrives after this method has returned. The
    // member carries the pin over to the command's handler.
    m_pContextPin = pin;
    s_pfnTrackMenu(&menu, screen, this);
}

void CMapView::ShowPictureMenu(CPoint screen) {
    CMyMenu menu(180, 20);
    if (!menu.CreatePopupMenu()) return;
    struct Entry {
        int text;
        UINT id;
    } const entries[] = {
        {659, ID_MAP_ADD_HOT_AREA}, {-1, 0}, {661, ID_MAP_ADD}, {662, ID_MAP_DELETE}, {663, ID_MAP_RENAME}};
    MenuItemData items[5];
    // A hot area needs a map to lead to, so its entry is greyed when no map is left that could be
    // linked.
    const BOOL unlinked = HasUnlinkedMap();
    for (int i = 0; i < 5; ++i) {
        const Entry& e = entries[i];
        // A negative text number marks the separator: it gets an empty text, kind 0 and command 0.
        items[i].m_strText = e.text < 0 ? CString() : GetLangString(e.text);
        items[i].m_nKind = e.text < 0 ? 0 : 1;
        UINT flags = MF_OWNERDRAW;
        if (e.id == ID_MAP_ADD_HOT_AREA && !unlinked) flags |= MF_GRAYED;
        menu.AppendMenu(flags, e.id, reinterpret_cast<LPCTSTR>(&items[i]));
    }
    s_pfnTrackMenu(&menu, screen, this);
}

void CMapView::OnMapCommand(UINT id) {
    CDlgMapPicture* tree = MapTree();
    switch (id) {
    case ID_MAP_ADD:
        if (tree) tree->OnAddMap();
        break;
    case ID_MAP_RENAME:
        if (tree) tree->OnRenameMap();
        break;
    case ID_MAP_DELETE:
        if (tree) tree->OnDeleteMap();
        break;
    case ID_MAP_ADD_HOT_AREA:
        if (tree) tree->OnAddHotArea();
        break;
    case ID_MAP_AREA_PROPERTIES: OnHotAreaProperties(); break;
    case ID_MAP_POINT_PROPERTIES: OnHotPointProperties(); break;
    // Takes the delete commands of both points and areas. An id newly added inside the message
    // map's range needs its own case, or it would end here and delete the pin last right-clicked.
    default: OnDeletePin(); break;
    }
}

// ---- pins ----

void CMapView::StorePinPosition(CMapPin* pin) {
    CRect r;
    pin->GetWindowRect(&r);
    ScreenToClient(&r);
    // The centre is stored and not the corner, because the window's width changes with its label
    // and the space around it. A pin from 100 that is 60 wide is stored by the point at 130.
    const CPoint centre(r.left + r.Width() / 2, r.top + r.Height() / 2);
    const CPoint map = ViewToMap(centre);
    const int kind = pin->m_nKind;
    const int rowId = PinRowId(pin);
    const BOOL stored =
        kind == 0 ? ExecuteSql(L"UPDATE [MapHotPointMng] SET [PinX] = ?, [PinY] = ? WHERE [PinID] = ?",
                               {Num(map.x), Num(map.y), rowId})
                  : ExecuteSql(L"UPDATE [MapHotAreaMng] SET [PinHotX] = ?, [PinHotY] = ? WHERE [HotAreaID] = ?",
                               {Num(map.x), Num(map.y), rowId});
    // The error box's message loop may have rebuilt the pins: found again by its row.
    pin = FindPin(kind, rowId);
    if (!pin) return;
    if (!stored) {
        if (pin->m_nMapId == m_nCurMapID) PlacePin(pin);  // back where it is stored
        return;
    }
    pin->m_ptAnchor = centre;
    PinMapX(pin) = map.x;
    PinMapY(pin) = map.y;
    LayOutPins();  // its neighbours' room changed
}

BOOL CMapView::AddHotPointAt(int x, int y, HTREEITEM item) {
    CMainMapDlg* page = GetMapPage();
    if (!m_bPictureLoaded || m_nCurMapID < 0 || !page || !item) return FALSE;
    CTreeCtrl& tree = page->m_dlgDevice.m_treeDevice;
    auto* channel = reinterpret_cast<_CHANNEL_INFO__*>(tree.GetItemData(item));
    HTREEITEM parent = tree.GetParentItem(item);
    auto* server = parent ? reinterpret_cast<_SERVER_INFO__*>(tree.GetItemData(parent)) : nullptr;
    if (!channel || !server || channel->NodeKind != NODE_CHANNEL || server->NodeKind != NODE_SERVER) return FALSE;
    // The mark belongs to the channel and not to the map, so a channel can have one hot point in
    // all maps together.
    if (channel->HasPin) {
        ClientDialogs().showMessageBox(GetLangString(lang::kChannelAlreadyOnMap), CString(), MB_ICONEXCLAMATION);
        return FALSE;
    }
    const CPoint map = ViewToMap(CPoint(x, y));
    CString name;
    name.Format(L"%s %s", server->ServerName, channel->ChName);
    const long pinId = ExecuteInsert(
        L"INSERT INTO [MapHotPointMng] ([MapID], [PinX], [PinY], [ChannelID], [DevID], "
        L"[PinName], [TextRgb]) VALUES (?, ?, ?, ?, ?, ?, ?)",
        {m_nCurMapID, Num(map.x), Num(map.y), channel->ChannelID, channel->DevID, name, kNewPinColour});
    if (pinId < 0) return FALSE;  // the error has been shown
    {
        ScopedLock<CModelLock> lock(g_csMapPins);
        MapPinRow row;
        row.kind = 0;
        row.rowId = int(pinId);
        row.mapId = m_nCurMapID;
        row.channelId = channel->ChannelID;
        row.x = map.x;
        row.y = map.y;
        row.name = name;
        row.colour = kNewPinColour;
        // Hot points stay before hot areas, by PinID, as a load reads them.
        auto at = std::find_if(m_rows.begin(), m_rows.end(), [](const MapPinRow& r) { return r.kind != 0; });
        {
            CSingleLock add(&m_csPins, TRUE);
            // The iterator is taken anew because an insertion may move the vector's storage. With
            // three points and two areas, the new row lands at index 3 and the areas move up by
            // one.
            at = m_rows.insert(at, row);
        }
        MakePin(*at, CPoint(x, y), ParseHtmlColor(kNewPinColour), TRUE);
        LayOutPins();
    }
    // Taken only after the block above has released g_csMapPins, so the two locks are not nested
    // here.
    ScopedLock<CModelLock> lock(g_csChannel);
    channel->HasPin = 1;
    channel->PinID = pinId;
    return TRUE;
}

void CMapView::DeletePin(CMapPin* pin) {
    if (!pin) return;
    const int kind = pin->m_nKind;
    const int id = PinRowId(pin);
    // The row first: a pin whose row stays would come back with the next load, and its
    // channel, marked free, could be dropped again.
    const BOOL deleted = kind == 0 ? ExecuteSql(L"DELETE FROM [MapHotPointMng] WHERE [PinID] = ?", {id})
                                   : ExecuteSql(L"DELETE FROM [MapHotAreaMng] WHERE [HotAreaID] = ?", {id});
    if (!deleted) {
        ClientDialogs().showMessageBox(
            GetLangString(kind == 0 ? lang::kHotPointCouldNotDeleted : lang::kHotAreaCouldNotDeleted), CString(),
            MB_ICONEXCLAMATION);
        return;
    }
    {
        ScopedLock<CModelLock> lock(g_csMapPins);
        CSingleLock pins(&m_csPins, TRUE);
        // Looked up again: an error box's message loop may have rebuilt the pins.
        pin = FindPin(kind, id);
        if (pin) {
            if (POSITION pos = m_listPins.Find(pin)) m_listPins.RemoveAt(pos);
            if (m_pContextPin == pin) m_pContextPin = nullptr;
            if (pin->m_hWnd) pin->DestroyWindow();
            delete pin;
        }
        // Done even if no pin was found: the table row is gone, so the row in memory must go too.
        // The distance from the start of the vector turns the pointer into an index.
        if (MapPinRow* row = FindRow(kind, id)) m_rows.erase(m_rows.begin() + (row - m_rows.data()));
        LayOutPins();
    }
    // The rest frees the channel for another drop, and hot areas have no channel.
    if (kind != 0) return;
    ScopedLock<CModelLock> lock(g_csChannel);
    for (POSITION pos = g_ChannelList.GetHeadPosition(); pos;) {
        _CHANNEL_INFO__* c = g_ChannelList.GetNext(pos);
        if (c->PinID == id) {
            c->PinID = 0;
            c->HasPin = 0;
            break;
        }
    }
}

void CMapView::OnDeletePin() {
    if (!m_pContextPin) return;
    const int kind = m_pContextPin->m_nKind;
    const int rowId = PinRowId(m_pContextPin);
    const int text = kind == 0 ? 653 : 654;
    // The box's message loop may rebuild the pins: the pin is looked up again by its row.
    if (ClientDialogs().showMessageBox(GetLangString(text), CString(), MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
    // FindPin gives null if the pin vanished while the question was open, and DeletePin then does
    // nothing.
    DeletePin(FindPin(kind, rowId));
    m_pContextPin = nullptr;
}

void CMapView::OnHotAreaProperties() {
    CMapPin* pin = m_pContextPin;
    if (!pin || pin->m_nKind != 1) return;
    const int areaId = pin->m_nHotAreaId;
    CDlgMapCfgHotArea dlg;
    dlg.m_nEdit = 1;
    dlg.m_strOwnerMap = CurrentMapName();
    dlg.m_strName = pin->GetPinName();
    dlg.m_crLabel = pin->m_crLabel;
    dlg.m_nLinkedMap = PinLinkedMap(pin);
    // The dialog's message loop may rebuild the pins (a device event): the pin is looked up again.
    if (MapDialogs().runHotArea(dlg) != IDOK) return;
    // A refused write (its error shown) leaves the pin as stored.
    if (!ExecuteSql(
            L"UPDATE [MapHotAreaMng] SET [AssMapID] = ?, [HotAreaName] = ?, [TextRgbHot] = ? WHERE [HotAreaID] = ?",
            {dlg.m_nLinkedMap, dlg.m_strName, CString(FormatHtmlColor(dlg.m_crLabel).c_str()), areaId}))
        return;
    {
        ScopedLock<CModelLock> lock(g_csMapPins);
        if (MapPinRow* row = FindRow(1, areaId)) {
            row->linkedMap = dlg.m_nLinkedMap;
            row->name = dlg.m_strName;
        }
    }
    // The pin may be gone although its row was changed, for instance when another map is shown by
    // now. The stored values are then enough.
    pin = FindPin(1, areaId);
    if (!pin) return;
    PinLinkedMap(pin) = dlg.m_nLinkedMap;
    pin->m_crLabel = dlg.m_crLabel;
    pin->m_strLabel = dlg.m_strName;
    LayOutPins();
}

void CMapView::OnHotPointProperties() {
    CMapPin* pin = m_pContextPin;
    if (!pin || pin->m_nKind != 0) return;
    const int pinId = pin->m_nHotPointId;
    CDlgMapCfgHotPoint dlg;
    dlg.m_strName = pin->GetPinName();
    _SERVER_INFO__* server = nullptr;
    // If the channel or its device is gone, the dialog simply shows no channel name; the pin's
    // name and colour can still be changed.
    if (_CHANNEL_INFO__* channel = ChannelOfPin(pin, &server))
        dlg.m_strChannel.Format(L"%s %s", server->ServerName, channel->ChName);
    dlg.m_crLabel = pin->m_crLabel;
    // As above: only the row id is trusted across the dialog.
    if (MapDialogs().runHotPoint(dlg) != IDOK) return;
    if (!ExecuteSql(L"UPDATE [MapHotPointMng] SET [PinName] = ?, [TextRgb] = ? WHERE [PinID] = ?",
                    {dlg.m_strName, CString(FormatHtmlColor(dlg.m_crLabel).c_str()), pinId}))
        return;
    {
        ScopedLock<CModelLock> lock(g_csMapPins);
        if (MapPinRow* row = FindRow(0, pinId)) row->name = dlg.m_strName;
    }
    pin = FindPin(0, pinId);
    if (!pin) return;
    pin->m_crLabel = dlg.m_crLabel;
    pin->m_strLabel = dlg.m_strName;
    LayOutPins();
}

// Searches only the pins that have been made for the shown map, so null does not mean that the row
// is missing. FindRow answers for all maps.
CMapPin* CMapView::FindPin(int kind, int rowId) {
    for (POSITION pos = m_listPins.GetHeadPosition(); pos;) {
        CMapPin* pin = m_listPins.GetNext(pos);
        if (pin->m_nKind == kind && PinRowId(pin) == rowId) return pin;
    }
    return nullptr;
}

// ---- map links ----

BOOL CMapView::IsMapLinked(int mapId) {
    for (const MapPinRow& r : m_rows)
        if (r.kind == 1 && r.linkedMap == mapId) return TRUE;
    return FALSE;
}

BOOL CMapView::HasUnlinkedMap() {
    std::vector<int> maps;
    {
        auto rs = OpenRecordset(L"SELECT * FROM [MapPicMng] order by MapID asc");
        for (; rs->IsOpen() && !rs->IsEOF(); rs->MoveNext()) maps.push_back(GetFieldInt(GetField(*rs, L"MapID")));
    }
    // The shown map does not count, nor does one that a hot area on any map leads to. With maps 1,
    // 2 and 3, map 1 shown and an area leading to 2, map 3 is still free; once it is linked too
    // the answer is FALSE.
    for (int id : maps)
        if (id != m_nCurMapID && !IsMapLinked(id)) return TRUE;
    return FALSE;
}

// Searches the item and everything below it, depth first, for the map in m_nCurMapID. If it is not
// found, the selection stays as it was.
void CMapView::SelectMapInTree(HTREEITEM item) {
    CDlgMapPicture* tree = MapTree();
    if (!tree || !item) return;
    CTreeCtrl& t = tree->m_treeMap;
    if (int(t.GetItemData(item)) == m_nCurMapID) {
        t.SelectItem(item);
        // The tree's current item is kept apart from its selection, and CurrentMapName reads this
        // member, so both have to be set.
        tree->m_hCurrentItem = item;
        return;
    }
    for (HTREEITEM child = t.GetChildItem(item); child; child = t.GetNextSiblingItem(child)) {
        SelectMapInTree(child);
        // The recursive call returns nothing, so success is read from the tree's current item, and
        // the remaining branches are then skipped.
        if (tree->m_hCurrentItem && int(t.GetItemData(tree->m_hCurrentItem)) == m_nCurMapID) return;
    }
}

// ---- alarm marking (flicker thread, under g_csMapPins) ----

MapPinRow* CMapView::RowAt(int index) {
    return index >= 0 && size_t(index) < m_rows.size() ? &m_rows[size_t(index)] : nullptr;
}

// Counts the rows of all maps, including those without a window. Adding or deleting a pin shifts
// the indexes, so count and index agree only while the caller holds g_csMapPins.
int CMapView::GetPinCount() { return int(m_rows.size()); }

int CMapView::GetPinKind(int index) {
    MapPinRow* row = RowAt(index);
    return row ? row->kind : -1;
}

int CMapView::GetPinMapId(int index) {
    MapPinRow* row = RowAt(index);
    return row ? row->mapId : -1;
}

// Gives 0 for a hot area and for an index out of range, while the kind and map queries answer -1
// for a bad index.
int CMapView::GetPinChannelId(int index) {
    MapPinRow* row = RowAt(index);
    return row && row->kind == 0 ? row->channelId : 0;
}

namespace {
void GiveLook(MapPinRow& row, int look) {
    row.look = look;
    if (row.pin) {
        row.pin->m_nAlarmLook = look;
        // Only marks the window as needing paint; the painting itself is done by the thread that
        // owns the window. A row of a map that is not shown has no pin and just keeps the look.
        if (row.pin->m_hWnd) ::InvalidateRect(row.pin->m_hWnd, nullptr, TRUE);
    }
}
}  // namespace

void CMapView::SetPinAlarmLook(int index, int look) {
    if (MapPinRow* row = RowAt(index)) GiveLook(*row, look);
}

// The visited maps carry over from one SetChannelAlarm call to the next until this empties the
// list.
void CMapView::ClearHandledPins() { m_arrVisitedMaps.RemoveAll(); }

void CMapView::SetChannelAlarm(int mapId, int look) {
    CSingleLock lock(&m_csPins, TRUE);
    // The climb passes hot areas only: the rows' tail.
    std::vector<vistrel::emap::PinLink> links;
    std::vector<MapPinRow*> areas;
    // Walks back from the end to the first hot area: with kinds 0, 0, 0, 1, 1 it goes from 5 down
    // to 3. An area placed before a point would be missed.
    size_t first = m_rows.size();
    while (first > 0 && m_rows[first - 1].kind == 1) --first;
    for (size_t i = first; i < m_rows.size(); ++i) {
        links.push_back({1, m_rows[i].mapId, m_rows[i].linkedMap});
        // Filled in step with links, so the index the climb reports leads back to the row to be
        // marked.
        areas.push_back(&m_rows[i]);
    }
    std::vector<int> visited(m_arrVisitedMaps.GetData(), m_arrVisitedMaps.GetData() + m_arrVisitedMaps.GetSize());
    vistrel::emap::ClimbAlarm(links, mapId, &visited, [&](size_t i) { GiveLook(*areas[i], look); });
    m_arrVisitedMaps.RemoveAll();
    for (int v : visited) m_arrVisitedMaps.Add(v);
}

// Goes through the rows of all maps but touches only those with a look set, so pins that are not
// marked are not repainted.
void CMapView::ResetAlarmLooks() {
    CSingleLock lock(&m_csPins, TRUE);
    for (MapPinRow& r : m_rows)
        if (r.look) GiveLook(r, 0);
}
