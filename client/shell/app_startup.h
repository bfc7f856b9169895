// The program's start-up, which Vistrel.exe hands to the application object
// (ClientStartUp()): settings, database, login or registration, the main frame and
// its splash. User-interface thread.
#pragma once
#include <afxwin.h>

#include "vistrel_app.h"

// Start-up in its fixed order: TRUE with the main frame shown, FALSE ends the client.
BOOL StartClient(CVistrelApp& app);
// The splash's share of the message loop: TRUE when it took the message.
BOOL FilterClientMessage(MSG* msg);
