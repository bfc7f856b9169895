// Combo and switch helpers of the newer setup pages: a stored value is shown only when an entry
// holds it, and a combo with no selection or a switch left alone gives back the value as read.
#pragma once
#include <cstdint>

#include <afxwin.h>

#include "lang_ids.h"
#include "vistrel_app.h"

namespace vistrel::newsetup {

// Selects entry value, or none when no entry has that index.
inline void SelectIndex(CComboBox& combo, uint32_t value) {
    combo.SetCurSel(value < uint32_t(combo.GetCount()) ? int(value) : -1);
}

// The selected index, or the value read when nothing is selected.
template <class T>
T IndexOr(const CComboBox& combo, T read) {
    const int sel = combo.GetCurSel();
    return sel == CB_ERR ? read : T(sel);
}

// The selected entry's item data, or the value read when nothing is selected.
template <class T>
T ItemDataOr(const CComboBox& combo, T read) {
    const int sel = combo.GetCurSel();
    return sel == CB_ERR ? read : T(combo.GetItemData(sel));
}

// A two-state box shown checked for 1: the value read while the box still shows it,
// else the box's state (0 or 1), so a value other than 0 and 1 goes back as read.
template <class T>
T SwitchOr(const CButton& box, T read) {
    const bool on = box.GetCheck() == BST_CHECKED;
    return on == (read == 1) ? read : T(on);
}

// Selects the entry whose item data is value, or none.
inline void SelectItemData(CComboBox& combo, DWORD_PTR value) {
    int found = -1;
    for (int i = 0; i < combo.GetCount() && found < 0; ++i)
        if (combo.GetItemData(i) == value) found = i;
    combo.SetCurSel(found);
}

// Entries "off" (0) and "on" (1), entry 0 selected.
inline void AddOffOn(CComboBox& combo) {
    combo.AddString(GetLangString(lang::kOff));
    combo.AddString(GetLangString(lang::kOn));
    combo.SetCurSel(0);
}

// "%s %02d" of the prefix text and 1 to count, entry 0 selected.
inline void AddNumberedEntries(CComboBox& combo, int prefix, int count) {
    for (int n = 1; n <= count; ++n) {
        CString t;
        t.Format(L"%s %02d", GetLangString(prefix).GetString(), n);
        combo.AddString(t);
    }
    combo.SetCurSel(0);
}

}  // namespace vistrel::newsetup
