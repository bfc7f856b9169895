// Shared between the DLL's export files: the library-wide last error and the handle check.
#pragma once
#include "sorvik.h"

namespace sorvik_dll {

void SetLastErrorCode(int code);
// 0: null or not a live handle (last error 3); 1: no device object (last error 3 when
// setForNoDevice); 2: a device object is there.
int DeviceCheck(DVS_HANDLE h, bool setForNoDevice);

}  // namespace sorvik_dll
