// The exports the stand-in does not simulate yet: each logs its call and fails
// with DVR_ERR_NOT_SUPPORTED. Calls leave this file as they become simulated.
#define DREMLIB_BUILD
#include "shell.h"

using namespace dremshell;


BOOL WINAPI DVR_H264ToAvi(LONG mode, LONG* conv, const char* src, DVR_AviConvertCallback cb, void* user,
                          const char* target) {
    return NotSimulated("DVR_H264ToAvi", BOOL(FALSE), mode, conv, src, cb, user, target);
}
BOOL WINAPI DVR_StopH264ToAvi(LONG mode, LONG conv) {
    return NotSimulated("DVR_StopH264ToAvi", BOOL(FALSE), mode, conv);
}
