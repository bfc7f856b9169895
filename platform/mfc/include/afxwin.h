// The layer's umbrella header: everything a windowed module of the program,
// the plug-ins or the device library uses.
#pragma once
#include "afxobj.h"
#include "afxstr.h"
#include "afxtempl.h"
#include "afxcoll.h"
#include "afxmt.h"
#include "afxtypes.h"
#include "afxmsg.h"
#include "afxgdi.h"
#include "afxwnd.h"
#include "afxctrls.h"
#include "afxapp.h"
#include "afxdlg.h"
