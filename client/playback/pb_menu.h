// The playback windows' context menus: the owner-drawn items of a menu table (an
// id of 0 is a separator) shown at the pointer for their owner. UI thread; returns
// once the menu is closed, its command already posted to the owner.
#pragma once
#include <memory>
#include <vector>

#include "owner_menu.h"
#include "vistrel_app.h"

template <class Items>
void TrackPlaybackMenu(CWnd* owner, const Items& items) {
    CMyMenu menu(200, 20);
    menu.CreatePopupMenu();
    std::vector<std::unique_ptr<MenuItemData>> data;
    for (const auto& item : items) {
        data.push_back(std::make_unique<MenuItemData>());
        MenuItemData* d = data.back().get();
        if (!item.id) {
            d->m_nKind = 0;
            menu.AppendMenu(MF_OWNERDRAW | MF_SEPARATOR, 0, reinterpret_cast<LPCTSTR>(d));
            continue;
        }
        d->m_strText = GetLangString(item.langIndex);
        menu.AppendMenu(MF_OWNERDRAW | (item.greyed ? MF_GRAYED : MF_ENABLED), item.id, reinterpret_cast<LPCTSTR>(d));
    }
    CPoint screen;
    ::GetCursorPos(&screen);
    menu.TrackPopupMenu(TPM_RIGHTBUTTON, screen.x, screen.y, owner);
    menu.DestroyMenu();
}
