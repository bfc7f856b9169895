// The e-map page and the remote playback page at the size of a grown site: for each site size
// (devices of 16 channels, four of each device's channels pinned, the pins spread over four maps)
// the pages are built over the seeded model and database and the operator's roads on them timed:
// the device tree copies, a map shown, the pins reloaded, a burst of reloads as a log-in of every
// device asks for them, a zoom step, the alarm flicker's walk over the pins, clicks on the remote
// tree's check boxes, the search's placing of the checked channels, and the local page's device
// list. Each road is the least of a few runs; the last columns give the ratio to the smallest
// site's figure and that ratio over the ratio of the sites' sizes (about 1 where a road grows
// with the site, about the size ratio where it grows with its square). A benchmark, not a test.
//
//   vistrel_pages_bench.exe [DEVICES...]   (default 8 500; VISTREL_BENCH_BURST reloads in a row, default 50)
//
// Run from build/win64/bin through ../wine-run with VISTREL_WINE_DESKTOP=1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "alarm_reactions.h"
#include "client_db.h"
#include "device_tree_fixture.h"
#include "emap_pages.h"
#include "fake_page_host.h"
#include "map_tree.h"
#include "model_list_ops.h"
#include "playback_pages.h"
#include "record_tree_ctrl.h"
#include "winrig.h"

CVistrelApp theApp;

using namespace treetest;
using vistrel::model::ScopedLock;

namespace {

std::vector<int> g_sizes = {8, 500};

struct AppEnvironment : testing::Environment {
    void SetUp() override { AfxWinInit(::GetModuleHandleW(nullptr), nullptr, const_cast<LPTSTR>(L""), SW_SHOW); }
};
testing::Environment* const g_env = testing::AddGlobalTestEnvironment(new AppEnvironment);

constexpr int kChannels = 16;
constexpr int kPinnedPerDevice = 4;
constexpr int kMaps = 4;
int g_burst = 50;  // VISTREL_BENCH_BURST

double Now() {
    LARGE_INTEGER f, c;
    ::QueryPerformanceFrequency(&f);
    ::QueryPerformanceCounter(&c);
    return double(c.QuadPart) * 1000.0 / double(f.QuadPart);
}

// The least of runs of what, in milliseconds; before() is run untimed ahead of each.
double Least(int runs, const std::function<void()>& what, const std::function<void()>& before = {}) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        if (before) before();
        const double t0 = Now();
        what();
        best = std::min(best, Now() - t0);
    }
    return best;
}

// Road -> site size -> milliseconds, in the order the roads were first measured.
std::vector<std::string> g_roads;
std::map<std::string, std::map<int, double>> g_figures;

void Note(const std::string& road, int devices, double ms) {
    if (std::find(g_roads.begin(), g_roads.end(), road) == g_roads.end()) g_roads.push_back(road);
    g_figures[road][devices] = ms;
    std::printf("  %-52s %6d devices %10.2f ms\n", road.c_str(), devices, ms);
    std::fflush(stdout);
}

// A click on the item's check box as the operator makes it: the press, and the release queued
// behind it for the tree's own tracking.
bool ClickBox(CTreeCtrl& tree, HTREEITEM item) {
    CRect rc;
    if (!tree.GetItemRect(item, &rc, TRUE)) return false;
    const int y = rc.CenterPoint().y;
    for (int px = rc.left - 1; px >= 0; --px) {
        UINT flags = 0;
        if (tree.HitTest(CPoint(px, y), &flags) == item && (flags & TVHT_ONITEMSTATEICON)) {
            tree.PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(px - 3, y));
            tree.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(px - 3, y));
            rig::Pump();
            return true;
        }
    }
    return false;
}

class PagesBench : public DatabaseFixture {
protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        static bool init = DVR_Init("", "", "", "") != 0;
        ASSERT_TRUE(init);
        CRecordTreeCtrlEx::s_pfnShowMessageBox = [](CWnd*, const CString&, const CString&, UINT) { return IDOK; };
        ::CreateDirectoryW(MapFolder(), nullptr);
        host_.CreateEx(0, AfxRegisterWndClass(0), L"pages", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1200, 800), nullptr, 0);
        ASSERT_TRUE(source_.Create(WS_CHILD | TVS_HASBUTTONS | TVS_LINESATROOT, CRect(0, 0, 200, 600), &host_, 77));
    }
    void TearDown() override {
        source_.DestroyWindow();
        host_.DestroyWindow();
        PreviewTrees() = PreviewTreeLink();
        rig::RemoveFolderTree(MapFolder().GetString());
        DatabaseFixture::TearDown();
    }

    // The model, the preview's device tree and the database of a site of that many devices.
    void Seed(int devices) {
        source_.DeleteAllItems();
        RemoveAllModelRecords();
        ASSERT_TRUE(ExecuteSql(L"DELETE FROM MapHotPointMng") && ExecuteSql(L"DELETE FROM MapHotAreaMng") &&
                    ExecuteSql(L"DELETE FROM MapPicMng"));
        _AREA_INFO__* area = NewAreaInfo();
        area->AreaID = 1;
        wcscpy_s(area->AreaName, L"Site");
        AddAreaInfo(area);
        HTREEITEM top = source_.InsertItem(L"Site", 0, 0, TVI_ROOT, TVI_LAST);
        source_.SetItemData(top, DWORD_PTR(area));
        maps_.clear();
        for (int m = 0; m < kMaps; ++m) {
            CString path;
            path.Format(L"%sfloor_%d.bmp", MapFolder().GetString(), m);
            ::CopyFileW((rig::ProgramDir() + L"testdata\\emap\\floor.bmp").c_str(), path, FALSE);
            maps_.push_back(int(ExecuteInsert(
                L"INSERT INTO MapPicMng (MapName, MapPath, DefaultMap, ParentMapID) VALUES (?, ?, ?, '-1')",
                {Num(m), path, m == 0 ? L"TRUE" : L"FALSE"})));
        }
        DbSavepoint write("seed");
        ASSERT_TRUE(write.open());
        std::vector<int> onMap(kMaps, 0);
        for (int d = 0; d < devices; ++d) {
            _SERVER_INFO__* s = NewServerInfo();
            s->DevID = d + 1;
            s->AreaID = 1;
            s->LoggedIn = 1;
            s->DevType = 0;
            s->ChannelRows = kChannels;
            swprintf_s(s->ServerName, L"Device %d", d + 1);
            AddServerInfo(s);
            HTREEITEM dev = source_.InsertItem(s->ServerName, 1, 1, top, TVI_LAST);
            source_.SetItemData(dev, DWORD_PTR(s));
            for (int c = 0; c < kChannels; ++c) {
                _CHANNEL_INFO__* ch = NewChannelInfo();
                ch->ChannelID = d * kChannels + c + 1;
                ch->DevID = s->DevID;
                ch->ChNo = c;
                swprintf_s(ch->ChName, L"CH%02d", c + 1);
                ch->WallIndex = ch->PlaybackIndex = ch->MapVideoIndex = -1;
                ch->LiveHandle = ch->PlaybackHandle = ch->MapVideoHandle = ch->CfgPreviewHandle = -1;
                if (c < kPinnedPerDevice) {
                    const int m = (d * kPinnedPerDevice + c) % kMaps;
                    const int k = onMap[size_t(m)]++;
                    ch->HasPin = 1;
                    ch->PinID = int(ExecuteInsert(
                        L"INSERT INTO MapHotPointMng (MapID, PinX, PinY, ChannelID, PinName, DevID, TextRgb) "
                        L"VALUES (?, ?, ?, ?, ?, ?, '#ff0000')",
                        {maps_[size_t(m)], Num(20 + (k % 40) * 24), Num(20 + (k / 40) * 22), ch->ChannelID,
                         CString(s->ServerName) + L" " + ch->ChName, s->DevID}));
                }
                AddChannelInfo(ch);
                HTREEITEM item = source_.InsertItem(ch->ChName, 2, 2, dev, TVI_LAST);
                source_.SetItemData(item, DWORD_PTR(ch));
            }
        }
        // Each map opens the next from its corner.
        for (int m = 0; m < kMaps; ++m)
            ExecuteInsert(
                L"INSERT INTO MapHotAreaMng (MapID, PinHotX, PinHotY, AssMapID, HotAreaName, TextRgbHot) "
                L"VALUES (?, '980', '680', ?, ?, '#00ff00')",
                {maps_[size_t(m)], maps_[size_t((m + 1) % kMaps)], L"Next " + Num(m)});
        ASSERT_TRUE(write.Commit());
        PreviewTrees() = {&source_, nullptr};
    }

    void MeasureMap(int devices) {
        CMainMapDlg page;
        ASSERT_TRUE(page.Create(IDD_MAIN_MAP, &host_));
        page.MoveWindow(0, 0, 1200, 800);
        page.ShowWindow(SW_SHOW);
        CMapView* view = page.GetMapView();
        CXTreeCtrl& maps = page.m_dlgPicture.m_treeMap;
        Note("e-map: device tree copied", devices, Least(3, [&] { page.m_dlgDevice.CopyDeviceTree(); }));
        Note("e-map: map tree built, default map shown", devices, Least(1, [&] { page.m_dlgPicture.BuildMapTree(); }));
        int next = 1;
        Note("e-map: another map shown", devices, Least(4, [&] {
                 HTREEITEM item = FindTreeItemByData(maps, nullptr, DWORD_PTR(maps_[size_t(next++ % kMaps)]));
                 page.m_dlgPicture.m_hCurrentItem = item;
                 page.m_dlgPicture.ShowMap(item);
             }));
        rig::PumpRounds(rig::Rounds::UntilIdle);
        Note("e-map: pins reloaded", devices, Least(3, [&] { page.ReloadPins(); }));
        // A log-in of every device whose channel count changed asks once per device: here as 50
        // devices' answers handled in a row would.
        Note("e-map: " + std::to_string(g_burst) + " reloads asked in a row, then idle", devices, Least(1, [&] {
                 for (int d = 0; d < g_burst; ++d) page.ReloadPinsSoon();
                 rig::PumpRounds(rig::Rounds::UntilIdle);
             }));
        Note("e-map: zoom in and out", devices, Least(3, [&] {
                 view->Relayout(6);
                 view->Relayout(5);
             }));
        IAlarmMapView* pins = view;
        int hotPoints = 0;
        Note("e-map: flicker walk, the view's part", devices, Least(3, [&] {
                 ScopedLock<CModelLock> lock(g_csMapPins);
                 hotPoints = 0;
                 const int n = pins->GetPinCount();
                 for (int i = 0; i < n; ++i)
                     if (pins->GetPinKind(i) == 0 && pins->GetPinChannelId(i)) ++hotPoints;
             }));
        Note("e-map: flicker walk, channels looked up", devices, Least(3, [&] {
                 ScopedLock<CModelLock> lock(g_csMapPins);
                 const int n = pins->GetPinCount();
                 for (int i = 0; i < n; ++i) {
                     if (pins->GetPinKind(i) != 0) continue;
                     ScopedLock<CModelLock> channels(g_csChannel);
                     FindChannelInfo(pins->GetPinChannelId(i));
                 }
             }));
        std::printf("  (%d hot points in the flicker's walk, %d pin windows)\n", hotPoints,
                    int(view->m_listPins.GetCount()));
        page.DestroyWindow();
    }

    void MeasureRemote(int devices) {
        FakePageHost frame;
        CMainPbRemoteDlg page(frame);
        ASSERT_TRUE(page.Create(IDD_MAIN_PB_REMOTE, &host_));
        page.MoveWindow(0, 0, 1200, 760);
        page.ShowWindow(SW_SHOW);
        CRecordTreeCtrlEx& tree = page.m_dlgLeft.m_dlgDevice.m_treeChannel;
        Note("remote: device tree copied", devices, Least(3, [&] { page.m_dlgLeft.m_dlgDevice.CopyDeviceTree(); }));
        // What one question about an item costs the tree control as it grows (the copies and
        // the mirrors' updates ask a few per item).
        HTREEITEM probe = tree.GetChildItem(tree.GetRootItem());
        Note("remote: 1,000 item-data reads", devices, Least(3, [&] {
                 for (int i = 0; i < 1000; ++i) tree.GetItemData(probe);
             }));
        HTREEITEM top = tree.GetRootItem();
        HTREEITEM last = nullptr, first = tree.GetChildItem(top);
        for (HTREEITEM d = first; d; d = tree.GetNextSiblingItem(d)) last = d;
        for (HTREEITEM d = first; d; d = tree.GetNextSiblingItem(d)) {
            tree.SetCheck(d, FALSE);
            for (HTREEITEM c = tree.GetChildItem(d); c; c = tree.GetNextSiblingItem(c)) tree.SetCheck(c, FALSE);
        }
        tree.Expand(last, TVE_EXPAND);
        tree.Expand(first, TVE_EXPAND);
        HTREEITEM lastCh = tree.GetChildItem(last), firstCh = tree.GetChildItem(first);
        tree.EnsureVisible(tree.GetNextSiblingItem(lastCh));
        tree.EnsureVisible(last);
        Note("remote: a channel box checked and unchecked", devices, Least(3, [&] {
                 ClickBox(tree, lastCh);
                 ClickBox(tree, lastCh);
             }));
        Note("remote: a device box checked and unchecked", devices, Least(3, [&] {
                 ClickBox(tree, last);
                 ClickBox(tree, last);
             }));
        ClickBox(tree, last);
        const int checked = tree.GetCheckedChannelCount();
        tree.EnsureVisible(firstCh);
        Note("remote: another device's channel refused", devices, Least(3, [&] { ClickBox(tree, firstCh); }));
        tree.EnsureVisible(last);
        Note("remote: checked channels counted", devices, Least(3, [&] { tree.GetCheckedChannelCount(); }));
        Note("remote: checked channels placed for a search", devices,
             Least(3, [&] { page.m_dlgLeft.m_dlgBar.AssignCheckedChannels(); }));
        std::printf("  (%d channels checked)\n", checked);
        page.DestroyWindow();
    }

    void MeasureLocal(int devices) {
        FakePageHost frame;
        CMainPbLocalDlg page(frame);
        ASSERT_TRUE(page.Create(IDD_MAIN_PB_LOCAL, &host_));
        Note("local: device list filled", devices, Least(3, [&] { page.m_dlgLeft.m_dlgBar.FillDeviceCombo(); }));
        page.DestroyWindow();
    }

    CWnd host_;
    CTreeCtrl source_;
    std::vector<int> maps_;
};

TEST_F(PagesBench, RoadsAtEachSize) {
    for (int devices : g_sizes) {
        std::printf("%d devices x %d channels, %d pins on %d maps\n", devices, kChannels, devices * kPinnedPerDevice,
                    kMaps);
        const double t0 = Now();
        Seed(devices);
        std::printf("  (seeded in %.0f ms)\n", Now() - t0);
        MeasureMap(devices);
        MeasureRemote(devices);
        MeasureLocal(devices);
    }
    const int base = g_sizes.front();
    std::printf("\n%-52s", "road (ms)");
    for (int n : g_sizes) std::printf(" %9d", n);
    for (size_t i = 1; i < g_sizes.size(); ++i) std::printf("   x%-5d /size", g_sizes[i]);
    std::printf("\n");
    for (const std::string& road : g_roads) {
        std::printf("%-52s", road.c_str());
        auto& f = g_figures[road];
        for (int n : g_sizes) std::printf(" %9.2f", f[n]);
        for (size_t i = 1; i < g_sizes.size(); ++i) {
            const double ratio = f[base] > 0 ? f[g_sizes[i]] / f[base] : 0;
            std::printf("   %6.1f %5.2f", ratio, ratio / (double(g_sizes[i]) / base));
        }
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (const char* burst = std::getenv("VISTREL_BENCH_BURST")) g_burst = std::max(1, std::atoi(burst));
    if (argc > 1) {
        g_sizes.clear();
        for (int i = 1; i < argc; ++i) g_sizes.push_back(std::max(1, std::atoi(argv[i])));
    }
    return RUN_ALL_TESTS();
}
