// The device tree with a wall and a mirror tree over a seeded database, for the
// device dialog, the LAN search and the P2P dialogs, with helpers that act on
// their controls as an operator would.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device_password.h"
#include "device_tree_fixture.h"
#include "pre_device.h"
#include "preview_pages.h"
#include "record_tree_ctrl.h"
#include "shared_wall.h"
#include "testkit.h"
#include "winrig.h"

namespace devcfgtest {

using namespace treetest;

inline HTREEITEM Find(CTreeCtrl& tree, HTREEITEM start, const wchar_t* text) {
    for (HTREEITEM item = start; item; item = tree.GetNextSiblingItem(item)) {
        if (tree.GetItemText(item) == text) return item;
        if (HTREEITEM found = Find(tree, tree.GetChildItem(item), text)) return found;
    }
    return nullptr;
}

// Replaces an edit's text as typing would (its limit applies).
inline void Type(HWND dlg, int id, const std::wstring& text) {
    HWND edit = ::GetDlgItem(dlg, id);
    ::SendMessageW(edit, WM_SETTEXT, 0, LPARAM(L""));
    ::SendMessageW(edit, EM_REPLACESEL, FALSE, LPARAM(text.c_str()));
}

// Types characters into an edit one by one ("\b" is Backspace).
inline void Keys(HWND edit, const std::wstring& keys) {
    for (wchar_t k : keys) ::SendMessageW(edit, WM_CHAR, WPARAM(k), 1);
}

inline std::wstring Boxes() {
    std::wstring all;
    for (const Box& b : g_boxes) all += b.text + L"\n";
    return all;
}

inline HWND Dialog(int caption) { return mfctest::FindDialog(GetLangString(caption)); }

inline bool Enabled(HWND dlg, int id) { return ::IsWindowEnabled(::GetDlgItem(dlg, id)) != FALSE; }
inline bool Visible(HWND dlg, int id) { return ::IsWindowVisible(::GetDlgItem(dlg, id)) != FALSE; }

// The window painted, then taken from the screen.
inline void SaveShot(HWND wnd, const wchar_t* name) {
    ::RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    for (int i = 0; i < 5; ++i) {
        rig::Pump();
        ::Sleep(10);
    }
    rig::Image shot = rig::Capture(wnd, rig::From::WindowDc);
    rig::SavePng(shot, rig::ProgramDir() + name);
}

// Seeded installation (admin is the client user), all in "Device list" (1):
//   Gate: DevType 2 by address 192.0.2.7:8000, protected password, channels CH01, CH02
//   Tut:  DevType 2 by UID, one channel
//   Old:  DevType 0 by address
class DeviceTreeHost : public DatabaseFixture {
protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        theApp.m_bEnableTutk = 1;
        theApp.m_strDefaultDevicePsw = L"57395184";
        theApp.m_strDefaultDeviceIP = L"192.168.1.10";
        gate_ = AddDevice(L"1", L"Gate", L"admin", ProtectDevicePassword(L"s3cret"));
        tut_ = AddDevice(L"1", L"Tut");
        ExecuteSql(L"UPDATE DeviceInfoMng SET ConnectType = '1', TutkID = 'TUTK0000000000000001' WHERE DevID = ?",
                   {tut_});
        old_ = AddDevice(L"1", L"Old", L"admin", L"pw", 0);
        AddChannel(gate_, 1, L"CH01");
        AddChannel(gate_, 2, L"CH02");
        AddChannel(tut_, 1, L"CH01");

        Shared().MakeOnce(L"preview", CRect(0, 0, 900, 600),
                          [](CDlgPreVideoMng& wall) { wall.MoveWindow(240, 0, 660, 600); });
        ASSERT_TRUE(Shared().AsMade()) << Shared().Changed();
        mirror_.Create(WS_CHILD | TVS_HASBUTTONS, CRect(0, 0, 10, 10), &host_, 7);
        RegisterMirrorTree(&mirror_);
        device_.UseWall(&wall_);
        device_.SetLoginAtStart(false);
        ASSERT_TRUE(device_.Create(IDD_PRE_DEVICE, &host_));
        device_.MoveWindow(0, 0, 240, 600);
        PreviewTrees() = {&device_.m_treeDevice, nullptr};
        tree_ = &device_.m_treeDevice;
    }
    void TearDown() override {
        PreviewTrees() = PreviewTreeLink();
        UnregisterMirrorTree(&mirror_);
        device_.DestroyWindow();
        mirror_.DestroyWindow();
        Shared().DestroyLeftovers();
        EXPECT_TRUE(Shared().AsMade()) << "the next test shares the wall: " << Shared().Changed();
        DatabaseFixture::TearDown();
    }
    HTREEITEM Item(const wchar_t* text) { return Find(*tree_, tree_->GetRootItem(), text); }
    _SERVER_INFO__* Server(const wchar_t* text) {
        HTREEITEM item = Item(text);
        return item ? reinterpret_cast<_SERVER_INFO__*>(tree_->GetItemData(item)) : nullptr;
    }
    HTREEITEM MirrorOf(HTREEITEM item) { return FindTreeItemByData(mirror_, nullptr, tree_->GetItemData(item)); }
    int DeviceRows() { return CountRows(L"SELECT * FROM DeviceInfoMng"); }
    int Servers() { return int(g_ServerList.GetCount()); }

    // The host and its wall are shared by the tests of the process (shared_wall.h); the tests open
    // nothing on the wall.
    static walltest::SharedWall& Shared() { return walltest::TheSharedWall(); }

    int gate_ = 0, tut_ = 0, old_ = 0;
    CWnd& host_ = Shared().host;
    CDlgPreVideoMng& wall_ = Shared().wall;
    CTreeCtrl mirror_;
    CDlgPreDevice device_{Shared().frame};
    CTreeCtrl* tree_ = nullptr;
};

}  // namespace devcfgtest
