// The e-map page over a seeded client database: the preview's device tree as
// the source of the e-map device tree, three maps with pictures in the MAP
// folder, hot points and a hot area; message boxes answered by a script and the
// map dialogs run through their seams. The host window and the wall are shared by
// the tests of a process (shared_wall.h).
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "device_tree_fixture.h"
#include "emap_pages.h"
#include "map_dialogs.h"
#include "pre_device.h"
#include "preview_pages.h"
#include "record_tree_ctrl.h"
#include "shared_wall.h"
#include "winrig.h"

namespace emaptest {

using namespace treetest;

inline std::wstring TestPicture(const wchar_t* name) { return rig::ProgramDir() + L"testdata\\emap\\" + name; }

inline bool FileExists(const CString& path) { return ::GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

// Seeded installation (admin is the client user):
//   devices Gate (CH01, Door) and Yard (Cam) in the root area;
//   maps Site (1, below the root, plan 400 x 300), Floor (2, below Site, 1000 x 700, the default map),
//   Annex (3, below the root, plan);
//   hot points: CH01 on Site at (200, 150), Door on Floor at (100, 80);
//   hot area "To floor" on Site at (60, 50) opening Floor.
// The device tree's deletions passed on to the map page, as the main frame does while it exists.
class MapNewsToPage : public FakePreviewHost {
public:
    explicit MapNewsToPage(CMainMapDlg& page) : page_(page) {}
    void DevicesDeleted() override {
        if (page_.m_hWnd) page_.ReloadPinsSoon();
    }

private:
    CMainMapDlg& page_;
};

class EmapTest : public DatabaseFixture {
protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        ResetMapDialogs();
        CMapView::s_pfnTrackMenu = RecordMenu;
        menus_.clear();
        ::CreateDirectoryW(MapFolder(), nullptr);
        gate_ = AddDevice(L"1", L"Gate");
        yard_ = AddDevice(L"1", L"Yard");
        ch01_ = AddChannel(gate_, 1, L"CH01");
        door_ = AddChannel(gate_, 2, L"Door");
        cam_ = AddChannel(yard_, 1, L"Cam");
        site_ = AddMap(L"Site", L"-1", L"plan.bmp", L"FALSE");
        floor_ = AddMap(L"Floor", Num(site_), L"floor.bmp", L"TRUE");
        annex_ = AddMap(L"Annex", L"-1", L"plan.bmp", L"FALSE");
        ch01Pin_ = AddHotPoint(site_, 200, 150, ch01_, gate_, L"Gate CH01");
        doorPin_ = AddHotPoint(floor_, 100, 80, door_, gate_, L"Gate Door");
        area_ = AddHotArea(site_, 60, 50, floor_, L"To floor");

        Shared().MakeOnce(L"emap", CRect(0, 0, 1200, 800), [](CDlgPreVideoMng& wall) { wall.ShowWindow(SW_HIDE); });
        ASSERT_TRUE(Shared().AsMade()) << Shared().Changed();
        ASSERT_TRUE(page_.Create(IDD_MAIN_MAP, &host_));
        page_.MoveWindow(0, 0, 1200, 800);
        page_.ShowWindow(SW_SHOW);
        device_.UseWall(&wall_);
        ASSERT_TRUE(device_.Create(IDD_PRE_DEVICE, &host_));
        device_.ShowWindow(SW_HIDE);
        PreviewTrees() = {&device_.m_treeDevice, nullptr};
        page_.m_dlgDevice.CopyDeviceTree();
        page_.m_dlgPicture.BuildMapTree();
        view_ = page_.GetMapView();
        tree_ = &page_.m_dlgPicture.m_treeMap;
        rig::PumpRounds(rig::Rounds::UntilIdle);
    }
    void TearDown() override {
        if (page_.m_hWnd) page_.DestroyWindow();
        PreviewTrees() = PreviewTreeLink();
        device_.DestroyWindow();
        Shared().DestroyLeftovers();
        EXPECT_TRUE(Shared().AsMade()) << "the next test shares the wall: " << Shared().Changed();
        ResetMapDialogs();
        rig::RemoveFolderTree(MapFolder().GetString());
        DatabaseFixture::TearDown();
    }

    static CString MapPicture(const wchar_t* fixture, int n) {
        CString path;
        path.Format(L"%s%d_%s", MapFolder().GetString(), n, fixture);
        return path;
    }
    static int AddMap(const wchar_t* name, const CString& parent, const wchar_t* picture, const wchar_t* def) {
        static int copies = 0;
        const CString path = MapPicture(picture, ++copies);
        ::CopyFileW(TestPicture(picture).c_str(), path, FALSE);
        return int(
            ExecuteInsert(L"INSERT INTO MapPicMng (MapName, MapPath, DefaultMap, ParentMapID) VALUES (?, ?, ?, ?)",
                          {name, path, def, parent}));
    }
    static int AddHotPoint(int map, int x, int y, int channel, int dev, const wchar_t* name) {
        return int(
            ExecuteInsert(L"INSERT INTO MapHotPointMng (MapID, PinX, PinY, ChannelID, PinName, DevID, TextRgb) "
                          L"VALUES (?, ?, ?, ?, ?, ?, '#ff0000')",
                          {map, Num(x), Num(y), channel, name, dev}));
    }
    static int AddHotArea(int map, int x, int y, int linked, const wchar_t* name) {
        return int(
            ExecuteInsert(L"INSERT INTO MapHotAreaMng (MapID, PinHotX, PinHotY, AssMapID, HotAreaName, "
                          L"TextRgbHot) VALUES (?, ?, ?, ?, ?, '#00ff00')",
                          {map, Num(x), Num(y), linked, name}));
    }
    // Menus the view and the tree would show: each entry's text id and whether it is greyed.
    struct MenuEntry {
        UINT id;
        bool greyed;
        bool operator==(const MenuEntry& o) const { return id == o.id && greyed == o.greyed; }
    };
    static inline std::vector<std::vector<MenuEntry>> menus_;
    static void RecordMenu(CMenu* menu, CPoint, CWnd*) {
        std::vector<MenuEntry> entries;
        for (UINT i = 0; i < menu->GetMenuItemCount(); ++i)
            entries.push_back({menu->GetMenuItemID(i), (menu->GetMenuState(i, MF_BYPOSITION) & MF_GRAYED) != 0});
        menus_.push_back(entries);
    }

    HTREEITEM MapItem(int mapId) { return FindTreeItemByData(*tree_, nullptr, DWORD_PTR(mapId)); }
    CMapPin* Pin(int kind, int rowId) {
        for (POSITION pos = view_->m_listPins.GetHeadPosition(); pos;) {
            CMapPin* p = view_->m_listPins.GetNext(pos);
            if (p->m_nKind == kind && PinRowId(p) == rowId) return p;
        }
        return nullptr;
    }
    // Centre of a pin's window in the view's client coordinates.
    CPoint Centre(CMapPin* pin) {
        CRect r;
        pin->GetWindowRect(&r);
        view_->ScreenToClient(&r);
        return CPoint(r.left + r.Width() / 2, r.top + r.Height() / 2);
    }
    CRect RectIn(CWnd& child, CWnd& parent) {
        CRect r;
        child.GetWindowRect(&r);
        parent.ScreenToClient(&r);
        return r;
    }
    HTREEITEM DeviceItem(const wchar_t* text) {
        CTreeCtrl& t = page_.m_dlgDevice.m_treeDevice;
        std::function<HTREEITEM(HTREEITEM)> find = [&](HTREEITEM item) -> HTREEITEM {
            for (; item; item = t.GetNextSiblingItem(item)) {
                if (t.GetItemText(item) == text) return item;
                if (HTREEITEM f = find(t.GetChildItem(item))) return f;
            }
            return nullptr;
        };
        return find(t.GetRootItem());
    }
    _CHANNEL_INFO__* Channel(int channelId) {
        for (POSITION pos = g_ChannelList.GetHeadPosition(); pos;) {
            _CHANNEL_INFO__* c = g_ChannelList.GetNext(pos);
            if (c->ChannelID == channelId) return c;
        }
        return nullptr;
    }
    void Show(int mapId) {
        HTREEITEM item = mapId == -1 ? tree_->GetRootItem() : MapItem(mapId);
        page_.m_dlgPicture.m_hCurrentItem = item;
        tree_->SelectItem(item);
        page_.m_dlgPicture.ShowMap(item);
        rig::PumpRounds(rig::Rounds::UntilIdle);
    }

    int gate_ = 0, yard_ = 0, ch01_ = 0, door_ = 0, cam_ = 0;
    int site_ = 0, floor_ = 0, annex_ = 0, ch01Pin_ = 0, doorPin_ = 0, area_ = 0;
    static walltest::SharedWall& Shared() { return walltest::TheSharedWall(); }
    CWnd& host_ = Shared().host;
    CMainMapDlg page_;
    CDlgPreVideoMng& wall_ = Shared().wall;
    MapNewsToPage mapNews_{page_};
    CDlgPreDevice device_{mapNews_};
    CMapView* view_ = nullptr;
    CXTreeCtrl* tree_ = nullptr;
};

}  // namespace emaptest
