/*
 * Works the plug-in's pages from the test's thread with the messages a user's input would cause,
 * while the windows belong to the call's thread. A click that may open a message box is posted,
 * since a sent one would hold the test until that box closed; plain state changes are sent and
 * have taken effect on return. What a page read or wrote is then taken from the configuration call
 * log.
 */
#include "orx_pages.h"

#include <commctrl.h>

#include "resource.h"
#include "winrig.h"

namespace orxtest {

HWND OpenPage(PlugIn& p, const std::wstring& path, int controlId) {
    HWND main = p.Main();
    if (!main) return nullptr;
    HWND tree = GetDlgItem(main, IDC_ORX_PAGE_TREE);
    // Several pages share control ids, so the page shown now is remembered and passed over;
    // waiting for that same window again ends in null after 5 seconds.
    HWND before = nullptr;
    for (HWND c = GetWindow(main, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (IsWindowVisible(c) && GetDlgItem(c, IDC_ORX_SAVE)) before = c;
    SelectItem(tree, TreeItem(tree, path));
    HWND page = nullptr;
    rig::PumpUntil(
        [&] {
            page = nullptr;
            for (HWND c = GetWindow(main, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
                if (c != before && IsWindowVisible(c) && GetDlgItem(c, controlId)) page = c;
            return page != nullptr;
        },
        5000);
    return page;
}

void SetBox(HWND dlg, int id, bool on) {
    // BM_SETCHECK raises no BN_CLICKED by itself, so the notification has to follow.
    SendMessageW(GetDlgItem(dlg, id), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
    rig::Command(dlg, id, BN_CLICKED);
}

bool BoxOn(HWND dlg, int id) { return SendMessageW(GetDlgItem(dlg, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

bool Enabled(HWND dlg, int id) { return IsWindowEnabled(GetDlgItem(dlg, id)) != FALSE; }

void Choose(HWND dlg, int id, int index) {
    SendMessageW(GetDlgItem(dlg, id), CB_SETCURSEL, WPARAM(index), 0);
    rig::Command(dlg, id, CBN_SELCHANGE);
}

// A read past the end gives a conspicuous value instead of touching foreign memory: 4 bytes at
// offset 1 need a size of 5.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    if (at + 4 > b.size()) return 0xDEADBEEF;
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

void ClickAt(HWND dlg, int id, int x, int y) {
    POINT pt{x, y};
    MapWindowPoints(GetDlgItem(dlg, id), dlg, &pt, 1);
    SendMessageW(dlg, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
    SendMessageW(dlg, WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
}

std::wstring Save(PlugIn& p, HWND page) {
    PostClick(page, IDC_ORX_SAVE);
    return AnswerBox(p.Box());
}

std::vector<uint8_t> LastWrite(uint32_t command) {
    auto w = ConfigCalls(true, command);
    return w.empty() ? std::vector<uint8_t>{} : w.back().bytes;
}

std::string Utf8(const std::wstring& text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

std::vector<uint8_t> FirstRead(uint32_t command) {
    for (const CfgCall& c : ConfigCalls(false, command))
        if (!c.bytes.empty()) return c.bytes;
    return {};
}

}  // namespace orxtest
