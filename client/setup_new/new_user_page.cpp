/*
 * Shows a device's user accounts and writes back the selected one. Steps() ties the work together:
 * LoadUsers reads the accounts into m_users and a copy into m_shadow, FillUserList and ShowUser
 * put them on screen, and StoreUser moves the controls back into m_users before the comparison and
 * the write. m_nSelected is the account on screen and m_nBlock the group of channels its channel
 * boxes stand for; both must match the controls whenever boxes are stored. The derived page hides
 * the rights and sets them from the chosen group instead.
 */
#include "new_user_page.h"

#include <algorithm>
#include <cstring>

#include "client_seams.h"
#include "lang_ids.h"
#include "mfc_helpers.h"
#include "new_combo.h"
#include "new_page_rules.h"
#include "new_setup_jobs.h"
#include "vistrel/text_convert.h"
#include "vistrel_app.h"

using namespace vistrel::devcfg;
using namespace vistrel::newsetup;

namespace {

// Right boxes in the order of RightBoxes.
constexpr int kRightBoxes[kUserRightBoxes] = {1716, 1717, 1721, 1723, 1724, 1725, 1726,
                                              1727, 1841, 1842, 1843, 1844, 1845};
// This box and the five from kFirstEnableBox are the inputs of UserEditRules, which is why the
// message map sends just their clicks to OnRightClicked.
constexpr int kRemoteLoginBox = 1725;
constexpr int kFirstEnableBox = 1841;  // rights 11-15: 1841-1845
// First channel box of rights 11 to 15.
constexpr int kChannelBoxes[kShownChannelRights] = {1744, 1761, 1778, 1795, 1812};
// Counted in UTF-8 bytes when StoreUser cuts the password.
constexpr size_t kPasswordBytes = 32;

std::wstring Utf8Field(const char (&field)[NewUserCfg::kTextBytes]) { return vistrel::cfg::ReadUtf8(field); }

void ShowError(int text) { ClientDialogs().showMessageBox(GetLangString(text), CString(), MB_OK); }

}  // namespace

IMPLEMENT_DYNAMIC(CDlgDvrsetupNewUserBase, CNewSetupPage)
IMPLEMENT_DYNAMIC(CDlgDvrCfgPageUser, CDlgDvrsetupNewUserBase)

BEGIN_MESSAGE_MAP(CDlgDvrsetupNewUserBase, CNewSetupPage)
    ON_LBN_SELCHANGE(IDC_NEW_USER_LIST, &CDlgDvrsetupNewUserBase::OnUserSelChange)
    ON_BN_CLICKED(1725, &CDlgDvrsetupNewUserBase::OnRightClicked)
    ON_BN_CLICKED(1841, &CDlgDvrsetupNewUserBase::OnRightClicked)
    ON_BN_CLICKED(1842, &CDlgDvrsetupNewUserBase::OnRightClicked)
    ON_BN_CLICKED(1843, &CDlgDvrsetupNewUserBase::OnRightClicked)
    ON_BN_CLICKED(1844, &CDlgDvrsetupNewUserBase::OnRightClicked)
    ON_BN_CLICKED(1845, &CDlgDvrsetupNewUserBase::OnRightClicked)
    ON_CBN_SELCHANGE(IDC_NEW_USER_CHANNEL_BLOCK, &CDlgDvrsetupNewUserBase::OnChannelBlockChange)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CDlgDvrCfgPageUser, CDlgDvrsetupNewUserBase)
    ON_CBN_SELCHANGE(IDC_NEW_USER_GROUP_OTHER, &CDlgDvrCfgPageUser::OnGroupSelChange)
END_MESSAGE_MAP()

void CDlgDvrsetupNewUserBase::SetConnection(int channelCount, const char* loginUserGbk) {
    // OnInitDialog builds the channel block list from this count, so the connection must be set
    // before the window is created.
    m_nChannelCount = channelCount;
    std::memset(m_szLoginUser, 0, sizeof m_szLoginUser);
    if (!loginUserGbk) return;
    const std::string_view login(loginUserGbk);
    // One byte is held back from the cut, and the cleared buffer supplies the ending zero there.
    const size_t n = vistrel::FitGbk(login, sizeof m_szLoginUser - 1);
    std::memcpy(m_szLoginUser, login.data(), n);
}

void CDlgDvrsetupNewUserBase::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_NEW_USER_LIST, m_listUsers);
    DDX_Control(pDX, IDC_NEW_USER_NAME, m_editName);
    DDX_Control(pDX, IDC_NEW_USER_PASSWORD, m_editPassword);
    DDX_Control(pDX, IDC_NEW_USER_CONFIRM, m_editConfirm);
    DDX_Control(pDX, IDC_NEW_USER_MAC, m_editMac);
    DDX_Control(pDX, IDC_NEW_USER_GROUP, m_comboGroup);
    DDX_Control(pDX, IDC_NEW_USER_GROUP_OTHER, m_comboGroupOther);
    DDX_Control(pDX, IDC_NEW_USER_BIND, m_comboBind);
    DDX_Control(pDX, IDC_NEW_USER_CHANNEL_BLOCK, m_comboBlock);
}

BOOL CDlgDvrsetupNewUserBase::OnInitDialog() {
    CDialog::OnInitDialog();
    const struct {
        int id, text;
    } texts[] = {{1828, lang::kUserNameDevicePageFTP},
                 {1829, lang::kPasswordDeviceUserPage},
                 {1830, lang::kConfirmPasswordDeviceUserPage},
                 {1831, lang::kGroup},
                 {1832, lang::kBindMAC},
                 {1833, lang::kMACAddressDeviceUserPage},
                 {1707, lang::kAccount},
                 {1715, lang::kRightsDeviceUserPage892},
                 {1716, lang::kLogQuery},
                 {1717, lang::kSystemSettings},
                 {1723, lang::kDataManagement},
                 {1724, lang::kDiskManagementDeviceUserRight},
                 {1725, lang::kRemoteLogin},
                 {1721, lang::kShutdown},
                 {1726, lang::kRecordingSettings},
                 {1727, lang::kAlarmSettingsDeviceUserRight},
                 {1841, lang::kManualRecording},
                 {1842, lang::kPlayback},
                 {1843, lang::kBackup},
                 {1844, lang::kPTZControlDeviceUserChannel},
                 {1845, lang::kLiveViewDeviceUserChannel}};
    for (const auto& t : texts) SetDlgItemText(t.id, GetLangString(t.text));
    const struct {
        int text;
        DWORD code;
    } groups[] = {{lang::kAdministrator, 1}, {lang::kOperator, 2}, {lang::kUserDeviceGroupCode, 4}};
    // Each entry carries the device's group code, because the codes 1, 2 and 4 don't follow the
    // list positions 0, 1 and 2.
    for (const auto& g : groups) m_comboGroup.SetItemData(m_comboGroup.AddString(GetLangString(g.text)), g.code);
    m_comboGroup.SetCurSel(0);
    AddOffOn(m_comboBind);
    // Six pairs of hex digits and five separators make 17 characters.
    m_editMac.SetLimitText(17);
    const size_t blocks = ChannelBlocks(m_nChannelCount);
    const CString word = GetLangString(lang::kChannelNamePrefixS);
    for (size_t b = 0; b < blocks; ++b) {
        const int first = int(b * kShownChannels) + 1;
        // The last block ends at the real channel count: with blocks of 16 and 20 channels the
        // entries read 1-16 and 17-20.
        const int last = std::min(first + int(kShownChannels) - 1, m_nChannelCount);
        CString text;
        text.Format(L"%s %d-%d", word.GetString(), first, last);
        m_comboBlock.AddString(text);
    }
    m_nBlock = 0;
    m_comboBlock.SetCurSel(0);
    m_comboBlock.ShowWindow(blocks > 1 ? SW_SHOW : SW_HIDE);
    // SetCurSel sends no selection message, so the boxes of the first block are set up by hand.
    ShowBlockBoxes();
    for (CQdEdit* e : {&m_editName, &m_editPassword, &m_editConfirm}) {
        e->m_nInputMode = 1;
        e->m_nMaxLength = kPasswordBytes;
    }
    // This second list leaves out the administrator group; UpdateUserControls shows one of the two
    // lists at a time.
    m_comboGroupOther.SetItemData(m_comboGroupOther.AddString(GetLangString(lang::kUserDeviceGroupCode)), 4);
    m_comboGroupOther.SetItemData(m_comboGroupOther.AddString(GetLangString(lang::kOperator)), 2);
    m_comboGroupOther.SetCurSel(0);
    // The name is for display only: StoreUser never writes userName.
    m_editName.EnableWindow(FALSE);
    return TRUE;
}

BOOL CDlgDvrsetupNewUserBase::LoadUsers() {
    // The shadow is compared slot by slot: accounts of an earlier, longer list must not linger in it.
    std::memset(m_users, 0, sizeof m_users);
    std::memset(m_shadow, 0, sizeof m_shadow);
    m_nUsers = 0;
    const _SERVER_INFO__* device = Device();
    for (size_t i = 0; i < kUsers; ++i) {
        // A failed read ends the load with FALSE, and the step built on it then leaves m_nSelected
        // as it was.
        if (!NewCfgGet(device, NewUserCfg::kCommand, LONG(i), &m_users[i], sizeof m_users[i])) return FALSE;
        m_shadow[i] = m_users[i];
        // The first empty name ends the list. Three accounts followed by an empty slot take four
        // reads and give m_nUsers = 3; a full table ends with the loop.
        if (!m_users[i].userName[0]) return TRUE;
        ++m_nUsers;
    }
    return TRUE;
}

void CDlgDvrsetupNewUserBase::FillUserList() {
    m_listUsers.ResetContent();
    // The row number later serves as the index into m_users, so the list must keep the order in
    // which names are added.
    for (int i = 0; i < m_nUsers; ++i) m_listUsers.AddString(Utf8Field(m_users[i].userName).c_str());
    if (m_nUsers > 0) {
        m_listUsers.SetCurSel(0);
        // Selecting a row from code raises no LBN_SELCHANGE, so the handler is called directly to
        // show the first account.
        OnUserSelChange();
    }
}

void CDlgDvrsetupNewUserBase::ShowUser() {
    const NewUserCfg& u = m_users[m_nSelected];
    m_editName.SetWindowText(Utf8Field(u.userName).c_str());
    m_editPassword.SetWindowText(Utf8Field(u.password).c_str());
    // The confirmation gets the same text, so an account whose password isn't touched passes
    // ValidateUserInput.
    m_editConfirm.SetWindowText(Utf8Field(u.password).c_str());
    // A group neither list holds shows no selection and goes back as read.
    SelectItemData(m_comboGroup, u.group);
    SelectIndex(m_comboBind, u.bindMac);
    m_editMac.SetWindowText(CString(MacText(u.mac).c_str()));
    const RightBoxes rights = RightBoxesOf(u);
    // CheckDlgButton raises no click message, so the enabled states aren't refreshed here;
    // OnUserSelChange does that afterwards.
    for (size_t i = 0; i < kUserRightBoxes; ++i)
        CheckDlgButton(kRightBoxes[i], rights[i] ? BST_CHECKED : BST_UNCHECKED);
    ShowChannelBoxes(u);
}

void CDlgDvrsetupNewUserBase::ShowChannelBoxes(const NewUserCfg& u) {
    for (size_t r = 0; r < kShownChannelRights; ++r) {
        ChannelBoxes boxes{};
        // The present ticks go in as starting values, so a box that ShowChannelMap doesn't set
        // keeps its state.
        for (size_t c = 0; c < kShownChannels; ++c) boxes[c] = Checked(kChannelBoxes[r] + int(c));
        ShowChannelMap(u.channelRightMap[kFirstShownChannelRight + r], m_nChannelCount, &boxes, m_nBlock);
        for (size_t c = 0; c < kShownChannels; ++c)
            CheckDlgButton(kChannelBoxes[r] + int(c), boxes[c] ? BST_CHECKED : BST_UNCHECKED);
    }
}

// Reads just the boxes on screen and files them under m_nBlock, so it has to run before m_nBlock
// changes.
void CDlgDvrsetupNewUserBase::StoreChannelBoxes(NewUserCfg& u) {
    for (size_t r = 0; r < kShownChannelRights; ++r) {
        ChannelBoxes boxes{};
        for (size_t c = 0; c < kShownChannels; ++c) boxes[c] = Checked(kChannelBoxes[r] + int(c));
        StoreChannelMap(boxes, m_nChannelCount, u.channelRightMap[kFirstShownChannelRight + r], m_nBlock);
    }
}

void CDlgDvrsetupNewUserBase::ShowBlockBoxes() {
    // With 20 channels and blocks of 16, block 1 leaves a rest of 4: the first four boxes of each
    // right are shown, the others hidden. A rest below zero counts as none.
    const int rest = m_nChannelCount - int(m_nBlock * kShownChannels);
    const int shown = std::max(0, std::min(rest, int(kShownChannels)));
    for (int right : kChannelBoxes)
        for (int c = 0; c < int(kShownChannels); ++c)
            if (CWnd* box = GetDlgItem(right + c)) box->ShowWindow(c < shown ? SW_SHOW : SW_HIDE);
}

void CDlgDvrsetupNewUserBase::OnChannelBlockChange() {
    const int sel = m_comboBlock.GetCurSel();
    // Choosing the current block again changes nothing, so its ticks aren't stored and redrawn.
    if (sel < 0 || size_t(sel) == m_nBlock) return;
    const bool account = m_nSelected >= 0 && m_nSelected < m_nUsers;
    // The ticks are saved under the old block before the switch, otherwise they would be lost or
    // land on the new block's channels. They go into m_users alone, so m_shadow still holds what
    // the device gave.
    if (account) StoreChannelBoxes(m_users[m_nSelected]);
    m_nBlock = size_t(sel);
    ShowBlockBoxes();
    // The boxes are now filled from the map for the new block.
    if (account) ShowChannelBoxes(m_users[m_nSelected]);
}

// Derives every enabled state from the login name, the selected account and the current ticks, so
// it must run after ShowUser has set the boxes.
void CDlgDvrsetupNewUserBase::UpdateUserControls() {
    // The login name is GBK and the account names are UTF-8; both become wide text so that they
    // can be compared.
    const std::wstring login = vistrel::GbkToWide(std::string_view(m_szLoginUser));
    const std::wstring selected = m_nSelected < m_nUsers ? Utf8Field(m_users[m_nSelected].userName) : std::wstring();
    std::array<bool, kShownChannelRights> enables{};
    for (size_t r = 0; r < kShownChannelRights; ++r) enables[r] = Checked(kFirstEnableBox + int(r));
    const UserEnables e = UserEditRules(login, selected, Checked(kRemoteLoginBox), enables);
    m_editPassword.EnableWindow(e.password);
    m_editConfirm.EnableWindow(e.password);
    m_editName.EnableWindow(FALSE);
    for (CWnd* w : {static_cast<CWnd*>(&m_comboGroup), static_cast<CWnd*>(&m_comboBind), static_cast<CWnd*>(&m_editMac),
                    static_cast<CWnd*>(&m_comboGroupOther)})
        w->EnableWindow(e.editable);
    // The loop stops before the last box, right 15, which has a rule of its own in right15Enable.
    for (size_t i = 0; i < kUserRightBoxes - 1; ++i)
        if (CWnd* box = GetDlgItem(kRightBoxes[i])) box->EnableWindow(e.editable);
    if (CWnd* box = GetDlgItem(kRightBoxes[kUserRightBoxes - 1])) box->EnableWindow(e.right15Enable);
    for (size_t r = 0; r < kShownChannelRights; ++r)
        for (size_t c = 0; c < kShownChannels; ++c)
            if (CWnd* box = GetDlgItem(kChannelBoxes[r] + int(c))) box->EnableWindow(e.channels[r]);
    m_comboGroup.ShowWindow(e.adminGroupList ? SW_SHOW : SW_HIDE);
    m_comboGroupOther.ShowWindow(e.adminGroupList ? SW_HIDE : SW_SHOW);
}

void CDlgDvrsetupNewUserBase::OnUserSelChange() {
    const int sel = m_listUsers.GetCurSel();
    if (sel < 0 || sel >= m_nUsers) return;
    m_nSelected = sel;
    ShowUser();
    UpdateUserControls();
    // The second list has no entry for group 1. For such an account it keeps its old selection,
    // and StoreUser reads the first list instead.
    if (m_users[m_nSelected].group != 1) SelectItemData(m_comboGroupOther, m_users[m_nSelected].group);
}

void CDlgDvrsetupNewUserBase::OnRightClicked() { UpdateUserControls(); }

BOOL CDlgDvrsetupNewUserBase::ValidateUserInput() {
    CString password, confirm, mac;
    m_editPassword.GetWindowText(password);
    m_editConfirm.GetWindowText(confirm);
    // The full texts are compared, before StoreUser cuts the password to its field.
    if (password != confirm) {
        ShowError(lang::kPasswordsDoNotMatchDeviceUserPage);
        return FALSE;
    }
    m_editMac.GetWindowText(mac);
    // The address is parsed into a scratch buffer, so bad text is reported without touching the
    // account.
    uint8_t bytes[6];
    if (!ParseMacText(vistrel::WideToUtf8(std::wstring_view(mac.GetString())), bytes)) {
        ShowError(lang::kInvalidMACAddressFormatDeviceUserPage);
        return FALSE;
    }
    return TRUE;
}

void CDlgDvrsetupNewUserBase::StoreUser() {
    NewUserCfg& u = m_users[m_nSelected];
    CString text;
    m_editPassword.GetWindowText(text);
    // Pasted text is cut to the field on a character boundary.
    std::string password = vistrel::WideToUtf8(std::wstring_view(text.GetString()));
    // Eleven Chinese characters of three bytes each make 33 bytes, so the cut keeps ten of them,
    // 30 bytes, instead of splitting the last.
    password.resize(vistrel::FitUtf8(password, kPasswordBytes));
    // The whole field is cleared first, so a shorter password leaves no tail of the old one
    // behind.
    std::memset(u.password, 0, sizeof u.password);
    std::memcpy(u.password, password.data(), password.size());
    // Group 1 stays with the list that offers it; a group no list shows goes back as read.
    u.group = u.group == 1 ? ItemDataOr(m_comboGroup, u.group) : ItemDataOr(m_comboGroupOther, u.group);
    u.bindMac = IndexOr(m_comboBind, u.bindMac);
    m_editMac.GetWindowText(text);
    // The result isn't checked here because ValidateUserInput has already parsed the same text in
    // the step that calls this.
    ParseMacText(vistrel::WideToUtf8(std::wstring_view(text.GetString())), u.mac);
    RightBoxes rights{};
    // Hidden or disabled boxes are read too, so rights the operator can't click are still stored
    // from their ticks.
    for (size_t i = 0; i < kUserRightBoxes; ++i) rights[i] = Checked(kRightBoxes[i]);
    StoreRightBoxes(rights, &u);
    StoreChannelBoxes(u);
}

vistrel::newsetup::PageSteps CDlgDvrsetupNewUserBase::Steps() {
    return {[this] {
                if (!LoadUsers()) return false;
                // A new load starts at the first account, matching the row FillUserList selects.
                m_nSelected = 0;
                return true;
            },
            [this] { FillUserList(); },
            [this] {
                // With no account loaded there is nothing to store, and a failed check leaves the
                // account's record unwritten.
                if (m_nUsers == 0 || !ValidateUserInput()) return false;
                StoreUser();
                return true;
            },
            [this] { return UserTableChanged(m_users, m_shadow, kUsers, size_t(m_nSelected)); },
            [this] {
                // Only the selected account is sent, with its slot number as the index.
                if (!NewCfgSet(Device(), NewUserCfg::kCommand, m_nSelected, &m_users[m_nSelected],
                               sizeof m_users[m_nSelected]))
                    return int(kCfgFailure);
                // The copy is brought up to date only after a successful write, so after a failure
                // the account still differs from it and can be saved again.
                m_shadow[m_nSelected] = m_users[m_nSelected];
                return int(kCfgSuccess);
            },
            [this](int d, int r) { PostCfgResult(this, d, r); }};
}

BOOL CDlgDvrCfgPageUser::OnInitDialog() {
    // The base class shows the channel boxes and perhaps the block list, so the hiding has to come
    // after it.
    CDlgDvrsetupNewUserBase::OnInitDialog();
    for (int id : {1715, 1716, 1717, 1721, 1723, 1724, 1725, 1726, 1727, 1841, 1842, 1843, 1844, 1845, 1832, 1833,
                   IDC_NEW_USER_RIGHTS_GROUP, IDC_NEW_USER_BIND, IDC_NEW_USER_MAC, IDC_NEW_USER_CHANNEL_BLOCK})
        if (CWnd* w = GetDlgItem(id)) w->ShowWindow(SW_HIDE);
    // The hidden boxes still exist and keep their ticks, which OnGroupSelChange sets and StoreUser
    // reads.
    for (int right : kChannelBoxes)
        for (int c = 0; c < int(kShownChannels); ++c)
            if (CWnd* box = GetDlgItem(right + c)) box->ShowWindow(SW_HIDE);
    return TRUE;
}

void CDlgDvrCfgPageUser::OnGroupSelChange() {
    RightBoxes rights{};
    const int sel = m_comboGroupOther.GetCurSel();
    // With no selection, or a group for which GroupRightBoxes gives no rights, the ticks stay as
    // they are.
    if (sel < 0 || !GroupRightBoxes(uint32_t(m_comboGroupOther.GetItemData(sel)), &rights)) return;
    for (size_t i = 0; i < kUserRightBoxes; ++i)
        CheckDlgButton(kRightBoxes[i], rights[i] ? BST_CHECKED : BST_UNCHECKED);
    // Ticks set from code raise no click, so the enabled states are worked out again here.
    UpdateUserControls();
}
