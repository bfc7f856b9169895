// The layer's umbrella header: everything a windowed module of the program,
// the plug-ins or the device library uses.
//
// Conventions of this layer:
// - Map entries name handlers as &CClass::Handler (ON_COMMAND(ID_X, &CMyDlg::OnX));
//   the ON_WM_* entries take no arguments and bind the usual On... names.
// - A program's wWinMain returns AfxWinMain(...); a DLL gets a DllMain from the
//   layer that runs its CWinApp, and each export starts with
//   AFX_MANAGE_STATE(AfxGetStaticModuleState()).
// - CString::Format takes CString arguments directly for %s.
// - Permanent CWnd objects are found from any thread (one map per module);
//   temporary ones (FromHandle on a foreign window) live until the thread's idle time.
// - AfxSetMessageBoxHandler answers AfxMessageBox and CWnd::MessageBox in tests.
#pragma once
#include "afxobj.h"
#include "afxstr.h"
#include "afxtempl.h"
#include "afxcoll.h"
#include "afxmt.h"
#include "afxtime.h"
#include "afxfile.h"
#include "afxtypes.h"
#include "afxmsg.h"
#include "afxgdi.h"
#include "afxwnd.h"
#include "afxmenu.h"
#include "afxctrls.h"
#include "afxapp.h"
#include "afxdlg.h"
#include "afxcmn.h"
#include "afxframe.h"
#include "afxdlgs.h"
