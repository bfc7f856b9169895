// The device tree's remote configuration, two-way talk and stream switch (the
// handlers are CDlgPreDevice's). The configuration dispatcher maps the device
// kind's ConfigOpener to the setup frames and the two plug-ins through the
// replaceable entries below, so that tests see what each is handed.
// User-interface thread.
#pragma once
#include <afxwin.h>

#include "device_model.h"

// What a newer setup frame is given.
struct NewSetupArgs {
    _SERVER_INFO__* device;
    int listed;      // listed model with capability bit 0 clear
    int extraPages;  // the frame adds its further pages
    DWORD modelCode;
};

struct RemoteConfigEntries {
    // The classic frame (ConfigOpener::ClassicFrame); its result is not used.
    INT_PTR (*runClassic)(_SERVER_INFO__* device);
    // The newer frames (NewerFrame, V2 by the kind's version text): the modal result, ID_CFG_RELOGIN after an
    // upgrade.
    INT_PTR (*runNew)(const NewSetupArgs& args);
    INT_PTR (*runV2)(const NewSetupArgs& args);
    // The plug-ins' entries (OrxPlugin, ZrPlugin), bound at load time.
    int(__cdecl* orxConfig)(int instance, int loginId, const wchar_t* userName, const wchar_t* title, int language,
                            int flag);
    int(__cdecl* zrParamConfig)(int instance, int loginId, void* deviceInfo);
};
// The entries in use; every one starts as the real frame or plug-in.
RemoteConfigEntries& RemoteConfigEntryPoints();
