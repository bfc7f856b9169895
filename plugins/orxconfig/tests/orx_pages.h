// Small steps shared by the page tests: open a page by its tree path, click a
// box or pick a combo item the way the user does (the handler runs), read a
// little-endian number out of a logged record.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "orx_driver.h"

namespace orxtest {

// Selects the tree item of path and waits for the page holding control id
// (other than the page shown before).
HWND OpenPage(PlugIn& p, const std::wstring& path, int controlId);
// Sets a box's state, then its click notification.
void SetBox(HWND dlg, int id, bool on);
bool BoxOn(HWND dlg, int id);
bool Enabled(HWND dlg, int id);
// Selects item index of a combo, then its selection-change notification.
void Choose(HWND dlg, int id, int index);
uint32_t U32(const std::vector<uint8_t>& b, size_t at);
// A left click at a point of control id's client area, sent to its dialog.
void ClickAt(HWND dlg, int id, int x, int y);
// Saves the page and answers the notice; the notice's text.
std::wstring Save(PlugIn& p, HWND page);
// The last write of a command (empty when none).
std::vector<uint8_t> LastWrite(uint32_t command);
// Opens the picker of a copy button, applies pick to it and presses OK; true once it closed.
template <typename Pick>
bool CopyWith(PlugIn& p, HWND page, int button, Pick pick) {
    PostClick(page, button);
    HWND picker = p.Dialog(1018);
    if (!picker) return false;
    pick(picker);
    PostClick(picker, IDOK);
    for (int i = 0; i < 300 && IsWindow(picker); ++i) {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        Sleep(10);
    }
    return !IsWindow(picker);
}
std::string Utf8(const std::wstring& text);
// The first successful read of a command.
std::vector<uint8_t> FirstRead(uint32_t command);

}  // namespace orxtest
