// The classic frame run modally against the stand-in: a body of test code acts
// on the open frame (pumping while pages answer), then the frame is closed.
#pragma once
#include "classic_setup.h"
#include "setup_fixture.h"

namespace setuptest {

inline std::wstring StatusOf(CDlgDvrSetupBase& dlg) { return rig::Text(dlg.m_hWnd, IDC_CS_STATUS); }

// Pumps until the frame's request settled (Refresh and Set enabled again).
inline bool Settle(CDlgDvrSetupBase& dlg, DWORD timeoutMs = 5000) {
    const bool ok = rig::PumpUntil([&] { return dlg.m_btnSet.IsWindowEnabled() != FALSE; }, timeoutMs);
    rig::Pump();
    return ok;
}

// The tree item of a page by its label (a child item; a group when group is set).
inline HTREEITEM FindItem(CDlgDvrSetupBase& dlg, const CString& label, bool group = false) {
    for (HTREEITEM g = dlg.m_tree.GetRootItem(); g; g = dlg.m_tree.GetNextSiblingItem(g)) {
        if (group && dlg.m_tree.GetItemText(g) == label) return g;
        if (group) continue;
        for (HTREEITEM c = dlg.m_tree.GetChildItem(g); c; c = dlg.m_tree.GetNextSiblingItem(c))
            if (dlg.m_tree.GetItemText(c) == label) return c;
    }
    return nullptr;
}

inline void SelectPage(CDlgDvrSetupBase& dlg, const CString& label, bool group = false) {
    HTREEITEM item = FindItem(dlg, label, group);
    ASSERT_TRUE(item) << CW2A(label);
    dlg.m_tree.SelectItem(item);
    Settle(dlg);
}
inline void SelectPage(CDlgDvrSetupBase& dlg, int langString) { SelectPage(dlg, GetLangString(langString)); }

// Pumps 100 ms, the look of a check that nothing more happens: what the frame and
// its pages post to themselves, all on this thread, is handled within it.
inline void PumpNothingMore() {
    rig::PumpUntil([] { return false; }, 100);
}

inline void ClickRefresh(CDlgDvrSetupBase& dlg) {
    rig::Click(dlg.m_hWnd, IDC_CS_REFRESH);
    Settle(dlg);
}
inline void ClickSet(CDlgDvrSetupBase& dlg) {
    rig::Click(dlg.m_hWnd, IDC_CS_SET);
    Settle(dlg);
}

inline void TypeText(CWnd& page, int id, const std::wstring& text) { page.GetDlgItem(id)->SetWindowText(text.c_str()); }
// Selects a combo entry as the user would (the page hears CBN_SELCHANGE).
inline void PickEntry(CWnd& page, int id, int index) {
    auto* combo = static_cast<CComboBox*>(page.GetDlgItem(id));
    combo->SetCurSel(index);
    page.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(combo->m_hWnd));
}
inline int Selected(CWnd& page, int id) { return static_cast<CComboBox*>(page.GetDlgItem(id))->GetCurSel(); }
inline void SetAddress(CWnd& page, int id, BYTE a, BYTE b, BYTE c, BYTE d) {
    static_cast<CIPAddressCtrl*>(page.GetDlgItem(id))->SetAddress(a, b, c, d);
}

// Runs the frame on the device; body acts once the first read settled.
inline void RunFrame(_SERVER_INFO__* device, const std::function<void(CDlgDvrSetupBase&)>& body,
                     CDlgDvrSetupBase* frame = nullptr) {
    CDlgDvrSetupBase local;
    CDlgDvrSetupBase& dlg = frame ? *frame : local;
    dlg.m_pDevice = device;
    mfctest::Script s;
    s.Then([&] { return dlg.GetSafeHwnd() && dlg.IsWindowVisible() && dlg.m_btnSet.IsWindowEnabled(); },
           [&] {
               rig::Pump();
               body(dlg);
               dlg.PostMessage(WM_CLOSE);
           });
    s.Run([&] { dlg.DoModal(); }, 30000, 10);  // looks every 10 ms, Wine's shortest timer
    EXPECT_TRUE(s.Finished());
}

// Bytes of two records that differ, as "offset" strings.
template <class R>
std::vector<size_t> DifferingBytes(const R& a, const R& b) {
    std::vector<size_t> out;
    const auto* pa = reinterpret_cast<const uint8_t*>(&a);
    const auto* pb = reinterpret_cast<const uint8_t*>(&b);
    for (size_t i = 0; i < sizeof(R); ++i)
        if (pa[i] != pb[i]) out.push_back(i);
    return out;
}
// True when every differing byte lies in one of the ranges [offset, offset + size).
template <class R>
bool OnlyDiffersIn(const R& a, const R& b, std::initializer_list<std::pair<size_t, size_t>> ranges) {
    for (size_t i : DifferingBytes(a, b)) {
        bool inside = false;
        for (const auto& r : ranges) inside = inside || (i >= r.first && i < r.first + r.second);
        if (!inside) {
            ADD_FAILURE() << "byte " << i << " changed";
            return false;
        }
    }
    return true;
}

// Acts on the next dialog with this title that appears (inside a modal loop started after).
struct DialogAnswer {
    static inline std::wstring title;
    static inline std::function<void(HWND)> act;
    static inline UINT_PTR timer = 0;
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        HWND dlg = mfctest::FindDialog(title.c_str());
        if (!dlg || !act) return;
        ::KillTimer(nullptr, timer);
        auto f = std::move(act);
        act = nullptr;
        f(dlg);
    }
    static void When(const std::wstring& t, std::function<void(HWND)> a) {
        title = t;
        act = std::move(a);
        timer = ::SetTimer(nullptr, 0, 10, Tick);
    }
};

// What the dialog shows once painted (the screen holds still), saved beside the program.
inline void SaveShot(HWND dlg, const std::wstring& name) {
    ::RedrawWindow(dlg, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    rig::SavePng(rig::CaptureSettled(dlg), rig::ProgramDir() + name);
}

}  // namespace setuptest
