// Rules of the newer recording and users pages that need no window: which
// controls of the users page the connection's user may edit, and the check of
// the schedule segment editor's span. Pure functions; user-interface thread.
#pragma once
#include <array>
#include <string_view>

namespace vistrel::newsetup {

// What the users page enables for the selected account.
struct UserEnables {
    bool password = false;         // both password edits
    bool editable = false;         // group, binding, MAC, general rights, enables of rights 11-14
    bool right15Enable = false;    // the enable of right 15
    std::array<bool, 5> channels{};  // channel boxes of rights 11-15
    bool adminGroupList = false;   // the list with group 1 is shown (else the other one)
};
// login: the connection's user; selected: the account's name, both decoded;
// remoteLogin: right 4's box; enables: the boxes of rights 11-15.
UserEnables UserEditRules(std::wstring_view login, std::wstring_view selected, bool remoteLogin,
                          const std::array<bool, 5>& enables);

// A span from start to end of one day, both included: refused when the start
// comes after the end (a span does not wrap past midnight).
bool SpanAccepted(int startHour, int startMinute, int endHour, int endMinute);

}  // namespace vistrel::newsetup
