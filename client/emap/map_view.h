// CMapView: the one map view. It draws the current map's picture at a zoom of
// 1 to 10. It keeps the rows of every map's pins (MapHotPointMng: hot points,
// channels; MapHotAreaMng: hot areas, links to other maps) and owns the pin
// windows (CMapPin) of the shown map only; the view stores dragged positions,
// opens linked maps, places a hot point for a channel dropped from the e-map
// device tree, opens a channel's video pop-up, and marks the hot areas above
// an alarmed hot point for the flicker thread. A hot point keeps its channel's
// id, never the record: the device tree frees channel records while pins
// stand, so each use looks the record up again.
//
// User-interface thread, except the IAlarmMapView calls, which the flicker
// thread makes under g_csMapPins (over the rows of every map, by index). Lock
// order: g_csMapPins, then m_csPins, then g_csChannel; no database call while
// g_csChannel is held. The rows and the pin list change only under
// g_csMapPins and m_csPins.
#pragma once
#include <afxmt.h>
#include <afxtempl.h>
#include <afxwin.h>

#include <vector>

#include "alarm_reactions.h"
#include "client_commands.h"
#include "map_pin.h"
#include "owner_menu.h"

// What the view keeps in a pin's spare fields.
inline int& PinLinkedMap(CMapPin* p) { return p->m_nViewValue1; }
inline int& PinMapX(CMapPin* p) { return p->m_nViewValue2; }
inline int& PinMapY(CMapPin* p) { return p->m_nViewValue3; }
inline int PinRowId(const CMapPin* p) { return p->m_nKind == 0 ? p->m_nHotPointId : p->m_nHotAreaId; }

// One row of the pin tables, of any map: what the alarm flicker and the map rules need of a
// pin. Only the shown map's rows have a window.
struct MapPinRow {
    int kind = 0;   // 0 hot point, 1 hot area
    int rowId = 0;  // PinID or HotAreaID
    int mapId = 0;
    int channelId = 0;  // a hot point's channel
    int linkedMap = 0;  // the map a hot area opens
    int x = 0, y = 0;   // its point on the map, as read
    CString name, colour;
    int look = 0;            // the alarm look the flicker thread gave it
    CMapPin* pin = nullptr;  // its window while its map is shown
};

class CMapView : public CScrollView, public IAlarmMapView {
    DECLARE_DYNCREATE(CMapView)
public:
    CMapView();
    ~CMapView() override;

    CPictureFile* m_pPicture;
    BOOL m_bPictureLoaded = FALSE;
    CRect m_rcPicture;
    int m_nZoomLevel = 5;
    CCriticalSection m_csPins;
    // The shown map's pin windows (the view owns them).
    CTypedPtrList<CPtrList, CMapPin*> m_listPins;
    // The pin rows of every map: the hot points (by PinID), then the hot areas (by HotAreaID).
    std::vector<MapPinRow> m_rows;
    CMapPin* m_pContextPin = nullptr;
    CArray<int, int> m_arrVisitedMaps;
    int m_nCurMapID = -1;
    // The map tree has read the maps this run; only then is the shown map stored as the default
    // (a run that ends earlier keeps the stored default).
    BOOL m_bMapsRead = FALSE;

    // Shows the picture of m_nCurMapID, reads the pin rows of every map again and makes the
    // shown map's pins; FALSE (no rows, no pins left) when the picture does not load.
    BOOL LoadMap(LPCTSTR path);
    // Reads the pin rows again and brings the shown map's pins in step at the current zoom (the
    // device tree deleted devices or rebuilt channel rows, and with them their hot points): the
    // windows of rows still there stay, with their rows' names, colours and points.
    void ReloadPins();
    // Drops every row and pin.
    void DeleteAllPins();
    // A new hot area row of the shown map, and its pin at the view point; null when no window was made.
    CMapPin* AddHotAreaPin(int areaId, int linkedMap, const CString& name, COLORREF colour, CPoint anchor);
    // Whether a pin of the kind on any map carries exactly this name.
    BOOL PinNameUsed(int kind, const CString& name);
    BOOL HasUnlinkedMap();
    void Relayout(int level);
    CRect GetVisibleMapRect();
    // Moves a pin to its map point at the current zoom, in the scrolled picture.
    void PlacePin(CMapPin* pin);
    // Every pin of the shown map fitted to its label, no wider than the room its neighbours
    // leave it at the current zoom, and placed.
    void LayOutPins();
    // The client point of a pixel of the picture as drawn (shifted by the scroll position).
    CPoint PictureToView(int x, int y);
    CPoint ViewToMap(CPoint p);
    // The first pin of the current map under a point of the client area.
    CMapPin* PinAt(CPoint client);
    // What the mouse messages do at a client point (the window procedure passes the cursor).
    void OnMapMouse(UINT message, CPoint client);
    // Places a hot point for the dropped item of the e-map device tree; TRUE when a row and pin were made.
    BOOL AddHotPointAt(int x, int y, HTREEITEM item);
    // Deletes the pin's row, then the pin and its channel's marks; a refused delete keeps
    // them all and says so.
    void DeletePin(CMapPin* pin);
    void OnDeletePin();
    void OnHotAreaProperties();
    void OnHotPointProperties();
    void SelectMapInTree(HTREEITEM item);
    // Stores a dragged pin's position from where its window stands.
    void StorePinPosition(CMapPin* pin);
    void SetPictureRect(int width, int height);

    // IAlarmMapView (flicker thread, under g_csMapPins): the rows of every map by index.
    int GetPinCount() override;
    int GetPinKind(int index) override;
    int GetPinMapId(int index) override;
    int GetPinChannelId(int index) override;
    void SetPinAlarmLook(int index, int look) override;
    void ClearHandledPins() override;
    void SetChannelAlarm(int mapId, int look) override;
    void ResetAlarmLooks() override;

    // Seam: shows a pop-up menu (default TrackPopupMenu); tests read the menu instead.
    static void (*s_pfnTrackMenu)(CMenu* menu, CPoint screen, CWnd* owner);

    void OnInitialUpdate() override;

protected:
    void OnDraw(CDC* pDC) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnDestroy();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnMapCommand(UINT id);
    DECLARE_MESSAGE_MAP()

private:
    // Reads every map's rows (hot points of channels the model has, then hot areas).
    void ReadPinRows();
    // Destroys the pin windows; the rows stay.
    void DestroyPinWindows();
    // The windows of the shown map's rows, in the rows' order: those standing for a row kept,
    // the others made; the rest destroyed; all laid out and shown.
    void MakeShownPins();
    // The window of a row at a view point (shown at once when visible), listed; null when not made.
    CMapPin* MakePin(MapPinRow& row, POINT anchor, COLORREF colour, BOOL visible);
    MapPinRow* FindRow(int kind, int rowId);
    CMapPin* NewPin(POINT anchor, COLORREF colour, LPCTSTR image, const CString& label, BOOL visible);
    MapPinRow* RowAt(int index);
    // The pin of a hot point (kind 0) or hot area (kind 1) row, or null.
    CMapPin* FindPin(int kind, int rowId);
    BOOL IsMapLinked(int mapId);
    void ShowPinMenu(CMapPin* pin, CPoint screen);
    void ShowPictureMenu(CPoint screen);
    void OpenLinkedMap(CMapPin* pin);
    void OpenVideo(CMapPin* pin);
};

// The skin folder's pin pictures.
CString HotPointImage();
CString HotAreaImage();
