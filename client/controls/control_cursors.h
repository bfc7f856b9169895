// The grab (199) and pointing-hand (200) cursors of the client's own
// controls, with the system's hand and arrow standing in when the resources
// are missing, so the pointer never disappears.
#pragma once
#include <windows.h>

HCURSOR GetGrabCursor();
HCURSOR GetPointCursor();
