// Device connections of the device tree: the tree's side of the logins, logouts
// and connection events that DeviceSessions runs, the channel rows a login brings
// (DeviceTreeModel::FitChannelRows) and the restore of saved windows.
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "client_db.h"
#include "client_messages.h"
#include "client_seams.h"
#include "device_connection_rules.h"
#include "device_tree_rules.h"
#include "event_log.h"
#include "lang_ids.h"
#include "language_table.h"
#include "live_players.h"
#include "model_list_ops.h"
#include "model_queries.h"
#include "pre_device.h"
#include "preview_pages.h"
#include "recordings.h"
#include "video_wall.h"
#include "vistrel_app.h"

using namespace vistrel::model;

void CDlgPreDevice::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent == kRightsTimer) {
        m_sessions.RefreshDueRights(::GetTickCount());
        return;
    }
    if (nIDEvent == m_treeHold.Timer()) {
        m_treeHold.Release(false);
        return;
    }
    CDialog::OnTimer(nIDEvent);
}

void CDlgPreDevice::HoldTreeDrawing() {
    std::vector<HWND> trees = {m_treeDevice.m_hWnd};
    if (CTreeCtrl* groups = PreviewTrees().groupTree) trees.push_back(groups->m_hWnd);
    for (INT_PTR i = 0; i < MirrorTrees().GetSize(); ++i)
        if (CTreeCtrl* tree = MirrorTrees()[i]) trees.push_back(tree->m_hWnd);
    m_treeHold.Hold(m_hWnd, trees);
}

void CDlgPreDevice::LoginLogoutBranch(HTREEITEM item, BOOL logout, BOOL force) {
    if (!item) return;
    if (RecordOf<_AREA_INFO__>(item, NODE_AREA)) {
        for (HTREEITEM c = m_treeDevice.GetChildItem(item); c;) {
            HTREEITEM next = m_treeDevice.GetNextSiblingItem(c);
            LoginLogoutBranch(c, logout, force);
            c = next;
        }
        return;
    }
    auto* server = RecordOf<_SERVER_INFO__>(item, NODE_SERVER);
    if (!server) return;
    if (logout)
        LogoutDevice(item);
    else if (!server->LoggingIn && (force || server->AutoLogin))
        LoginDevice(item);
}

void CDlgPreDevice::LoginDevice(HTREEITEM item) { m_sessions.Login(RecordOf<_SERVER_INFO__>(item, NODE_SERVER)); }

void CDlgPreDevice::LogoutDevice(HTREEITEM item) { m_sessions.Logout(RecordOf<_SERVER_INFO__>(item, NODE_SERVER)); }

LRESULT CDlgPreDevice::OnDeviceEvent(WPARAM wParam, LPARAM lParam) {
    // Events come in bursts (log in all, a network's return): the trees draw once per burst.
    HoldTreeDrawing();
    m_sessions.OnEvent(int(wParam), reinterpret_cast<const DvrLoginBlock*>(lParam));
    return 0;
}

LRESULT CDlgPreDevice::OnDeviceRights(WPARAM wParam, LPARAM) {
    m_sessions.RefreshRights(LONG(wParam));
    return 0;
}

// ---- what the sessions change in the tree and the views ----

namespace {

// The language text with its "%d" filled in order by the numbers.
CString FillNumbers(CString text, std::initializer_list<int> numbers) {
    int from = 0;
    for (int n : numbers) {
        const int at = text.Find(L"%d", from);
        if (at < 0) break;
        CString number;
        number.Format(L"%d", n);
        text = text.Left(at) + number + text.Mid(at + 2);
        from = at + number.GetLength();
    }
    return text;
}

void LogCountChange(_SERVER_INFO__* s, int before, int count) {
    const CString text = count < before ? FillNumbers(GetLangString(lang::kChannelCountFewer), {count, before, count})
                                        : FillNumbers(GetLangString(lang::kChannelCountMore), {count, before});
    AddEventLog(LOG_OPERATION, s, nullptr, text);
}

}  // namespace

class CDlgPreDevice::SessionView : public DeviceSessions::Owner {
public:
    explicit SessionView(CDlgPreDevice& tree) : t(tree) {}

    HWND EventWindow() override { return t.m_hWnd; }
    void ShowDevice(_SERVER_INFO__* server, int image) override { t.m_model.SetImage(server->TreeItem, image); }
    void ShowChannelsOffline(_SERVER_INFO__* server) override { t.m_model.ShowChannelsOffline(server->TreeItem); }
    void ExpandDevice(_SERVER_INFO__* server, bool expand) override {
        t.m_treeDevice.Expand(server->TreeItem, expand ? TVE_EXPAND : TVE_COLLAPSE);
    }
    std::vector<_CHANNEL_INFO__*> ChannelsOf(_SERVER_INFO__* server) override {
        std::vector<_CHANNEL_INFO__*> channels;
        for (HTREEITEM c : t.m_model.ChannelItems(server->TreeItem))
            channels.push_back(t.RecordOf<_CHANNEL_INFO__>(c, NODE_CHANNEL));
        return channels;
    }
    bool AskPassword(_SERVER_INFO__* server) override { return t.AskStoredPassword(server->TreeItem); }
    void CloseChannelViews(_SERVER_INFO__* server) override {
        CDlgPreVideoMng* wall = t.Wall();
        for (_CHANNEL_INFO__* ch : ChannelsOf(server)) {
            t.m_host.ChannelLoggedOut(ch);
            if (CDlgPreVideo* w = ch->LiveHandle != -1 && wall ? wall->Window(ch->WallIndex) : nullptr)
                w->CloseChannel(true);  // the logout ends its player
        }
        // A start still under way is no longer wanted: its answer, due after the logout, is stopped.
        if (wall) wall->ForgetStartsOfDevice(server);
    }
    void ConnectionEnded(_SERVER_INFO__* server) override {
        ChannelRecordings().ConnectionEnded(server->DevID);
        ChannelPlayers().ConnectionEnded(server);
        t.m_host.ConnectionEnded(server);
    }
    void TalkChanged(bool on) override {
        CDlgPreVideoMng* wall = t.Wall();
        if (wall && wall->m_dlgToolBar.m_hWnd) wall->m_dlgToolBar.PostMessage(WM_TALK_STATE, on ? 1 : 0, 0);
    }
    void ShowLoggedIn(_SERVER_INFO__* s) override {
        HTREEITEM item = s->TreeItem;
        t.m_model.SetImage(item, kImgDevLoggedIn);
        t.m_treeDevice.Expand(item, TVE_EXPAND);
        const int count = ReportedChannelCount(s);
        // A stored count that could not be read is read again; while it stays unknown, and
        // when no channels are reported (a device still starting), the stored rows stay.
        if (count > 0 && s->ChannelRows < 0) t.m_model.RecountChannelRows(item);
        if (count > 0 && s->ChannelRows >= 0 && count != s->ChannelRows) {
            const int before = s->ChannelRows;
            // Refused: everything stays as it was, and the next login tries again.
            if (t.m_model.FitChannelRows(item, count)) {
                s->ChannelRows = count;
                if (before > 0) LogCountChange(s, before, count);
            }
        }
        t.m_model.ShowChannelsLoggedIn(item);
        t.SwitchWaitingStreams(s);
        // The panels of a selected window of the device read it again, now that it answers.
        CDlgPreVideoMng* wall = t.Wall();
        CDlgPreVideo* selected = wall ? wall->SelectedWindow() : nullptr;
        if (selected && selected->Device() == s) wall->PostPanelRefresh();
    }
    void RestoreViews(_SERVER_INFO__* server) override { t.RestorePreview(server); }
    void ConnectionResumed(_SERVER_INFO__* server) override { t.m_host.ConnectionResumed(server); }
    void RefreshRightsSoon(_SERVER_INFO__* server) override { t.PostMessage(WM_DEVICE_RIGHTS, server->DevID, 0); }

private:
    CDlgPreDevice& t;
};

CDlgPreDevice::CDlgPreDevice(PreviewHost& host, CWnd* pParent)
    : CDialog(IDD_PRE_DEVICE, pParent),
      m_host(host),
      m_sessionView(std::make_unique<SessionView>(*this)),
      m_model(m_treeView),
      m_sessions(*m_sessionView) {}

CDlgPreDevice::~CDlgPreDevice() { FreeMenuData(); }

void CDlgPreDevice::RestorePreview(_SERVER_INFO__* server) {
    CDlgPreVideoMng* wall = Wall();
    if (!server || !wall) return;
    // The rights refresh of the login is still pending: the starts below are checked against them.
    if (vistrel::model::KindOf(server->DevType).accountRights && server->Rights && !server->Rights->Copy().Found())
        server->Rights->LoadRights(server);
    const std::map<long, DeviceTreeModel::SavedView> saved = DeviceTreeModel::SavedViews(int(server->DevID));
    for (HTREEITEM c = m_treeDevice.GetChildItem(server->TreeItem); c; c = m_treeDevice.GetNextSiblingItem(c)) {
        auto* ch = RecordOf<_CHANNEL_INFO__>(c, NODE_CHANNEL);
        const auto view = ch ? saved.find(long(ch->ChannelID)) : saved.end();
        if (view == saved.end()) continue;
        const int index = view->second.window;
        if (index < 0 || index >= CDlgPreVideoMng::kWindows) continue;
        // A window given another channel meanwhile keeps it; the row waits for the next restore.
        CDlgPreVideo* w = wall->Window(index);
        if (w->IsPlaying() || w->IsOpening() || wall->FindWindowOfChannel(ch) >= 0) continue;
        w->OpenChannel(server, ch, view->second.record);
    }
}

void CDlgPreDevice::OnLoginAll() {
    CWaitCursor wait;
    HoldTreeDrawing();
    LoginLogoutBranch(m_hCurItem, FALSE, TRUE);
}

void CDlgPreDevice::OnLogoutAll() {
    CWaitCursor wait;
    HoldTreeDrawing();
    LoginLogoutBranch(m_hCurItem, TRUE, TRUE);
}
void CDlgPreDevice::OnLogin() { LoginDevice(m_hCurItem); }
void CDlgPreDevice::OnLogout() { LogoutDevice(m_hCurItem); }
