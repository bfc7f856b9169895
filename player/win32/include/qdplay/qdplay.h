// QDPlay.dll's exported calls: one header for the library and its callers.
//
// The QDPlay* calls and the two watermark calls are stdcall; the DLL exports them under their
// compiler-decorated names (player/win32/exports.txt lists each with its signature), so callers
// look them up by those names; the declarations here give their types. The AMR_
// calls are cdecl with plain names. A handle names a live play instance; 0 and handles of
// destroyed instances get each call's default result. Callbacks are stdcall as well.
#pragma once
#include <windows.h>

#include <stdint.h>

struct __osd_info_t;       // text overlay of the display
// Talk settings of QDPlayStartDualTalk.
struct AudioTalkConfig_t {
    unsigned int sampleRate;     // samples per second
    unsigned int bitsPerSample;  // 16: the voice encoder takes 16-bit samples
    unsigned int unused;
    unsigned int reserved[2];    // kept with the capture, not used
};
#ifdef __cplusplus
static_assert(sizeof(AudioTalkConfig_t) == 20, "AudioTalkConfig_t is five 32-bit values");
#endif
struct FRAME_INFO_NEWSDK;  // decoded-frame record of the decode callback

#define QDCALL __stdcall

typedef void(QDCALL* QDDrawFun)(HDC dc, unsigned int width, unsigned int height, void* user);
typedef void(QDCALL* QDBmpCapFun)(int success, const char* path, void* user);
typedef int(QDCALL* QDDecFun)(int, unsigned char*, int, FRAME_INFO_NEWSDK*, unsigned int);
typedef void(QDCALL* QDProgressFun)(unsigned short state, const char* path, unsigned int, unsigned int, void* user);
typedef int(QDCALL* QDDualFun)(int length, unsigned char* frame, unsigned int user);

#ifdef __cplusplus
extern "C" {
#endif

// Library, instances, windows and display.
int QDCALL QDPlayInitPlayLib();
int QDCALL QDPlayDeinitPlayLib();
int QDCALL QDPlayGetSDKVesion(unsigned char* buffer);
int QDCALL QDPlayGetLastError(unsigned int h, unsigned char* buffer);
unsigned int QDCALL QDPlayCreatePlayInstance(int type);
int QDCALL QDPlayDestroyPlayInstance(unsigned int h);
// From a draw callback of a repaint or of a capture from a window, an instance that plays paced
// on its own cannot join: the join returns 0x8007046B (the system's possible deadlock, 1131) and changes nothing.
// So does a join, a start or a seek of a synchronised playback asked there while another thread
// holds the playback (it may be stopping it), and a seek of a running one. A stop of it, or a
// member's destruction, asked there then takes effect once the outermost such drawing has returned.
int QDCALL QDPlayAddSyncPlayInstance(unsigned int h, unsigned int member);
int QDCALL QDPlaySetPlayWnd(unsigned int h, HWND window, int index);
void QDCALL QDPlayInsertPlayWnd(unsigned int h, HWND window, int add, int index);
int QDCALL QDPlayGetPlayWndCount(unsigned int h);
HWND QDCALL QDPlayGetPlayWnd(unsigned int h);
int QDCALL QDPlayGetPlayPicSize(unsigned int h, int* width, int* height);
int QDCALL QDPlayAdjustViewArea(unsigned int h, int left, int right, int top, int bottom);
int QDCALL QDPlaySetRenderEffect(unsigned int h, int effect);
void QDCALL QDPlayRenderActualProportion(unsigned int h, int keep);
int QDCALL QDPlaySetDisplayType(unsigned int h, int type, int index);
void QDCALL QDPlayRePaint(unsigned int h);
int QDCALL QDPlaySetOsdString(unsigned int h, int slot, __osd_info_t* osd);
int QDCALL QDPlayRemoveOsdstring(unsigned int h, int slot);
int QDCALL QDPlayRegisterDrawFun(unsigned int h, QDDrawFun fn, void* user, int index);
int QDCALL QDPlayCapturePicture(unsigned int h, const char* path);
int QDCALL QDPlayCapturePictureBuf(unsigned int h, unsigned char* buffer);
int QDCALL QDPlayRegisterBmpCapCallbackFun(unsigned int h, QDBmpCapFun fn, void* user);

// Frame input and play control.
// One frame, its 40-byte header and the payload in one block of length bytes; 0 means unknown
// (the header's payload length gives the size). Every instance type takes the length alike: a
// negative length, or one below the header or below the header plus its stated payload, gives
// E_INVALIDARG (0x80070057) and changes nothing; a stated payload above 1 MiB gives E_FAIL.
// Otherwise the talk instance (type 3) answers 0 when the audio will play, E_FAIL for no frame,
// a frame other than audio, no talk running or audio that does not decode; the other types 0
// when the frame was taken or ignored (no window, a type other than I, P or audio), E_FAIL for
// audio nobody listens to or that does not decode, or a member of a stopped synchronised play,
// E_OUTOFMEMORY (0x8007000E) when older frames were dropped to make room (this one is kept). A
// NULL frame marks the end of the input there (0).
int QDCALL QDPlayInputNetFrame(unsigned int h, unsigned char* frame, int length);
int QDCALL QDPlaySetNetPlayBufNum(unsigned int h, int limit);
int QDCALL QDPlayGetNetPlayBufNum(unsigned int h);
int QDCALL QDPlayGetListFrameNum(unsigned int h);
int QDCALL QDPlaySetCallbackMessage(unsigned int h, HWND window, unsigned int message, void* user);
int QDCALL QDPlaySetCushionRange(unsigned int h, int enable, int milliseconds);
int QDCALL QDPlayRegisterDecCallback(unsigned int h, QDDecFun fn, unsigned int user);
int QDCALL QDPlayStartPlay(unsigned int h);
// From a draw callback of a repaint or of a capture from a window (of this instance or another),
// the stop returns kOk at once and the play stops when the outermost such drawing on the thread
// has returned. Until then the instance draws nothing and calls no draw callback, but still
// plays otherwise: a start from the same callback does nothing (the play then stops), and a
// file's close or open or a conversion's start is refused. From a draw callback of the
// instance's own play, the stop returns at once too, and no further window of that picture is
// drawn.
int QDCALL QDPlayStopPlay(unsigned int h);
int QDCALL QDPlaySetPlayMode(unsigned int h, int mode);
int QDCALL QDPlayGetPlayMode(unsigned int h);
unsigned __int64 QDCALL QDPlayGetCurPlayedTime(unsigned int h);
int QDCALL QDPlayGetCurrentFrameNo(unsigned int h);

// Files and recording.
void QDCALL QDPlaySetBackwardFlag(unsigned int h, int flag);
// A synchronised playback (type 4) seeks every member; a stopped one then starts, and the seek
// answers as QDPlayStartPlay does (E_ACCESSDENIED, 0x80070005, when it has no member).
int QDCALL QDPlaySetCurPlayedTime(unsigned int h, unsigned __int64 time);
void QDCALL QDPlaySetCurPlayFrameNo(unsigned int h, int frame);
int QDCALL QDPlayOpenPlayFile(unsigned int h, const char* path, short kind);
int QDCALL QDPlayClosePlayFile(unsigned int h);
int QDCALL QDPlayGetPlayFileTimeRange(unsigned int h, unsigned __int64& start, unsigned __int64& end);
int QDCALL QDPlayGetPlayFileIFrameCount(unsigned int h);
unsigned __int64 QDCALL QDPlayGetPlayFileTimeLastIFrame(unsigned int h);
int QDCALL QDPlayStartlocalrecord(unsigned int h, const char* path, unsigned int kind, unsigned int index);
int QDCALL QDPlaySwitchRecordFile(unsigned int h, const char* path, unsigned int kind, unsigned int index);
int QDCALL QDPlayStoplocalrecord(unsigned int h, unsigned int index);
bool QDCALL QDPlayStartH264ToAvi(unsigned int h, const char* source, QDProgressFun fn, unsigned int user,
                                 const char* target);
// From a draw callback of a repaint or of a capture from a window, the stop returns true at once
// and the conversion stops once the outermost such drawing on the thread has returned; it
// converts nothing meanwhile. A report that the timer thread had already begun when the stop was
// asked may still arrive after the stop has returned; it has returned itself by the time that
// outermost drawing returns. The same holds for destroying the instance from such a callback:
// the progress callback's data may go only once that drawing has returned.
bool QDCALL QDPlayStopH264ToAvi(unsigned int h);

// Sound, mixer and talk.
int QDCALL QDPlayOpenSound(unsigned int h);
int QDCALL QDPlayCloseSound(unsigned int h);
int QDCALL QDPlaySetPlayVolume_s(unsigned int h, int volume);
int QDCALL QDPlayGetPlayVolume_s(unsigned int h);
int QDCALL QDPlaySetMute_s(unsigned int h, int mute);
int QDCALL QDPlayGetMute_s(unsigned int h);
int QDCALL QDPlaySetPlayVolume(int volume);
int QDCALL QDPlayGetPlayVolume();
int QDCALL QDPlaySetMute(int mute);
int QDCALL QDPlayGetMute();
int QDCALL QDPlaySetMicPlayVolume(int volume);
int QDCALL QDPlayGetMicPlayVolume();
int QDCALL QDPlaySetMicMute(int mute);
int QDCALL QDPlayGetMicMute();
int QDCALL QDPlayStartDualTalk(unsigned int h, AudioTalkConfig_t* config);
int QDCALL QDPlayStopDualTalk(unsigned int h);
int QDCALL QDPlayRegisterSetDualCallback(unsigned int h, QDDualFun fn, unsigned int user);

// Watermark mode.
void QDCALL QDUseWaterMarkDecorder(int on);
int QDCALL QDShowWaterMark();

// AMR-NB codec (cdecl, plain names): 0 or an error code 0xB12220xx; the frame size from
// AMR_Encode_Frame.
int __cdecl AMR_Encode_Init(void** state, int dtx);
int __cdecl AMR_Encode_Frame(void* state, short* samples, unsigned char* out, int mode, int format);
int __cdecl AMR_Encode_Exit(void** state);
int __cdecl AMR_Decode_Init(void** state);
int __cdecl AMR_Decode_Frame(void* state, unsigned char* frame, short* samples, int format);
int __cdecl AMR_Decode_Exit(void** state);

#ifdef __cplusplus
}
#endif
