// Shared between the DLL's export files: the library-wide last error and the handle checks.
#pragma once
#include <memory>

#include "sorvik.h"
#include "sorvik/login_session.h"

namespace sorvik_dll {

void SetLastErrorCode(int code);

// An export's hold on a live handle and its device object for the length of one call.
struct Held {
    std::shared_ptr<sorvik::DeviceHandle> core;
    std::shared_ptr<sorvik::Dvs> device;  // null while the handle has no device object
};

// False for a null handle and for one that is not (or no longer) live; sets no error.
bool Find(DVS_HANDLE h, Held* out);
// The usual check: null or freed handle, or no device object: last error 3, false.
bool HoldDevice(DVS_HANDLE h, Held* out);

// Copies the handle's stream slots and count into the caller's DvsDeviceHandle.
void MirrorStreams(DVS_HANDLE h, const sorvik::DeviceHandle& core);
// The login thread's news for a stream after a reconnection (ignored for unknown streams).
void SetStreamLink(void* stream, uint32_t idCode, uint32_t linkWord);
// The same for the live audio streams opened on the handle.
void SetAudioLinks(const sorvik::DeviceHandle* handle, uint32_t idCode, uint32_t linkWord);

// Unregisters the remote plays opened on the handle (at its logout).
void ForgetRemotePlays(DVS_HANDLE h);

// Picture calls on a play handle: false when p is none (then it may be a live stream).
bool PlayGetPictureSize(void* p, DWORD channel, DWORD* width, DWORD* height, BOOL* result);
bool PlaySetDisplayRegion(void* p, DWORD channel, DWORD a, DWORD_PTR region, DWORD c, DWORD enable, BOOL* result);
bool PlaySetImageInfo(void* p, DWORD channel, void* settings, BOOL* result);

}  // namespace sorvik_dll
