// Live audio of the wall's selected window and its volume.
#include "client_seams.h"
#include "core_helpers.h"
#include "event_log.h"
#include "lang_ids.h"
#include "preview_pages.h"
#include "vistrel_app.h"
using vistrel::model::LiveSound;

namespace {

CDlgPreVideo* SelectedWindow() {
    CDlgPreVideoMng* wall = GetPreviewWall();
    return wall ? wall->SelectedWindow() : nullptr;
}

// Without a wall there is no tool bar to ask, so 30 stands in.
int Volume() {
    CDlgPreVideoMng* wall = GetPreviewWall();
    return wall ? wall->m_dlgToolBar.Volume() : 30;
}

}  // namespace

// Opens the sound in the way the device kind needs. A failed open returns before MarkAudioOn, so
// the window still counts as silent and the next try is not turned away by the AudioOn test.
void CMainPreviewDlg::StartLiveAudio() {
    CDlgPreVideo* w = SelectedWindow();
    if (!w || !w->IsPlaying() || w->AudioOn() || !w->Device() || !w->Channel()) return;
    _SERVER_INFO__* dev = w->Device();
    _CHANNEL_INFO__* ch = w->Channel();
    const LONG player = ch->LiveHandle;
    // The stream call gets the address of this copy, so the device's own LoginID cannot be changed
    // through it.
    LONG login = dev->LoginID;
    const auto failed = [&] { AddEventLog(LOG_OPERATION, dev, ch, GetLangString(lang::kFailedOpenAudio)); };
    switch (KindOf(dev->DevType).live.sound) {
    case LiveSound::Stream:
        if (!DVR_OpenAudioStream(dev->Instance, player, &login)) return failed();
        break;
    case LiveSound::RealAudio: {
        BYTE has = 0;
        if (DVR_GetRealBiAudio(dev->Instance, player, &has) == 1 && has) w->MarkHasAudio(true);
        // A handle already kept in the channel means its stream is open, and a second one would
        // overwrite the handle needed to close the first.
        if (w->HasAudio() && !ch->AudioHandle) {
            LONG audio = 0;
            if (!DVR_OpenAudioStream(dev->Instance, dev->LoginID, &audio)) return failed();
            if (!DVR_PlayRealAudio(dev->Instance, dev->LoginID, audio, ch->ChNo + 1)) {
                // Closed again, so that the next try opens it anew.
                DVR_CloseAudioStream(dev->Instance, audio);
                return failed();
            }
            // Stored only after playing has started. StopLiveAudio and SetLiveVolume find the
            // stream through this handle, and 0 tells them that there is none.
            ch->AudioHandle = audio;
            DVR_SetAudioVolume(dev->Instance, audio, Volume());
        }
        break;
    }
    case LiveSound::PlayAudio:
        if (!DVR_StartPlayAudio(dev->Instance, player, 0, DVR_SOURCE_LIVE)) return failed();
        DVR_SetPlayVolume_s(dev->Instance, player, Volume(), DVR_SOURCE_LIVE, 0);
        break;
    case LiveSound::StreamVolume:
        if (!DVR_OpenAudioStream(dev->Instance, player, &login)) return failed();
        DVR_SetAudioVolume(dev->Instance, player, Volume());
        break;
    default:
        break;
    }
    w->MarkAudioOn(true);
    AddEventLog(LOG_OPERATION, dev, ch, GetLangString(lang::kAudioOn));
}

// The cases must mirror those of StartLiveAudio, because each kind is closed by the counterpart of
// the call that opened it. The window has to be playing still, as the player handle is read from
// its channel.
void CMainPreviewDlg::StopLiveAudio() {
    CDlgPreVideo* w = SelectedWindow();
    if (!w || !w->IsPlaying() || !w->AudioOn() || !w->Device() || !w->Channel()) return;
    _SERVER_INFO__* dev = w->Device();
    _CHANNEL_INFO__* ch = w->Channel();
    const LONG player = ch->LiveHandle;
    switch (KindOf(dev->DevType).live.sound) {
    case LiveSound::Stream:
    case LiveSound::StreamVolume:
        DVR_CloseAudioStream(dev->Instance, player);
        break;
    case LiveSound::RealAudio:
        w->MarkHasAudio(false);
        if (ch->AudioHandle) {
            // Playback stops before the stream under it is closed. The handle then goes to 0, or
            // the next start would take the stream for open and skip it.
            DVR_StopRealAudio(dev->Instance, ch->AudioHandle);
            DVR_CloseAudioStream(dev->Instance, ch->AudioHandle);
            ch->AudioHandle = 0;
        }
        break;
    case LiveSound::PlayAudio:
        DVR_StopPlayAudio(dev->Instance, player, 0, DVR_SOURCE_LIVE);
        break;
    default:
        break;
    }
    w->MarkAudioOn(false);
    AddEventLog(LOG_OPERATION, dev, ch, GetLangString(lang::kAudioOff));
}

// The tool bar takes the value first, even with no sound on, because StartLiveAudio reads its
// starting volume from there. The device is told only while the selected window has audio on.
void CMainPreviewDlg::SetLiveVolume(int volume) {
    CDlgPreVideoMng* wall = GetPreviewWall();
    if (wall) wall->m_dlgToolBar.SetVolume(volume);
    CDlgPreVideo* w = SelectedWindow();
    if (!w || !w->IsPlaying() || !w->AudioOn() || !w->Device() || !w->Channel()) return;
    _SERVER_INFO__* dev = w->Device();
    switch (KindOf(dev->DevType).live.sound) {
    case LiveSound::RealAudio:
        // This kind is addressed by the audio handle, the other two by the live player handle. A
        // device of kind Stream gets no volume call, neither here nor at the start.
        if (w->Channel()->AudioHandle) DVR_SetAudioVolume(dev->Instance, w->Channel()->AudioHandle, volume);
        break;
    case LiveSound::PlayAudio:
        DVR_SetPlayVolume_s(dev->Instance, w->Channel()->LiveHandle, volume, DVR_SOURCE_LIVE, 0);
        break;
    case LiveSound::StreamVolume:
        DVR_SetAudioVolume(dev->Instance, w->Channel()->LiveHandle, volume);
        break;
    default:
        break;
    }
}
