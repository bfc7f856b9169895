/* orxConfig.dll: the configuration plug-in for DevType 1 devices. The client's
 * remote-configuration dispatcher binds it at load time (import library
 * liborxConfig.dll.a) and calls it on its user-interface thread.
 *
 * orxConfig shows a modal configuration window for the connection (Dremlib
 * instance and login id), owned by the caller's active top-level window, which
 * is disabled while it runs, and returns when it closes: -1 when the device is
 * not online at the call or a window of the plug-in is still open (no window),
 * otherwise 0. userName is the account the
 * client logged in with; title (may be null) is the window's caption; language
 * 0 shows the built-in texts, 1 to 20 the file "DvrConfig<n>.txt" beside the
 * host program; flag is ignored. The plug-in keeps nothing after it returns. */
#ifndef ORXCONFIG_H
#define ORXCONFIG_H
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef ORXCONFIG_BUILD
#define ORXCONFIG_API __declspec(dllexport)
#else
#define ORXCONFIG_API __declspec(dllimport)
#endif

ORXCONFIG_API int __cdecl orxConfig(int instance, int loginId, const wchar_t* userName, const wchar_t* title,
                                    int language, int flag);

#ifdef __cplusplus
}
#endif
#endif
