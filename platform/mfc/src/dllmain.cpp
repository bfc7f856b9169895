// Entry point of a DLL built on the layer: the linker takes it from the
// library only when the DLL has no DllMain of its own.
#include "afxapp.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved) {
    return AfxDllMain(hInstance, dwReason, lpReserved);
}
