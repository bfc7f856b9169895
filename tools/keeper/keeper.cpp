// Holds one hidden window so that Wine's desktop stays up between test programs.
//   vistrel_keeper TOKEN            keep the session open until killed
//   vistrel_keeper --probe TOKEN    exit 0 when a keeper with that token is up
#include <windows.h>

#include <string>

int WINAPI wWinMain(HINSTANCE inst, HINSTANCE, LPWSTR cmd, int) {
    std::wstring args = cmd ? cmd : L"";
    const std::wstring probe = L"--probe ";
    if (args.compare(0, probe.size(), probe) == 0)
        return FindWindowW(L"VistrelTestKeeper", args.substr(probe.size()).c_str()) ? 0 : 1;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = inst;
    wc.lpszClassName = L"VistrelTestKeeper";
    RegisterClassW(&wc);
    CreateWindowW(wc.lpszClassName, args.c_str(), WS_OVERLAPPED, 0, 0, 1, 1, nullptr, nullptr, inst, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
}
