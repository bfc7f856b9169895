// Combo helpers of the newer setup pages: a stored value is shown only when an entry holds it,
// and a combo with no selection gives back the value as read.
#pragma once
#include <cstdint>

#include <afxwin.h>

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

}  // namespace vistrel::newsetup
