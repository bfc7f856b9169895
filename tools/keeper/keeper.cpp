// Holds one hidden window so that Wine's desktop stays up between test programs.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE inst, HINSTANCE, LPWSTR, int) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = inst;
    wc.lpszClassName = L"VistrelTestKeeper";
    RegisterClassW(&wc);
    CreateWindowW(wc.lpszClassName, L"keeper", WS_OVERLAPPED, 0, 0, 1, 1, nullptr, nullptr, inst, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
}
