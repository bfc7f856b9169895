/*
 * Builds the modal setup frame from a dialog template held in memory, so the dialog needs no
 * resource of its own.
 */
#include "new_v2_frame.h"

#include <cstddef>

namespace {

// A captioned modal frame without controls, 240 x 120 dialog units.
struct alignas(4) EmptyFrameTemplate {
    DLGTEMPLATE head;
    WORD menu, windowClass;
    wchar_t title[20];
};
static_assert(offsetof(EmptyFrameTemplate, menu) == 18, "the menu word follows the 18-byte header");
const EmptyFrameTemplate kFrame = {
    {WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 0, 0, 240, 120}, 0, 0, L"Device setup"};

}  // namespace

// MFC keeps the template's address until the dialog runs, so kFrame has to be static.
CDlgDvrCfgNewV2::CDlgDvrCfgNewV2() { InitModalIndirect(&kFrame.head); }
