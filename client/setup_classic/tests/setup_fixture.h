// What the setup dialogs' Windows tests start from: the language file, the
// Dremlib stand-in with a world of devices, a device record logged in to it as
// the device tree would hold it (DevType, Instance, LoginID, DevInfo), message
// boxes answered by a script, the stand-in's call log and stored records, and
// a helper that runs a setup frame modally while a script acts on it.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client_seams.h"
#include "device_model.h"
#include "dremlib.h"
#include "testkit.h"
#include "vistrel_app.h"
#include "winrig.h"

namespace setuptest {

struct Box {
    std::wstring text;
    UINT style;
};
inline std::vector<Box> g_boxes;
inline std::deque<int> g_answers;

inline int RecordBox(const CString& text, const CString&, UINT style) {
    g_boxes.push_back({text.GetString(), style});
    if (g_answers.empty()) return IDOK;
    const int answer = g_answers.front();
    g_answers.pop_front();
    return answer;
}

inline std::string Control(const std::string& cmd, bool expectOk = true) {
    // One reply buffer per thread: a fresh megabyte for each call cost more than the call.
    thread_local std::vector<char> reply(1 << 20);
    reply[0] = 0;
    const LONG ok = DremlibSimControl(cmd.c_str(), reply.data(), LONG(reply.size()));
    if (expectOk) {
        EXPECT_TRUE(ok) << cmd << ": " << reply.data();
    }
    return reply.data();
}

// Call-log lines that contain the text, in order.
inline std::vector<std::string> LogLines(const std::string& text) {
    const std::string log = Control("{\"op\":\"log\"}");
    std::vector<std::string> out;
    for (size_t at = log.find('"'); at != std::string::npos; at = log.find('"', at + 1)) {
        size_t end = at + 1;
        while (end < log.size() && log[end] != '"') end += log[end] == '\\' ? 2 : 1;
        std::string line = log.substr(at + 1, end - at - 1);
        if (line.find(text) != std::string::npos) out.push_back(line);
        at = end;
    }
    return out;
}
// How many configuration writes the call log holds.
inline size_t Writes() { return LogLines("DVR_SetDVRConfig(").size(); }

inline std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}
inline std::string ToHex(const void* data, size_t size) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = static_cast<const uint8_t*>(data)[i];
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// The stand-in's stored record of a device (by its world name).
inline std::vector<uint8_t> Stored(const std::string& device, int command, int channel) {
    const std::string reply =
        Control("{\"op\":\"cfg_read\",\"name\":\"" + device + "\",\"command\":" + std::to_string(command) +
                ",\"channel\":" + std::to_string(channel) + "}");
    const size_t at = reply.find("\"hex\":\"");
    if (at == std::string::npos) return {};
    return FromHex(reply.substr(at + 7, reply.find('"', at + 7) - at - 7));
}
template <class R>
R StoredRecord(const std::string& device, int channel) {
    R r{};
    const std::vector<uint8_t> bytes = Stored(device, R::kGetCommand, channel);
    EXPECT_EQ(bytes.size(), sizeof r);
    if (bytes.size() == sizeof r) std::memcpy(&r, bytes.data(), sizeof r);
    return r;
}
template <class R>
void StoreRecord(const std::string& device, int channel, const R& r) {
    Control("{\"op\":\"cfg_write\",\"name\":\"" + device + "\",\"command\":" + std::to_string(R::kGetCommand) +
            ",\"channel\":" + std::to_string(channel) + ",\"hex\":\"" + ToHex(&r, sizeof r) + "\"}");
}
// The next n calls of a kind ("get", "set", "ptz_protocol") fail; command and channel narrow it.
inline void FailNext(const char* call, int command = -1, int channel = -999, int times = 1) {
    std::string cmd =
        std::string("{\"op\":\"cfg_fault\",\"call\":\"") + call + "\",\"result\":0,\"times\":" + std::to_string(times);
    if (command >= 0) cmd += ",\"command\":" + std::to_string(command);
    if (channel != -999) cmd += ",\"channel\":" + std::to_string(channel);
    Control(cmd + "}");
}

// Devices of the world: C0 (DevType 0, four channels) and C36 (DevType 0, 36 channels, a
// protocol list that claims 300 entries).
inline const char* kSetupWorld = R"({"op":"world","world":{"devices":[
 {"name":"C0","type":0,"address":"192.0.2.60","port":8000,"users":[{"name":"op","password":"pw"}],"channels":4},
 {"name":"C36","type":0,"address":"192.0.2.61","port":8000,"users":[{"name":"op","password":"pw"}],"channels":36,
  "ptz_protocols":300}
]}})";

// A device record logged in to the stand-in, as the device tree holds it.
class LoggedInDevice {
public:
    LoggedInDevice(int devType, const char* address, int port, const char* user, const char* password) {
        std::memset(&server, 0, sizeof server);
        server.NodeKind = 1;
        server.DevType = BYTE(devType);
        server.Instance = DVR_GetInstance(devType);
        DvrLoginBlock& b = server.LoginBlock;
        std::strncpy(b.address, address, sizeof b.address - 1);
        b.port = port;
        std::strncpy(b.userName, user, sizeof b.userName - 1);
        std::strncpy(b.password, password, sizeof b.password - 1);
        b.notifyWnd = sink_.hwnd();
        b.flag = devType == 1 || devType == 2;
        b.deviceInfo = devType == 2 ? static_cast<void*>(&server.NewDevInfo) : static_cast<void*>(&server.DevInfo);
        // The block of an answer is read while its message is handled.
        sink_.onMessage = [this](const rig::MessageSink::Message& m) {
            if (m.msg == WM_DEVICE_EVENT && m.wParam == DVR_EVENT_LOGIN_OK) {
                server.LoginID = reinterpret_cast<const DvrLoginBlock*>(m.lParam)->loginId;
                server.LoggedIn = 1;
            }
        };
        DVR_Login(server.Instance, &b);
        EXPECT_TRUE(sink_.WaitFor(WM_DEVICE_EVENT));
        sink_.onMessage = nullptr;
        EXPECT_TRUE(server.LoggedIn) << address;
    }
    ~LoggedInDevice() {
        if (server.LoggedIn) DVR_Logout(server.Instance, &server.LoginBlock);
        sink_.WaitFor(WM_DEVICE_EVENT, 2, 2000);
    }
    _SERVER_INFO__ server;

private:
    rig::MessageSink sink_;
};

class SetupFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // the language file is read through MSXML
        static bool language =
            (theApp.LoadLanguageFile(CString(rig::ProgramDir().c_str()) + L"Language\\English.xml"), true);
        (void)language;
        static bool init = DVR_Init("", "", "", "") != 0;
        ASSERT_TRUE(init);
        Control(kSetupWorld);
        Control("{\"op\":\"cfg_clear_faults\"}");
        ClientDialogs().showMessageBox = RecordBox;
        g_boxes.clear();
        g_answers.clear();
        device_ = std::make_unique<LoggedInDevice>(0, "192.0.2.60", 8000, "op", "pw");
        Control("{\"op\":\"clear_log\"}");
    }
    void TearDown() override {
        device_.reset();
        const auto warnings = LogLines("warning:");
        EXPECT_TRUE(warnings.empty()) << warnings[0];
        ::CoUninitialize();
    }
    _SERVER_INFO__* Device() { return &device_->server; }

    std::unique_ptr<LoggedInDevice> device_;
};

}  // namespace setuptest
