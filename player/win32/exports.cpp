// The QDPlay* exports: each finds its instance in the handle table and calls one operation.
// No exception leaves an export (the caller is C): one that ends an operation (no memory,
// mostly a file's counts) is traced, and the export answers as for a handle that names no
// instance; the library-wide calls answer kFail, QDPlayCreatePlayInstance 0.
#include <exception>
#include <string>

#include "library.h"
#include "qdplay/qdplay.h"
#include "wave_api.h"

using namespace qdplay;

namespace {

// The operation on the instance of h; when it throws, on the default instance.
template <class F>
auto Guarded(const char* name, unsigned int h, F&& op) noexcept -> decltype(op(*FindInstance(0))) {
    // op may run twice, first on the named instance and, if that throws, on the default one, so a
    // lambda passed here must bear a second run after a partial first. The return type is op's
    // own, void included.
    try {
        return op(*FindInstance(h));
    } catch (const std::exception& e) {
        TraceException(name, e);
    }
    // Outside the try block: in a noexcept function an exception from this fallback ends the
    // process, as does one not derived from std::exception.
    return op(*FindInstance(0));
}

// A library-wide call; failed when it throws.
template <class R, class F>
R Caught(const char* name, R failed, F&& call) noexcept {
    // Unlike Guarded, a failed call is not repeated; the caller's chosen value is returned, and
    // its type R must match what the call returns.
    try {
        return call();
    } catch (const std::exception& e) {
        TraceException(name, e);
    }
    return failed;
}

}  // namespace

int QDCALL QDPlayInitPlayLib() {
    return Caught("QDPlayInitPlayLib", kFail, [] { return InitPlayLib(); });
}
int QDCALL QDPlayDeinitPlayLib() {
    return Caught("QDPlayDeinitPlayLib", kFail, [] { return DeinitPlayLib(); });
}
// Nothing is written to the buffer: a null one answers 1, any other kNotImpl.
int QDCALL QDPlayGetSDKVesion(unsigned char* buffer) { return buffer ? kNotImpl : 1; }
int QDCALL QDPlayGetLastError(unsigned int, unsigned char* buffer) { return buffer ? kNotImpl : 1; }

// Creation and entry in the handle table share one guard, so an exception in either gives 0, the
// handle that QDPlayDestroyPlayInstance ignores.
unsigned int QDCALL QDPlayCreatePlayInstance(int type) {
    return Caught("QDPlayCreatePlayInstance", 0u, [&] { return AddInstance(CreateInstance(type)); });
}

int QDCALL QDPlayDestroyPlayInstance(unsigned int h) {
    // Handle 0 stands for the default instance, which must not be removed; the call still answers
    // kOk.
    if (h) {
        // Unlinking comes first, while the handle still finds the instance. Its result is ignored,
        // and the handle is removed even when Unlink threw.
        Guarded("QDPlayDestroyPlayInstance", h, [&](CPlayInstance& p) { return p.Unlink(); });
        RemoveInstance(h);
    }
    return kOk;
}

// Only h is looked up here; member is passed on as a plain handle for the operation to resolve.
int QDCALL QDPlayAddSyncPlayInstance(unsigned int h, unsigned int member) {
    return Guarded("QDPlayAddSyncPlayInstance", h, [&](CPlayInstance& p) { return p.AddSyncPlayInstance(member); });
}
int QDCALL QDPlaySetPlayWnd(unsigned int h, HWND window, int index) {
    return Guarded("QDPlaySetPlayWnd", h, [&](CPlayInstance& p) { return p.SetPlayWnd(window, index); });
}
// Without a return value, the caller cannot tell a failed operation from a successful one; an
// exception shows only in the trace.
void QDCALL QDPlayInsertPlayWnd(unsigned int h, HWND window, int add, int index) {
    Guarded("QDPlayInsertPlayWnd", h, [&](CPlayInstance& p) { return p.InsertPlayWnd(window, add, index); });
}
int QDCALL QDPlayGetPlayWndCount(unsigned int h) {
    return Guarded("QDPlayGetPlayWndCount", h, [&](CPlayInstance& p) { return p.GetPlayWndCount(); });
}
HWND QDCALL QDPlayGetPlayWnd(unsigned int h) {
    return Guarded("QDPlayGetPlayWnd", h, [&](CPlayInstance& p) { return p.GetPlayWnd(); });
}
int QDCALL QDPlayGetPlayPicSize(unsigned int h, int* width, int* height) {
    return Guarded("QDPlayGetPlayPicSize", h, [&](CPlayInstance& p) { return p.GetPlayPicSize(width, height); });
}
int QDCALL QDPlayAdjustViewArea(unsigned int h, int left, int right, int top, int bottom) {
    return Guarded("QDPlayAdjustViewArea", h,
                   [&](CPlayInstance& p) { return p.AdjustViewArea(left, right, top, bottom); });
}
int QDCALL QDPlaySetRenderEffect(unsigned int h, int effect) {
    return Guarded("QDPlaySetRenderEffect", h, [&](CPlayInstance& p) { return p.SetRenderEffect(effect); });
}
void QDCALL QDPlayRenderActualProportion(unsigned int h, int keep) {
    Guarded("QDPlayRenderActualProportion", h, [&](CPlayInstance& p) { return p.RenderActualProportion(keep); });
}
int QDCALL QDPlaySetDisplayType(unsigned int h, int type, int index) {
    return Guarded("QDPlaySetDisplayType", h, [&](CPlayInstance& p) { return p.SetDisplayType(type, index); });
}
void QDCALL QDPlayRePaint(unsigned int h) {
    Guarded("QDPlayRePaint", h, [&](CPlayInstance& p) { return p.RePaint(); });
}
int QDCALL QDPlaySetOsdString(unsigned int h, int slot, __osd_info_t* osd) {
    return Guarded("QDPlaySetOsdString", h, [&](CPlayInstance& p) { return p.SetOsdString(slot, osd); });
}
int QDCALL QDPlayRemoveOsdstring(unsigned int h, int slot) {
    return Guarded("QDPlayRemoveOsdstring", h, [&](CPlayInstance& p) { return p.RemoveOsdstring(slot); });
}
int QDCALL QDPlayRegisterDrawFun(unsigned int h, QDDrawFun fn, void* user, int index) {
    return Guarded("QDPlayRegisterDrawFun", h, [&](CPlayInstance& p) { return p.RegisterDrawFun(fn, user, index); });
}
int QDCALL QDPlayCapturePicture(unsigned int h, const char* path) {
    // A null path answers 1 before any lookup, so neither the named nor the default instance is
    // touched.
    return path ? Guarded("QDPlayCapturePicture", h, [&](CPlayInstance& p) { return p.CapturePicture(path); }) : 1;
}
int QDCALL QDPlayCapturePictureBuf(unsigned int h, unsigned char* buffer) {
    // Only null is caught here. The buffer's size is not a parameter, so the caller has to provide
    // enough room for the picture.
    return buffer ? Guarded("QDPlayCapturePictureBuf", h, [&](CPlayInstance& p) { return p.CapturePictureBuf(buffer); })
                  : 1;
}
int QDCALL QDPlayRegisterBmpCapCallbackFun(unsigned int h, QDBmpCapFun fn, void* user) {
    return Guarded("QDPlayRegisterBmpCapCallbackFun", h,
                   [&](CPlayInstance& p) { return p.RegisterBmpCapCallbackFun(fn, user); });
}

int QDCALL QDPlayInputNetFrame(unsigned int h, unsigned char* frame, int length) {
    // Runs on the caller's thread. On a talk instance this reaches CDualTalk::InputNetFrame, which
    // answers kFail until a talk has started and its sound output is open.
    return Guarded("QDPlayInputNetFrame", h, [&](CPlayInstance& p) { return p.InputNetFrame(frame, length); });
}
int QDCALL QDPlaySetNetPlayBufNum(unsigned int h, int limit) {
    return Guarded("QDPlaySetNetPlayBufNum", h, [&](CPlayInstance& p) { return p.SetNetPlayBufNum(limit); });
}
int QDCALL QDPlayGetNetPlayBufNum(unsigned int h) {
    return Guarded("QDPlayGetNetPlayBufNum", h, [&](CPlayInstance& p) { return p.GetNetPlayBufNum(); });
}
int QDCALL QDPlayGetListFrameNum(unsigned int h) {
    return Guarded("QDPlayGetListFrameNum", h, [&](CPlayInstance& p) { return p.GetListFrameNum(); });
}
int QDCALL QDPlaySetCallbackMessage(unsigned int h, HWND window, unsigned int message, void* user) {
    // The user pointer is handed on unchanged and not read here.
    return Guarded("QDPlaySetCallbackMessage", h,
                   [&](CPlayInstance& p) { return p.SetCallbackMessage(window, message, user); });
}
int QDCALL QDPlaySetCushionRange(unsigned int h, int enable, int ms) {
    return Guarded("QDPlaySetCushionRange", h, [&](CPlayInstance& p) { return p.SetCushionRange(enable, ms); });
}
int QDCALL QDPlayRegisterDecCallback(unsigned int h, QDDecFun fn, unsigned int user) {
    // Here user is an unsigned int, not a pointer as in the draw and picture callbacks, so a
    // 64-bit address would not fit in it.
    return Guarded("QDPlayRegisterDecCallback", h, [&](CPlayInstance& p) { return p.RegisterDecCallback(fn, user); });
}
int QDCALL QDPlayStartPlay(unsigned int h) {
    return Guarded("QDPlayStartPlay", h, [&](CPlayInstance& p) { return p.StartPlay(); });
}
int QDCALL QDPlayStopPlay(unsigned int h) {
    return Guarded("QDPlayStopPlay", h, [&](CPlayInstance& p) { return p.StopPlay(); });
}
int QDCALL QDPlaySetPlayMode(unsigned int h, int mode) {
    return Guarded("QDPlaySetPlayMode", h, [&](CPlayInstance& p) { return p.SetPlayMode(mode); });
}
int QDCALL QDPlayGetPlayMode(unsigned int h) {
    return Guarded("QDPlayGetPlayMode", h, [&](CPlayInstance& p) { return p.GetPlayMode(); });
}
unsigned __int64 QDCALL QDPlayGetCurPlayedTime(unsigned int h) {
    // The 64-bit result has no separate error value at this level: after an exception the caller
    // gets the default instance's time.
    return Guarded("QDPlayGetCurPlayedTime", h, [&](CPlayInstance& p) { return p.GetCurPlayedTime(); });
}
int QDCALL QDPlayGetCurrentFrameNo(unsigned int h) {
    return Guarded("QDPlayGetCurrentFrameNo", h, [&](CPlayInstance& p) { return p.GetCurrentFrameNo(); });
}

void QDCALL QDPlaySetBackwardFlag(unsigned int h, int flag) {
    Guarded("QDPlaySetBackwardFlag", h, [&](CPlayInstance& p) { return p.SetBackwardFlag(flag); });
}
int QDCALL QDPlaySetCurPlayedTime(unsigned int h, unsigned __int64 time) {
    // The time is passed on without a range check; limits are left to the instance.
    return Guarded("QDPlaySetCurPlayedTime", h, [&](CPlayInstance& p) { return p.SetCurPlayedTime(time); });
}
void QDCALL QDPlaySetCurPlayFrameNo(unsigned int h, int frame) {
    Guarded("QDPlaySetCurPlayFrameNo", h, [&](CPlayInstance& p) { return p.SetCurPlayFrameNo(frame); });
}
int QDCALL QDPlayOpenPlayFile(unsigned int h, const char* path, short kind) {
    // The path is passed on even when null, unlike in the picture exports, so the operation itself
    // has to deal with it.
    return Guarded("QDPlayOpenPlayFile", h, [&](CPlayInstance& p) { return p.OpenPlayFile(path, kind); });
}
int QDCALL QDPlayClosePlayFile(unsigned int h) {
    return Guarded("QDPlayClosePlayFile", h, [&](CPlayInstance& p) { return p.ClosePlayFile(); });
}
int QDCALL QDPlayGetPlayFileTimeRange(unsigned int h, unsigned __int64& start, unsigned __int64& end) {
    // The locals start with the caller's values and are copied back whatever the result, so an
    // operation that writes nothing leaves both arguments as they were.
    uint64_t s = start, e = end;
    int r = Guarded("QDPlayGetPlayFileTimeRange", h, [&](CPlayInstance& p) { return p.GetPlayFileTimeRange(&s, &e); });
    start = s;
    end = e;
    return r;
}
int QDCALL QDPlayGetPlayFileIFrameCount(unsigned int h) {
    return Guarded("QDPlayGetPlayFileIFrameCount", h, [&](CPlayInstance& p) { return p.GetPlayFileIFrameCount(); });
}
unsigned __int64 QDCALL QDPlayGetPlayFileTimeLastIFrame(unsigned int h) {
    return Guarded("QDPlayGetPlayFileTimeLastIFrame", h,
                   [&](CPlayInstance& p) { return p.GetPlayFileTimeLastIFrame(); });
}
int QDCALL QDPlayStartlocalrecord(unsigned int h, const char* path, unsigned int kind, unsigned int index) {
    // The index goes with the path and kind to the instance, and QDPlayStoplocalrecord takes an
    // index as well, so a caller passes the same one to end what it started.
    return Guarded("QDPlayStartlocalrecord", h,
                   [&](CPlayInstance& p) { return p.Startlocalrecord(path, kind, index); });
}
int QDCALL QDPlaySwitchRecordFile(unsigned int h, const char* path, unsigned int kind, unsigned int index) {
    return Guarded("QDPlaySwitchRecordFile", h,
                   [&](CPlayInstance& p) { return p.SwitchRecordFile(path, kind, index); });
}
int QDCALL QDPlayStoplocalrecord(unsigned int h, unsigned int index) {
    return Guarded("QDPlayStoplocalrecord", h, [&](CPlayInstance& p) { return p.Stoplocalrecord(index); });
}
bool QDCALL QDPlayStartH264ToAvi(unsigned int h, const char* source, QDProgressFun fn, unsigned int user,
                                 const char* target) {
    // Handle 0 is answered with false here instead of going to the default instance. A nonzero
    // handle that names no instance still goes through Guarded.
    return h ? Guarded("QDPlayStartH264ToAvi", h,
                       [&](CPlayInstance& p) { return p.StartH264ToAvi(source, fn, user, target); })
             : false;
}
bool QDCALL QDPlayStopH264ToAvi(unsigned int h) {
    // Refuses handle 0 in the same way as the start, so the pair never acts on the default
    // instance through that handle.
    return h ? Guarded("QDPlayStopH264ToAvi", h, [&](CPlayInstance& p) { return p.StopH264ToAvi(); }) : false;
}

int QDCALL QDPlayOpenSound(unsigned int h) {
    // Handle 0 fails outright, whereas the volume and mute exports below pass it on to the default
    // instance.
    return h ? Guarded("QDPlayOpenSound", h, [&](CPlayInstance& p) { return p.OpenSound(); }) : kFail;
}
int QDCALL QDPlayCloseSound(unsigned int h) {
    return h ? Guarded("QDPlayCloseSound", h, [&](CPlayInstance& p) { return p.CloseSound(); }) : kFail;
}
int QDCALL QDPlaySetPlayVolume_s(unsigned int h, int volume) {
    // The _s exports act on one instance; those without the suffix further down take no handle and
    // change the system's mixer lines.
    return Guarded("QDPlaySetPlayVolume_s", h, [&](CPlayInstance& p) { return p.SetPlayVolume_s(volume); });
}
int QDCALL QDPlayGetPlayVolume_s(unsigned int h) {
    return Guarded("QDPlayGetPlayVolume_s", h, [&](CPlayInstance& p) { return p.GetPlayVolume_s(); });
}
int QDCALL QDPlaySetMute_s(unsigned int h, int mute) {
    return Guarded("QDPlaySetMute_s", h, [&](CPlayInstance& p) { return p.SetMute_s(mute); });
}
int QDCALL QDPlayGetMute_s(unsigned int h) {
    return Guarded("QDPlayGetMute_s", h, [&](CPlayInstance& p) { return p.GetMute_s(); });
}

// The system's speaker and microphone lines, through mixer device 0.
constexpr DWORD kSpeakers = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, kMicrophone = MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
// Each setter below shares its line and control constants with its getter; a change to one of the
// pair must be made to the other, or a value would be read from a different control than it was
// written to.
constexpr DWORD kVolume = MIXERCONTROL_CONTROLTYPE_VOLUME, kMute = MIXERCONTROL_CONTROLTYPE_MUTE;
// The last argument is true for volumes and false for mutes, in setter and getter alike. These
// calls need no instance, so they bypass the handle table and Guarded.
int QDCALL QDPlaySetPlayVolume(int volume) { return MixerSetValue(kSpeakers, kVolume, volume, true); }
int QDCALL QDPlayGetPlayVolume() { return MixerGetValue(kSpeakers, kVolume, true); }
int QDCALL QDPlaySetMute(int mute) { return MixerSetValue(kSpeakers, kMute, mute, false); }
int QDCALL QDPlayGetMute() { return MixerGetValue(kSpeakers, kMute, false); }
// Same control types as for the speakers, but on the microphone source line, so recording level
// and mute are changed apart from playback.
int QDCALL QDPlaySetMicPlayVolume(int volume) { return MixerSetValue(kMicrophone, kVolume, volume, true); }
int QDCALL QDPlayGetMicPlayVolume() { return MixerGetValue(kMicrophone, kVolume, true); }
int QDCALL QDPlaySetMicMute(int mute) { return MixerSetValue(kMicrophone, kMute, mute, false); }
int QDCALL QDPlayGetMicMute() { return MixerGetValue(kMicrophone, kMute, false); }

int QDCALL QDPlayStartDualTalk(unsigned int h, AudioTalkConfig_t* config) {
    // A talk instance accepts 16-bit samples at a nonzero rate and answers kInvalidArg otherwise,
    // also for a null config. While a talk runs, a second start answers kOk and keeps the first
    // settings.
    return Guarded("QDPlayStartDualTalk", h, [&](CPlayInstance& p) { return p.StartDualTalk(config); });
}
int QDCALL QDPlayStopDualTalk(unsigned int h) {
    // May be called from within the talk callback: the capture is then freed by its own thread
    // after the callback returns. Stopping a talk instance that has no talk running answers kOk.
    return Guarded("QDPlayStopDualTalk", h, [&](CPlayInstance& p) { return p.StopDualTalk(); });
}
int QDCALL QDPlayRegisterSetDualCallback(unsigned int h, QDDualFun fn, unsigned int user) {
    // Register after a successful start, and again after each restart: every start makes a new,
    // empty callback slot, and without a capture the answer is kFail. Called outside the callback,
    // it returns only after calls already begun have ended, so the old user value can then be
    // released.
    return Guarded("QDPlayRegisterSetDualCallback", h,
                   [&](CPlayInstance& p) { return p.RegisterSetDualCallback(fn, user); });
}

// Takes no handle: the mode is stored in the library's shared decoder state, not in one instance,
// and the value is kept as given.
void QDCALL QDUseWaterMarkDecorder(int on) { Lib().decoders.watermarkMode = on; }
int QDCALL QDShowWaterMark() { return ShowWatermark(Lib().decoders); }
