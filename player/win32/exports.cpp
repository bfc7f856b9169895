// The QDPlay* exports: each finds its instance in the handle table and calls one operation.
#include "library.h"
#include "qdplay/qdplay.h"
#include "wave_api.h"

using namespace qdplay;

namespace {
std::shared_ptr<CPlayInstance> I(unsigned int h) { return FindInstance(h); }
}  // namespace

int QDCALL QDPlayInitPlayLib() { return InitPlayLib(); }
int QDCALL QDPlayDeinitPlayLib() { return DeinitPlayLib(); }
int QDCALL QDPlayGetSDKVesion(unsigned char* buffer) { return buffer ? kNotImpl : 1; }
int QDCALL QDPlayGetLastError(unsigned int, unsigned char* buffer) { return buffer ? kNotImpl : 1; }

unsigned int QDCALL QDPlayCreatePlayInstance(int type) { return AddInstance(CreateInstance(type)); }

int QDCALL QDPlayDestroyPlayInstance(unsigned int h) {
    if (h) {
        I(h)->Unlink();
        RemoveInstance(h);
    }
    return kOk;
}

int QDCALL QDPlayAddSyncPlayInstance(unsigned int h, unsigned int member) { return I(h)->AddSyncPlayInstance(member); }
int QDCALL QDPlaySetPlayWnd(unsigned int h, HWND window, int index) { return I(h)->SetPlayWnd(window, index); }
void QDCALL QDPlayInsertPlayWnd(unsigned int h, HWND window, int add, int index) {
    I(h)->InsertPlayWnd(window, add, index);
}
int QDCALL QDPlayGetPlayWndCount(unsigned int h) { return I(h)->GetPlayWndCount(); }
HWND QDCALL QDPlayGetPlayWnd(unsigned int h) { return I(h)->GetPlayWnd(); }
int QDCALL QDPlayGetPlayPicSize(unsigned int h, int* width, int* height) { return I(h)->GetPlayPicSize(width, height); }
int QDCALL QDPlayAdjustViewArea(unsigned int h, int left, int right, int top, int bottom) {
    return I(h)->AdjustViewArea(left, right, top, bottom);
}
int QDCALL QDPlaySetRenderEffect(unsigned int h, int effect) { return I(h)->SetRenderEffect(effect); }
void QDCALL QDPlayRenderActualProportion(unsigned int h, int keep) { I(h)->RenderActualProportion(keep); }
int QDCALL QDPlaySetDisplayType(unsigned int h, int type, int index) { return I(h)->SetDisplayType(type, index); }
void QDCALL QDPlayRePaint(unsigned int h) { I(h)->RePaint(); }
int QDCALL QDPlaySetOsdString(unsigned int h, int slot, __osd_info_t* osd) { return I(h)->SetOsdString(slot, osd); }
int QDCALL QDPlayRemoveOsdstring(unsigned int h, int slot) { return I(h)->RemoveOsdstring(slot); }
int QDCALL QDPlayRegisterDrawFun(unsigned int h, QDDrawFun fn, void* user, int index) {
    return I(h)->RegisterDrawFun(fn, user, index);
}
int QDCALL QDPlayCapturePicture(unsigned int h, const char* path) { return path ? I(h)->CapturePicture(path) : 1; }
int QDCALL QDPlayCapturePictureBuf(unsigned int h, unsigned char* buffer) {
    return buffer ? I(h)->CapturePictureBuf(buffer) : 1;
}
int QDCALL QDPlayRegisterBmpCapCallbackFun(unsigned int h, QDBmpCapFun fn, void* user) {
    return I(h)->RegisterBmpCapCallbackFun(fn, user);
}

int QDCALL QDPlayInputNetFrame(unsigned int h, unsigned char* frame, int length) {
    return I(h)->InputNetFrame(frame, length);
}
int QDCALL QDPlaySetNetPlayBufNum(unsigned int h, int limit) { return I(h)->SetNetPlayBufNum(limit); }
int QDCALL QDPlayGetNetPlayBufNum(unsigned int h) { return I(h)->GetNetPlayBufNum(); }
int QDCALL QDPlayGetListFrameNum(unsigned int h) { return I(h)->GetListFrameNum(); }
int QDCALL QDPlaySetCallbackMessage(unsigned int h, HWND window, unsigned int message, void* user) {
    return I(h)->SetCallbackMessage(window, message, user);
}
int QDCALL QDPlaySetCushionRange(unsigned int h, int enable, int ms) { return I(h)->SetCushionRange(enable, ms); }
int QDCALL QDPlayRegisterDecCallback(unsigned int h, QDDecFun fn, unsigned int user) {
    return I(h)->RegisterDecCallback(fn, user);
}
int QDCALL QDPlayStartPlay(unsigned int h) { return I(h)->StartPlay(); }
int QDCALL QDPlayStopPlay(unsigned int h) { return I(h)->StopPlay(); }
int QDCALL QDPlaySetPlayMode(unsigned int h, int mode) { return I(h)->SetPlayMode(mode); }
int QDCALL QDPlayGetPlayMode(unsigned int h) { return I(h)->GetPlayMode(); }
unsigned __int64 QDCALL QDPlayGetCurPlayedTime(unsigned int h) { return I(h)->GetCurPlayedTime(); }
int QDCALL QDPlayGetCurrentFrameNo(unsigned int h) { return I(h)->GetCurrentFrameNo(); }

void QDCALL QDPlaySetBackwardFlag(unsigned int h, int flag) { I(h)->SetBackwardFlag(flag); }
int QDCALL QDPlaySetCurPlayedTime(unsigned int h, unsigned __int64 time) { return I(h)->SetCurPlayedTime(time); }
void QDCALL QDPlaySetCurPlayFrameNo(unsigned int h, int frame) { I(h)->SetCurPlayFrameNo(frame); }
int QDCALL QDPlayOpenPlayFile(unsigned int h, const char* path, short kind) { return I(h)->OpenPlayFile(path, kind); }
int QDCALL QDPlayClosePlayFile(unsigned int h) { return I(h)->ClosePlayFile(); }
int QDCALL QDPlayGetPlayFileTimeRange(unsigned int h, unsigned __int64& start, unsigned __int64& end) {
    uint64_t s = start, e = end;
    int r = I(h)->GetPlayFileTimeRange(&s, &e);
    start = s;
    end = e;
    return r;
}
int QDCALL QDPlayGetPlayFileIFrameCount(unsigned int h) { return I(h)->GetPlayFileIFrameCount(); }
unsigned __int64 QDCALL QDPlayGetPlayFileTimeLastIFrame(unsigned int h) { return I(h)->GetPlayFileTimeLastIFrame(); }
int QDCALL QDPlayStartlocalrecord(unsigned int h, const char* path, unsigned int kind, unsigned int index) {
    return I(h)->Startlocalrecord(path, kind, index);
}
int QDCALL QDPlaySwitchRecordFile(unsigned int h, const char* path, unsigned int kind, unsigned int index) {
    return I(h)->SwitchRecordFile(path, kind, index);
}
int QDCALL QDPlayStoplocalrecord(unsigned int h, unsigned int index) { return I(h)->Stoplocalrecord(index); }
bool QDCALL QDPlayStartH264ToAvi(unsigned int h, const char* source, QDProgressFun fn, unsigned int user,
                                 const char* target) {
    return h ? I(h)->StartH264ToAvi(source, fn, user, target) : false;
}
bool QDCALL QDPlayStopH264ToAvi(unsigned int h) { return h ? I(h)->StopH264ToAvi() : false; }

int QDCALL QDPlayOpenSound(unsigned int h) { return h ? I(h)->OpenSound() : kFail; }
int QDCALL QDPlayCloseSound(unsigned int h) { return h ? I(h)->CloseSound() : kFail; }
int QDCALL QDPlaySetPlayVolume_s(unsigned int h, int volume) { return I(h)->SetPlayVolume_s(volume); }
int QDCALL QDPlayGetPlayVolume_s(unsigned int h) { return I(h)->GetPlayVolume_s(); }
int QDCALL QDPlaySetMute_s(unsigned int h, int mute) { return I(h)->SetMute_s(mute); }
int QDCALL QDPlayGetMute_s(unsigned int h) { return I(h)->GetMute_s(); }

// The system's speaker and microphone lines, through mixer device 0.
constexpr DWORD kSpeakers = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, kMicrophone = MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
constexpr DWORD kVolume = MIXERCONTROL_CONTROLTYPE_VOLUME, kMute = MIXERCONTROL_CONTROLTYPE_MUTE;
int QDCALL QDPlaySetPlayVolume(int volume) { return MixerSetValue(kSpeakers, kVolume, volume, true); }
int QDCALL QDPlayGetPlayVolume() { return MixerGetValue(kSpeakers, kVolume, true); }
int QDCALL QDPlaySetMute(int mute) { return MixerSetValue(kSpeakers, kMute, mute, false); }
int QDCALL QDPlayGetMute() { return MixerGetValue(kSpeakers, kMute, false); }
int QDCALL QDPlaySetMicPlayVolume(int volume) { return MixerSetValue(kMicrophone, kVolume, volume, true); }
int QDCALL QDPlayGetMicPlayVolume() { return MixerGetValue(kMicrophone, kVolume, true); }
int QDCALL QDPlaySetMicMute(int mute) { return MixerSetValue(kMicrophone, kMute, mute, false); }
int QDCALL QDPlayGetMicMute() { return MixerGetValue(kMicrophone, kMute, false); }

int QDCALL QDPlayStartDualTalk(unsigned int h, AudioTalkConfig_t* config) { return I(h)->StartDualTalk(config); }
int QDCALL QDPlayStopDualTalk(unsigned int h) { return I(h)->StopDualTalk(); }
int QDCALL QDPlayRegisterSetDualCallback(unsigned int h, QDDualFun fn, unsigned int user) {
    return I(h)->RegisterSetDualCallback(fn, user);
}

void QDCALL QDUseWaterMarkDecorder(int on) { Lib().decoders.watermarkMode = on; }
int QDCALL QDShowWaterMark() { return ShowWatermark(Lib().decoders); }
