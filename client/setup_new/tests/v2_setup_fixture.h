// The V2 frame over the stand-in's device: helpers of its tests beside those
// of the newer frame's fixture (login, call log, stored records, Run).
#pragma once
#include "new_setup_fixture.h"
#include "v2_setup_frame.h"

namespace newsetuptest {

// A patch of a per-item record of the device entry.
inline std::string ItemPatch(int command, int channel, int offset, const std::string& hex) {
    // The hex text goes into the JSON unescaped, so pass plain hex digits only. ItemPatch(0x701,
    // 1, 12, "04000000") gives command 1793, since to_string writes decimal, with channel 1 and
    // offset 12.
    return "{\"command\":" + std::to_string(command) + ",\"channel\":" + std::to_string(channel) +
           ",\"offset\":" + std::to_string(offset) + ",\"hex\":\"" + hex + "\"}";
}

// The command is matched as the text the log holds, such as "0x301", not as a number. The comma
// after the channel keeps channel 1 from matching 16.
inline std::vector<std::string> ItemSets(const char* command, int channel) {
    return LogLines("DVR_SetDVRConfig(", std::string(", ") + command + ", " + std::to_string(channel) + ",");
}

class V2SetupTest : public NewSetupTest {
protected:
    static std::wstring Status(CDlgDvrCfgNewV2& f) { return rig::Text(f.m_hWnd, IDC_V2_STATUS); }
    // The window handle is tested first because the button has no window before the frame has one.
    // Visibility is tested too, as a hidden button can still be enabled.
    static bool Ready(CDlgDvrCfgNewV2& f) {
        return f.GetSafeHwnd() && f.m_btnSet.IsWindowEnabled() && f.m_btnSet.IsWindowVisible();
    }
    // Lists one level only: the groups when parent is null, else that group's children, in tree
    // order.
    static std::vector<std::wstring> Items(CDlgDvrCfgNewV2& f, HTREEITEM parent = nullptr) {
        std::vector<std::wstring> out;
        HTREEITEM i = parent ? f.m_treePages.GetChildItem(parent) : f.m_treePages.GetRootItem();
        for (; i; i = f.m_treePages.GetNextSiblingItem(i)) out.push_back(f.m_treePages.GetItemText(i).GetString());
        return out;
    }
    static HTREEITEM Group(CDlgDvrCfgNewV2& f, int text) {
        for (HTREEITEM i = f.m_treePages.GetRootItem(); i; i = f.m_treePages.GetNextSiblingItem(i))
            if (f.m_treePages.GetItemText(i) == GetLangString(text)) return i;
        return nullptr;
    }
    // Searches a single group because a group and its child can carry the same text, as with 765.
    // Null when no child matches.
    static HTREEITEM Child(CDlgDvrCfgNewV2& f, HTREEITEM group, int text) {
        for (HTREEITEM i = f.m_treePages.GetChildItem(group); i; i = f.m_treePages.GetNextSiblingItem(i))
            if (f.m_treePages.GetItemText(i) == GetLangString(text)) return i;
        return nullptr;
    }
    // Sends the command straight to the frame, so its handler runs even when the button is
    // disabled, which a real click could not do.
    static void Press(CDlgDvrCfgNewV2& f, int id) {
        f.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(::GetDlgItem(f.m_hWnd, id)));
    }
    static void Choose(CDlgDvrCfgNewV2& f, HTREEITEM item) { f.m_treePages.SelectItem(item); }
    // "direction title result" as the frame composes it.
    static std::wstring Line(CDlgDvrCfgNewV2& f, int direction, int result) {
        return (GetLangString(direction) + L" " + f.m_strTitle + L" " + GetLangString(result)).GetString();
    }
};

}  // namespace newsetuptest
