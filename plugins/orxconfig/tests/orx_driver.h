// Drives orxConfig.dll from a test: a DevType 1 device logged in through the
// Dremlib stand-in, the export called on a thread of its own, its windows
// found by class and control id, the stand-in's configuration calls read back
// from its call log. Used on the test's main thread.
#pragma once
#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "dremlib.h"
#include "winrig.h"

namespace orxtest {

std::string Control(const std::string& json);

// A configuration call of the log: DVR_GetDVRConfig or DVR_SetDVRConfig.
struct CfgCall {
    bool set = false;
    uint32_t command = 0;
    int32_t channel = 0;
    uint32_t size = 0;
    int32_t result = 0;
    std::vector<uint8_t> bytes;  // the buffer's bytes (reads: only when they succeeded)
};
std::vector<CfgCall> ConfigCalls();
// The reads (set false) or writes of one command.
std::vector<CfgCall> ConfigCalls(bool set, uint32_t command);
std::vector<std::string> LogLines();

// A world with one DevType 1 device "Yard" at 192.0.2.60:5000, made from the
// given device fields (JSON members without braces, may be empty), logged in.
class Device {
public:
    explicit Device(const std::string& fields);
    ~Device();
    LONG instance() const { return m_instance; }
    LONG loginId() const { return m_loginId; }

private:
    rig::MessageSink m_events;  // gets the login's events
    LONG m_instance = 0;
    LONG m_loginId = 0;
    DvrLoginBlock m_block{};
};

// orxConfig on a thread of its own.
class PlugIn {
public:
    // userName: the account the client logged in with. withCaller: the call's thread shows
    // an active top-level window first, as the client's window calling the export.
    PlugIn(LONG instance, LONG loginId, const wchar_t* title, int language, const wchar_t* userName = L"admin",
           bool withCaller = false);
    ~PlugIn();
    // The caller's window (null without one) and whether it was enabled when the call returned.
    HWND caller() const { return m_caller; }
    bool CallerEnabledAfter() const { return m_callerEnabledAfter; }
    // Runs fn on the call's thread, inside whatever message loop it is in; does not wait.
    void Post(std::function<void()> fn);
    bool Finished(DWORD timeoutMs = 5000);
    // Waits until the call's thread handled the messages posted to its windows so far (the
    // handlers they ran have ended or show a box of their own); true once ended too.
    bool Idle(DWORD timeoutMs = 5000);
    int result() const { return m_result; }
    // The main window (a window of the call's thread with tree 1000).
    HWND Main(DWORD timeoutMs = 5000);
    // The message box shown now (static 1617), null when none appears.
    HWND Box(DWORD timeoutMs = 5000);
    // The visible page of the main window: the child dialog holding control id.
    HWND Page(int controlId, DWORD timeoutMs = 5000);
    // A visible top-level dialog of the call's thread holding control id (picker, area editor).
    HWND Dialog(int controlId, DWORD timeoutMs = 5000);

private:
    HWND FindOwnWindow(int childId, bool visibleOnly);

    std::thread m_thread;
    std::atomic<DWORD> m_threadId{0};
    std::atomic<bool> m_done{false};
    std::atomic<HWND> m_marks{nullptr};  // a message-only window of the call's thread
    std::atomic<HWND> m_caller{nullptr};
    std::atomic<bool> m_callerEnabledAfter{false};
    std::atomic<LONG> m_postedMark{0}, m_handledMark{0};
    int m_result = -2;
    std::wstring m_title;
    std::wstring m_userName;
};

// The box's text, then OK (posted, so a handler that follows is not waited for).
std::wstring AnswerBox(HWND box, int button = IDOK);

// Tree items: the item of a path of texts ("a/b"), its text, its children.
HTREEITEM TreeItem(HWND tree, const std::wstring& path);
std::wstring ItemText(HWND tree, HTREEITEM item);
std::vector<std::wstring> ChildTexts(HWND tree, HTREEITEM parent);
// Selects an item by posting (a page that opens may show a box).
void SelectItem(HWND tree, HTREEITEM item);

// Combo box helpers.
std::vector<std::wstring> ComboItems(HWND combo);
std::wstring ComboText(HWND combo);  // the selected item's text, empty when none
// Posts a click of a page button (its handler may show boxes).
void PostClick(HWND page, int id);

// Saves a screenshot of a window into the test's folder.
void Screenshot(HWND wnd, const std::wstring& name);

}  // namespace orxtest
