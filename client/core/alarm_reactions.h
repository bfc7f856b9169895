// Alarm reactions: the device library's message callback, the reaction it
// starts or ends per channel and alarm kind (recording, picture, sound, e-map
// pin flicker, e-map video pop-up), the sound and flicker threads, and the
// alarm events and pop-up work handed to the user-interface thread.
//
// The library thread never touches a window: alarm events and pop-up work are
// queued for the main frame by ids (device ID, channel ID), in order, and looked
// up again there; a record that is gone by then is dropped. A burst posts one
// WM_SDK_ALARM, not one message each (posted_message.h's PostedQueue). Nor does it keep a record:
// the user-interface thread may free one at any time, so the reactions read and
// write records only under g_csServer and g_csChannel, found by id each time,
// and call the device library outside those locks. The e-map pop-ups and the
// map view are reached through the two interfaces below, which the main frame
// connects through AlarmHost.
#pragma once
#include <afxwin.h>

#include <vector>

#include "device_model.h"

#include "client_messages.h"

// The e-map pop-up work of a reaction, run on the user-interface thread.
enum { ALARM_MAP_VIDEO_STOP = 0, ALARM_MAP_VIDEO_START = 1 };

// Play state of an e-map video pop-up opened by an alarm.
constexpr int kMapVideoAlarmMode = 3;

// The sixteen e-map video pop-ups (user-interface thread only).
class IAlarmMapVideo {
public:
    virtual ~IAlarmMapVideo() = default;
    // First pop-up whose play state is 0, -1 when all are busy.
    virtual int GetFreeMapVideoIndex() = 0;
    // The pop-up's play state; while its start is awaited, the state the answer brings.
    virtual int GetPlayState(int index) = 0;
    virtual void SetChannel(int index, _CHANNEL_INFO__* channel, _SERVER_INFO__* server) = 0;
    virtual void StartPlay(int index, int mode) = 0;
    virtual void StopPlay(int index) = 0;
};

// The e-map view's pins, used by the flicker thread under g_csMapPins.
class IAlarmMapView {
public:
    virtual ~IAlarmMapView() = default;
    virtual int GetPinCount() = 0;
    // 0 hot point, 1 hot area.
    virtual int GetPinKind(int index) = 0;
    // The ChannelID of a hot point's channel (0 for a hot area); the caller looks the record up.
    virtual int GetPinChannelId(int index) = 0;
    // MapID of the map the pin lies on.
    virtual int GetPinMapId(int index) = 0;
    // Gives the pin the look (1 alarm, 0 normal) and invalidates it (erasing).
    virtual void SetPinAlarmLook(int index, int look) = 0;
    // Empties the list of maps passed by the marking below.
    virtual void ClearHandledPins() = 0;
    // The hot areas leading to the map, and to the maps they lie on in turn, get
    // the look; a ring of links ends at the first map passed twice (the view's own lock).
    virtual void SetChannelAlarm(int mapId, int look) = 0;
    // Gives every pin still in the alarm look the normal look (the normal phase's end: a pin
    // marked in the alarm phase may no longer be reached by the marking above).
    virtual void ResetAlarmLooks() = 0;
};

// What the reactions need of the main frame. The frame owns one, connects it
// with SetAlarmHost while its window exists, and clears it before it goes.
struct AlarmHost {
    HWND m_hFrame = nullptr;               // WM_SDK_ALARM
    volatile LONG m_bAlarmLockWanted = 0;  // a stop waits for g_csAlarm
    volatile LONG m_bFlicker = 0;          // the flicker thread runs while set
    HANDLE m_hFlickerThread = nullptr;
    IAlarmMapVideo* m_pMapVideo = nullptr;
    IAlarmMapView* m_pMapView = nullptr;  // read once by the flicker thread
};
void SetAlarmHost(AlarmHost* host);
AlarmHost* GetAlarmHost();

// One reaction of one channel and kind (0 M, 1 L, 2 S), by ids.
struct AlarmTask {
    LONG devId;
    LONG channelId;
    int kind;
};

// An alarm event for the frame's event list and log.
struct SdkAlarmEvent {
    LONG devId;
    LONG channelId;  // -1: an event without channel
    CString text;
};

// Hand an event, or a channel's pop-up work (ALARM_MAP_VIDEO_*), to the frame's thread through
// the reactions' queue, from any thread; false when the host has no frame (nothing is queued).
bool QueueAlarmEvent(AlarmHost* host, SdkAlarmEvent event);
bool QueueAlarmMapVideo(AlarmHost* host, LONG channelId, int what);
// What a WM_SDK_ALARM handles at most of the queue; the rest comes with the next one.
constexpr size_t kAlarmWorkShare = 32;
// Queued and not yet handled (tests).
size_t QueuedAlarmWork();

// Handed to the frame with WM_RECORDING_WRITE_FAILED: the library's report of a recording's
// failed write, with the login id it came with.
struct RecordingWriteFailure {
    LONG loginId;
    SaveFailedEntry entry;
};

// The library's message callback (registered with 2 and the main frame; the
// user argument is not read). 1 when a command-0 buffer or a command-1 report was
// handled: the alarms as below, the report handed to the frame for the recordings' owner.
int CALLBACK SdkMessageCallback(LONG command, LONG loginId, char* buffer, DWORD length, void* user);

// Starts (state non-zero) or ends the channel's reaction to the library kind
// (0 M, 2 L, 1 S) while the device is logged in; nothing when either record is gone.
void HandleChannelAlarm(AlarmHost* host, LONG devId, LONG channelId, int state, int libraryKind);
// Both take the task over; a task whose records are gone does nothing.
void StartAlarmRecord(AlarmHost* host, AlarmTask* task);
void StopAlarmRecord(AlarmHost* host, AlarmTask* task);

// A device's alarms end with its link or its login: no end will come for them. The
// caller holds g_csAlarm. The channels' sound, flicker and reported states are cleared,
// and so are the device's unknown alarm kinds told (the next login tells them again);
// returned are the reactions of the states that were on, for StopAlarmRecord once
// g_csAlarm is released (their recordings and pop-ups).
std::vector<AlarmTask> ClearDeviceAlarms(LONG devId, const std::vector<_CHANNEL_INFO__*>& channels);

// Handlers of the main frame (user-interface thread); all return 0. OnSdkAlarmMessage handles a
// share of the queue (its arguments are not read); OnAlarmMapVideoMessage runs one pop-up work
// (wParam the channel ID, lParam ALARM_MAP_VIDEO_*).
LRESULT OnSdkAlarmMessage(WPARAM wParam, LPARAM lParam);
LRESULT OnRecordingWriteFailedMessage(WPARAM wParam, LPARAM lParam);
LRESULT OnAlarmMapVideoMessage(AlarmHost* host, WPARAM wParam, LPARAM lParam);

// The flicker thread: started with the frame (FALSE and the flag cleared when
// it cannot be), stopped and awaited in the exit sequence.
BOOL StartAlarmFlicker(AlarmHost* host);
void StopAlarmFlicker(AlarmHost* host);

// The alarm part of the exit sequence. Begin: m_bExiting set under g_csExit,
// g_csSdkCallback taken and held (no callback is served from here on), the
// flicker thread stopped. WaitSound: g_csSoundThread taken (a running sound
// cycle ends first). End: both released.
void AlarmShutdownBegin(AlarmHost* host);
void AlarmShutdownWaitSound();
void AlarmShutdownEnd();

// Seams. The sound player gets the full path of the file to play
// (default: sndPlaySound, asynchronous, no default sound); the sleep serves
// the sound thread's 100 ms steps and the pin flicker's 50 ms ones. nullptr restores the default.
using AlarmSoundPlayer = void (*)(const wchar_t* path);
using AlarmSleeper = void (*)(DWORD ms);
void SetAlarmSoundPlayer(AlarmSoundPlayer player);
// Plays a sound file once through the player above; the caller holds g_csSound.
void PlayAlarmSoundFile(const wchar_t* path);
void SetAlarmSleeper(AlarmSleeper sleeper);

// Alarms whose sound is wanted now, one per channel and kind (tests).
int SoundingAlarms();
