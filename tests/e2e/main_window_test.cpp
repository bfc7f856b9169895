// Starts Vistrel.exe, waits for its main window, keeps a screenshot, closes it.
#include "winrig.h"

#include <gtest/gtest.h>

TEST(VistrelExe, OpensItsMainWindowAndExitsCleanly) {
    std::wstring exe = rig::ProgramDir() + L"Vistrel.exe";
    STARTUPINFOW si = {sizeof si};
    PROCESS_INFORMATION pi = {};
    std::wstring cmd = L"\"" + exe + L"\"";
    ASSERT_TRUE(CreateProcessW(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));

    HWND main = rig::WaitTop(L"VistrelMainFrame", nullptr, pi.dwProcessId, 20000);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(rig::Text(main), L"Vistrel");
    rig::PumpUntil([&] { return IsWindowVisible(main) != FALSE; });
    rig::PumpUntil([] { return false; }, 300);  // let it paint

    rig::Image shot = rig::Capture(main, true);
    ASSERT_GT(shot.width, 0);
    EXPECT_EQ(shot.At(2, 2), 0x20242Cu);  // the frame's background
    CreateDirectoryW((rig::ProgramDir() + L"screenshots").c_str(), nullptr);
    EXPECT_TRUE(rig::SavePng(shot, rig::ProgramDir() + L"screenshots\\vistrel_main.png"));

    PostMessageW(main, WM_CLOSE, 0, 0);
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}
