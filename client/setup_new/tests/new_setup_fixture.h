// A DevType 2 device of the Dremlib stand-in, logged in with a rights copy as the
// device tree keeps it, and the newer setup frame run modally over it with a
// script of steps: what the frame's and the pages' tests start from.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "client_seams.h"
#include "device_model.h"
#include "new_setup_frame.h"
#include "testkit.h"
#include "users_base.h"
#include "vistrel_app.h"
#include "winrig.h"

namespace newsetuptest {

inline std::string Control(const std::string& cmd) {
    // One reply buffer per thread: a fresh megabyte for each call cost more than the call.
    thread_local std::vector<char> reply(1 << 20);
    reply[0] = 0;
    LONG ok = DremlibSimControl(cmd.c_str(), reply.data(), LONG(reply.size()));
    EXPECT_TRUE(ok) << cmd << ": " << reply.data();
    return reply.data();
}

// Call-log lines that contain every one of the texts, in order.
inline std::vector<std::string> LogLines(const std::string& text, const std::string& also = "") {
    std::string log = Control("{\"op\":\"log\"}");
    std::vector<std::string> out;
    for (size_t at = log.find('"'); at != std::string::npos; at = log.find('"', at + 1)) {
        size_t end = at + 1;
        while (end < log.size() && log[end] != '"') end += log[end] == '\\' ? 2 : 1;
        std::string line = log.substr(at + 1, end - at - 1);
        if (line.find(text) != std::string::npos && line.find(also) != std::string::npos) out.push_back(line);
        at = end;
    }
    return out;
}

// The data of the last network test the stand-in was asked for, as hex digits ("" when none);
// its log has the data's checksum only.
inline std::string LastNetTest() {
    const std::string reply = Control("{\"op\":\"net_tests\"}");
    const size_t at = reply.rfind("\"hex\":\"");
    return at == std::string::npos ? "" : reply.substr(at + 7, reply.find('"', at + 7) - at - 7);
}

inline std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string s;
    char b[3];
    for (uint8_t v : bytes) {
        std::snprintf(b, sizeof b, "%02x", v);
        s += b;
    }
    return s;
}

// The stored record, as the stand-in keeps it.
inline std::vector<uint8_t> Stored(int command, int channel = -1) {
    std::string reply = Control("{\"op\":\"cfg_read\",\"name\":\"Gate\",\"command\":" + std::to_string(command) +
                                ",\"channel\":" + std::to_string(channel) + "}");
    std::vector<uint8_t> out;
    size_t at = reply.find("\"hex\":\"");
    if (at == std::string::npos) return out;
    for (size_t i = at + 7; i + 1 < reply.size() && reply[i] != '"'; i += 2)
        out.push_back(uint8_t(std::stoi(reply.substr(i, 2), nullptr, 16)));
    return out;
}

// Rights bytes of a NewUserCfg from offset 288: rights 1, 8 and 9 as asked.
inline std::string RightsHex(bool r1, bool r8, bool r9) {
    std::vector<uint8_t> b(186, 0);
    b[1] = r1;
    b[184] = r8;
    b[185] = r9;
    return Hex(b);
}

inline std::vector<std::string> Sets(const char* command) {
    return LogLines("DVR_SetDVRConfig(", std::string(", ") + command + ", -1,");
}

// Whether a page's control has the visible style (its own, whatever its page's).
inline bool StyleShown(CWnd& page, int id) {
    return (::GetWindowLongW(::GetDlgItem(page.m_hWnd, id), GWL_STYLE) & WS_VISIBLE) != 0;
}
inline void SetText(HWND page, int id, const wchar_t* text) { ::SetWindowTextW(::GetDlgItem(page, id), text); }

// A user's pick in a list: the entry selected, CBN_SELCHANGE to the list's page.
inline void Pick(CComboBox& combo, int index) {
    combo.SetCurSel(index);
    combo.GetParent()->SendMessage(WM_COMMAND, MAKEWPARAM(combo.GetDlgCtrlID(), CBN_SELCHANGE), LPARAM(combo.m_hWnd));
}
inline void Pick(CWnd& page, int id, int index) {
    ::SendDlgItemMessageW(page.m_hWnd, id, CB_SETCURSEL, WPARAM(index), 0);
    page.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(::GetDlgItem(page.m_hWnd, id)));
}
// A click of the page's button, as its notification.
inline void Click(CWnd& page, int id) {
    page.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(::GetDlgItem(page.m_hWnd, id)));
}
inline bool Enabled(CWnd& page, int id) { return ::IsWindowEnabled(::GetDlgItem(page.m_hWnd, id)) != FALSE; }

// n bytes from at, and a text's bytes, as hex.
inline std::string Bytes(const std::vector<uint8_t>& b, size_t at, size_t n) {
    return Hex(std::vector<uint8_t>(b.begin() + long(at), b.begin() + long(at + n)));
}
inline std::string TextHex(const std::string& s) { return Hex(std::vector<uint8_t>(s.begin(), s.end())); }

// Times WM_CFG_PREVIEW_STOP reached a page window subclassed with SpyPageProc
// (its own procedure kept in g_pageProc).
inline int g_previewStops = 0;
inline WNDPROC g_pageProc = nullptr;
inline LRESULT CALLBACK SpyPageProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_CFG_PREVIEW_STOP) ++g_previewStops;
    return ::CallWindowProcW(g_pageProc, w, m, wp, lp);
}

// Device entry fields: config patches of the records these pages edit.
inline std::string Patch(int command, int offset, const char* hex) {
    return "{\"command\":" + std::to_string(command) + ",\"channel\":-1,\"offset\":" + std::to_string(offset) +
           ",\"hex\":\"" + hex + "\"}";
}

// How often a script looks at its waiting step: the shortest timer Wine gives.
constexpr UINT kStepPeriod = 10;

struct Device {
    std::string rights = RightsHex(true, false, false);
    int modelCode = 5000;
    int deviceMode = 0;
    int channels = 4;
    std::string extra;        // further fields of the device's world entry, each led by a comma
    std::string world;        // further fields of the world, each followed by a comma
    std::string user = "op";  // the connection's user: "op" (password "pw") or "admin" ("x")
};

class NewSetupTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // the language file is read through MSXML
        theApp.LoadLanguageFile(GetAppDirectory() + L"Language\\English.xml");
        static bool init = DVR_Init("", "", "", "") != 0;
        ASSERT_TRUE(init);
    }

    void SetUp() override {
        boxes_.clear();
        ClientDialogs().showMessageBox = RecordBox;
    }

    // Logs in to the device and gives the record its rights copy; the
    // configuration bracket opens as the dispatcher opens it.
    void Login(const Device& d = Device()) {
        char world[16384];
        std::snprintf(
            world, sizeof world,
            R"({"op":"world","world":{%s"devices":[{"name":"Gate","type":2,"address":"192.0.2.60","port":6000,)"
            R"("users":[{"name":"admin","password":"x"},{"name":"op","password":"pw","rights":"%s"}],)"
            R"("channels":%d,"alarm_in":2,"alarm_out":1,"device_mode":%d,"model_code":%d%s}]}})",
            d.world.c_str(), d.rights.c_str(), d.channels, d.deviceMode, d.modelCode, d.extra.c_str());
        Control(world);
        server_ = NewServerInfo();
        server_->DevType = 2;
        wcscpy(server_->ServerName, L"Gate");
        for (size_t i = 0; i <= d.user.size(); ++i) server_->LoginName[i] = wchar_t(i < d.user.size() ? d.user[i] : 0);
        DvrLoginBlock& b = server_->LoginBlock;
        std::strcpy(b.address, "192.0.2.60");
        b.port = 6000;
        std::strcpy(b.userName, d.user.c_str());
        std::strcpy(b.password, d.user == "admin" ? "x" : "pw");
        b.notifyWnd = sink_.hwnd();
        b.flag = 1;
        b.deviceInfo = &server_->NewDevInfo;
        server_->Instance = DVR_GetInstance(2);
        sink_.Clear();  // a logout's answer of an earlier login may still arrive
        // The block of an answer is read while its message is handled.
        LONG loginId = 0;
        WPARAM code = 0;
        sink_.onMessage = [&](const rig::MessageSink::Message& m) {
            if (m.msg != WM_DEVICE_EVENT || (m.wParam != DVR_EVENT_LOGIN_OK && m.wParam != DVR_EVENT_LOGIN_FAILED))
                return;
            code = m.wParam;
            loginId = reinterpret_cast<const DvrLoginBlock*>(m.lParam)->loginId;
        };
        ASSERT_EQ(DVR_Login(server_->Instance, &b), 1);
        const bool answered = rig::PumpUntil([&] { return code != 0; });
        sink_.onMessage = nullptr;
        ASSERT_TRUE(answered);
        ASSERT_EQ(code, WPARAM(DVR_EVENT_LOGIN_OK));
        server_->LoginID = loginId;
        server_->LoggedIn = 1;
        server_->DevInfo.channelCount = server_->NewDevInfo.channelCount;
        server_->CapFlags = server_->NewDevInfo.capFlags;  // as the device tree copies it at login
        server_->Rights = new CUsersBase;
        ASSERT_TRUE(server_->Rights->LoadRights(server_));
        ASSERT_EQ(DVR_EnterDVRConfig(server_->Instance, server_->LoginID), 0);
        Control("{\"op\":\"clear_log\"}");
    }

    void TearDown() override {
        if (server_) {
            DVR_ExitDVRConfig(server_->Instance, server_->LoginID);
            DVR_Logout(server_->Instance, &server_->LoginBlock);
            Control("{\"op\":\"flush\"}");
            rig::Pump();
            FreeServerInfo(server_);
        }
        Control("{\"op\":\"cfg_clear_faults\"}");
        theApp.m_bTestNetSpeed = 0;
        CDlgDvrsetupNewBandwidthSpeed::s_pfnSleep = ::Sleep;
        EXPECT_TRUE(LogLines("warning:").empty()) << LogLines("warning:")[0];
    }

    // Either frame as the dispatcher opens it, run modally while the script acts;
    // the frame is closed after the script's last step unless that step ends it.
    template <class Frame>
    INT_PTR Run(Frame& f, mfctest::Script& s, int listed = 0, int sensors = 0, bool endsItself = false) {
        f.m_pDevice = server_;
        f.m_bListedModel = listed;
        f.m_bSensorAlarms = sensors;
        DWORD code = 0, got = 0;  // as the dispatcher reads it
        EXPECT_TRUE(DVR_GetDVRConfig(server_->Instance, server_->LoginID, 0xF01, -1, &code, 4, &got));
        f.m_nModelCode = code;
        Control("{\"op\":\"clear_log\"}");
        if (!endsItself) s.Then([&] { return true; }, [&] { f.PostMessage(WM_CLOSE); });
        INT_PTR result = -7;
        s.Run([&] { result = f.DoModal(); }, 15000, kStepPeriod);
        EXPECT_TRUE(s.Finished() && !s.TimedOut());
        return result;
    }

    static std::wstring Status(CDlgDvrsetupNewBase& f) { return rig::Text(f.m_hWnd, IDC_NEW_STATUS); }
    // The shown page reported a result that enables the buttons.
    static bool Ready(CDlgDvrsetupNewBase& f) {
        return f.GetSafeHwnd() && f.m_btnSet.IsWindowEnabled() && f.m_btnSet.IsWindowVisible();
    }
    // Tree items below an item (none: the branches), as their texts.
    static std::vector<std::wstring> Items(CDlgDvrsetupNewBase& f, HTREEITEM parent = nullptr) {
        std::vector<std::wstring> out;
        HTREEITEM i = parent ? f.m_treePages.GetChildItem(parent) : f.m_treePages.GetRootItem();
        for (; i; i = f.m_treePages.GetNextSiblingItem(i)) out.push_back(f.m_treePages.GetItemText(i).GetString());
        return out;
    }
    static HTREEITEM Branch(CDlgDvrsetupNewBase& f, int text) {
        for (HTREEITEM i = f.m_treePages.GetRootItem(); i; i = f.m_treePages.GetNextSiblingItem(i))
            if (f.m_treePages.GetItemText(i) == GetLangString(text)) return i;
        return nullptr;
    }
    static HTREEITEM Child(CDlgDvrsetupNewBase& f, HTREEITEM branch, const CString& text) {
        for (HTREEITEM i = f.m_treePages.GetChildItem(branch); i; i = f.m_treePages.GetNextSiblingItem(i))
            if (f.m_treePages.GetItemText(i) == text) return i;
        return nullptr;
    }
    // Clicks a frame button and lets the frame handle it at once, so that its
    // buttons are disabled until the page's report.
    static void Press(CDlgDvrsetupNewBase& f, int id) {
        f.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(::GetDlgItem(f.m_hWnd, id)));
    }
    // Chooses an item as the user's click does.
    static void Choose(CDlgDvrsetupNewBase& f, HTREEITEM item) { f.m_treePages.SelectItem(item); }

    static void Shot(HWND wnd, const wchar_t* name) {
        // Painted now, without pumping: a pump would run the script's next steps inside this one.
        ::RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        rig::Image img = rig::Capture(wnd, true);
        rig::SavePng(img, rig::ProgramDir() + name);
    }

    static int RecordBox(const CString& text, const CString&, UINT style) {
        boxes_.push_back({text.GetString(), style});
        return IDOK;
    }
    struct Box {
        std::wstring text;
        UINT style;
    };
    static inline std::vector<Box> boxes_;

    _SERVER_INFO__* server_ = nullptr;
    rig::MessageSink sink_;
};

}  // namespace newsetuptest
