/*
 * Decides from names and right boxes what the users page enables, and checks time spans; neither
 * function keeps state.
 */
#include "new_page_rules.h"

namespace vistrel::newsetup {

UserEnables UserEditRules(std::wstring_view login, std::wstring_view selected, bool remoteLogin,
                          const std::array<bool, 5>& enables) {
    UserEnables e;
    const bool loginAdmin = login == L"admin";
    const bool selectedAdmin = selected == L"admin";
    e.password = selected == login || loginAdmin;
    // The admin account stays uneditable even when admin is logged in.
    e.editable = loginAdmin && !selectedAdmin;
    e.right15Enable = e.editable && remoteLogin;
    for (size_t i = 0; i < 4; ++i) e.channels[i] = e.editable && enables[i];
    e.channels[4] = e.editable && remoteLogin && enables[4];
    e.adminGroupList = selectedAdmin;
    return e;
}

bool SpanAccepted(int startHour, int startMinute, int endHour, int endMinute) {
    // 23:00 to 01:00 compares 1380 with 60 and is refused.
    return startHour * 60 + startMinute <= endHour * 60 + endMinute;
}

}  // namespace vistrel::newsetup
