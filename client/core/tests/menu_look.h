// A context menu looked at in a language: shot and checked once it shows, then closed.
// Most of the client's menus are owner-drawn (CMyMenu): each item's text is in its
// MenuItemData, drawn in Arial 14 right of the menu's background picture, 12 pixels in.
// The others are string menus in the system's menu font.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "client_languages.h"
#include "mfc_helpers.h"
#include "owner_menu.h"
#include "winrig.h"

namespace clientlang {

struct MenuLook {
    std::wstring shot;
    rig::ShotLanguage language{};
    rig::TextCheck check;
    std::vector<std::wstring> problems;
    bool looked = false;
    int ticksShown = 0;
};
inline MenuLook* g_menuLook = nullptr;

// The problems of the shown menu's items: English on a Chinese screen, boxes for Chinese
// glyphs, a text wider than its item.
inline void CheckMenu(HWND popup, HMENU menu, MenuLook& look) {
    CFont font;
    CreateArialFont(font, 14);
    BITMAP back{};
    if (HBITMAP b = HBITMAP(::LoadImageW(nullptr, theApp.m_strSkinDir + L"MenuBK.bmp", IMAGE_BITMAP, 0, 0,
                                         LR_LOADFROMFILE | LR_CREATEDIBSECTION))) {
        ::GetObjectW(b, sizeof back, &back);
        ::DeleteObject(b);
    }
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    HFONT menuFont = ::CreateFontIndirectW(&metrics.lfMenuFont);  // string items' font
    HDC dc = ::GetDC(popup);
    HGDIOBJ old = ::SelectObject(dc, font.GetSafeHandle());
    int texts = 0;
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_DATA;
        if (!::GetMenuItemInfoW(menu, UINT(i), TRUE, &info)) continue;
        std::wstring text;
        int inset = 0;  // what the item's drawing keeps left of its text
        const bool ownerDrawn = (info.fType & MFT_OWNERDRAW) != 0;
        if (ownerDrawn) {
            const auto* data = reinterpret_cast<const MenuItemData*>(info.dwItemData);
            if (!data || data->m_nKind != 1) continue;
            text = data->m_strText.GetString();
            inset = back.bmWidth + 1 + 12;
        } else {
            wchar_t buffer[256] = {};
            ::GetMenuStringW(menu, UINT(i), buffer, 256, MF_BYPOSITION);
            text = buffer;
        }
        if (text.empty()) continue;
        ++texts;
        const std::wstring head = L"menu item " + std::to_wstring(i) + L" \"" + text + L"\": ";
        RECT item{};
        SIZE size{};
        ::GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
        // The system sizes a string item to its text; an owner-drawn one has the width its menu gives.
        if (ownerDrawn && ::GetMenuItemRect(nullptr, menu, UINT(i), &item) &&
            inset + size.cx > item.right - item.left - 1)
            look.problems.push_back(look.shot + L": " + head + L"wider than its item (" + std::to_wstring(size.cx) +
                                    L" > " + std::to_wstring(item.right - item.left - 1 - inset) + L")");
        if (!look.language.chinese) continue;
        if (rig::LooksEnglish(text) && !look.check.kept.count(text))
            look.problems.push_back(look.shot + L": " + head + L"English fallback");
        for (wchar_t c : text)
            if (c >= 0x4E00 && c <= 0x9FFF && rig::DrawnAsBox(ownerDrawn ? HFONT(font.GetSafeHandle()) : menuFont, c)) {
                look.problems.push_back(look.shot + L": " + head + L"drawn as boxes");
                break;
            }
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(popup, dc);
    ::DeleteObject(menuFont);
    if (!texts) look.problems.push_back(look.shot + L": no item with a text");
}

inline void CALLBACK LookAtShownMenu(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND popup = ::FindWindowW(L"#32768", nullptr);
    if (!g_menuLook || !popup || !::IsWindowVisible(popup)) return;
    // A few turns of the menu's own loop first.
    if (++g_menuLook->ticksShown < 3) return;
    ::KillTimer(nullptr, timer);
    HMENU menu = HMENU(::SendMessageW(popup, MN_GETHMENU, 0, 0));
    MenuLook& look = *g_menuLook;
    // The menu as it paints itself: under Wine's virtual desktop a menu tracked over a modal
    // dialog may sit under it on the screen.
    const std::wstring dir = rig::ProgramDir() + L"screenshots\\";
    ::CreateDirectoryW(dir.c_str(), nullptr);
    ::CreateDirectoryW((dir + L"languages").c_str(), nullptr);
    const std::wstring file = dir + L"languages\\" + look.shot + L"-" + look.language.name + L".png";
    if (!rig::SavePng(rig::Capture(popup, rig::From::Print), file))
        look.problems.push_back(look.shot + L": no screenshot saved");
    if (menu) CheckMenu(popup, menu, look);
    look.looked = true;
    ::EndMenu();
}

// The menu that open() tracks, shot and checked once it shows, then closed: the problems
// found, each led by the shot's name.
inline std::vector<std::wstring> ShotAndCheckMenuOf(const std::function<void()>& open, const std::wstring& shot,
                                                    const rig::ShotLanguage& language, const rig::TextCheck& check) {
    MenuLook look{shot, language, check, {}, false, 0};
    g_menuLook = &look;
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 20, LookAtShownMenu);
    open();
    ::KillTimer(nullptr, timer);
    g_menuLook = nullptr;
    if (!look.looked) look.problems.push_back(shot + L": the menu did not show");
    return look.problems;
}

// The menu tracked at the owner's top left corner, as ShotAndCheckMenuOf.
inline std::vector<std::wstring> ShotAndCheckMenu(CMenu& menu, CWnd& owner, const std::wstring& shot,
                                                  const rig::ShotLanguage& language, const rig::TextCheck& check) {
    return ShotAndCheckMenuOf(
        [&] {
            CRect at;
            owner.GetWindowRect(&at);
            menu.TrackPopupMenu(TPM_RIGHTBUTTON, at.left + 10, at.top + 10, &owner);
        },
        shot, language, check);
}

// Each problem ShotAndCheckMenu finds fails the running test.
inline void LookMenu(CMenu& menu, CWnd& owner, const std::wstring& shot, const rig::ShotLanguage& language,
                     const rig::TextCheck& check) {
    for (const std::wstring& p : ShotAndCheckMenu(menu, owner, shot, language, check))
        ADD_FAILURE() << CW2A(p.c_str(), CP_UTF8);
}

// Each problem ShotAndCheckMenuOf finds fails the running test.
inline void LookMenuOf(const std::function<void()>& open, const std::wstring& shot, const rig::ShotLanguage& language,
                       const rig::TextCheck& check) {
    for (const std::wstring& p : ShotAndCheckMenuOf(open, shot, language, check))
        ADD_FAILURE() << CW2A(p.c_str(), CP_UTF8);
}

}  // namespace clientlang
