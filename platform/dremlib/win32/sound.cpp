// Live audio, two-way talk and the picture adjustment, kept as state (the
// stand-in plays no sound); the adjustment is applied to the drawn pictures.
#define DREMLIB_BUILD
#include <string>

#include "local_shell.h"
#include "playback_shell.h"
#include "shell.h"

using namespace dremshell;

namespace {

// The audio fault, shared by every audio call.
bool AudioFault(const std::shared_ptr<dremsim::Engine>& engine, const char* name, const std::string& args) {
    // True means the call has been logged and answered and the caller must return FALSE at once;
    // false means nothing was touched. The engine is dereferenced here, so callers test it for
    // null first.
    if (!engine->CurrentFaults().audio) return false;
    // Logged straight through LogCall instead of Fail, so the fault shows as a note on the call's
    // own line and no separate warning is written.
    LogCall(name, args, "0", "fault asked for");
    g_lastError = DVR_ERR_NOT_SUPPORTED;
    return true;
}

// Sets a player's audio fields; false when it is not a player of one of the types.
bool EditAudio(const std::shared_ptr<dremsim::Engine>& engine, LONG player, std::initializer_list<int> types,
               const std::function<void(dremsim::Player&)>& edit) {
    // The type check and the change both happen inside the engine's EditPlayer callback, on the
    // entry it hands over, not on one fetched earlier. A player of another type is left untouched
    // and the false from here becomes the exports' parameter error.
    return engine->EditPlayer(player, [&](dremsim::PlayerTable&, dremsim::Player& p) {
        for (int t : types)
            if (p.devType == t) {
                // Returning at the first match means the edit runs at most once per call.
                edit(p);
                return true;
            }
        return false;
    });
}

// The login id and channel behind a picture-adjustment handle: the login id
// for device types 0 to 2, the live player for type 3.
bool EffectTarget(const std::shared_ptr<dremsim::Engine>& engine, LONG instance, LONG handle, int32_t& loginId,
                  int& channel) {
    // Only this branch writes channel. Callers preset it to -1 and afterwards read 0 or more as "a
    // player stands behind the handle, compare its channel".
    if (TypeOf(instance) == 3) {
        auto p = engine->PlayerOf(handle);
        // Both outputs keep the caller's values when there is no such player.
        if (!p) return false;
        loginId = p->loginId;
        channel = p->channel;
        return true;
    }
    // For the other types the handle is itself the login id; it is stored even when the answer is
    // false, so callers must go by the result and not by loginId.
    loginId = handle;
    return engine->Online(handle);
}

}  // namespace

// Opens audio in one of two ways, chosen by the instance's type. For type 1 the word is an output
// that receives a new audio handle; otherwise it is an input that should hold the login id of the
// player named by the handle, and only a flag on that player changes.
BOOL WINAPI DVR_OpenAudioStream(LONG instance, LONG handle, LONG* word) {
    const char* name = "DVR_OpenAudioStream";
    std::string args = Args(instance, handle, word);
    auto engine = CurrentEngine();
    if (!engine) return Fail(name, args, BOOL(FALSE), DVR_ERR_NOT_INIT, "DVR_Init not called");
    if (!word) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "no word");
    if (AudioFault(engine, name, args)) return FALSE;
    // An instance is 0x100 plus the type, so 0x101 gives 1. Values outside 0x100 to 0x103 give -1
    // and take the player path below.
    if (TypeOf(instance) == 1) {
        // By login id: the library fills in an audio handle.
        int32_t audio = engine->OpenAudio(handle);
        // 0 stands for a refusal, so the caller's word is written only after this test.
        if (!audio) return Fail(name, args, BOOL(FALSE), DVR_ERR_NOT_LOGGED_IN, "login id not logged in");
        *word = audio;
        return Done(name, args, BOOL(TRUE), "audio handle " + std::to_string(audio));
    }
    // By player, the word holding the player's login id.
    auto p = engine->PlayerOf(handle);
    // Here the player's own device type decides, not the type in the instance.
    if (!p || (p->devType != 0 && p->devType != 3))
        return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "not a running player of device type 0 or 3");
    // A wrong login id in the word is only reported; the player is already identified by its
    // handle, so the call goes on.
    if (*word != p->loginId)
        g_log.Warn("DVR_OpenAudioStream: the word holds " + std::to_string(*word) + ", the player's login id is " +
                   std::to_string(p->loginId));
    EditAudio(engine, handle, {0, 3}, [](dremsim::Player& q) { q.audioOpen = true; });
    return Done(name, args, BOOL(TRUE));
}

BOOL WINAPI DVR_CloseAudioStream(LONG instance, LONG handle) {
    const char* name = "DVR_CloseAudioStream";
    std::string args = Args(instance, handle);
    auto engine = CurrentEngine();
    if (!engine) return Fail(name, args, BOOL(FALSE), DVR_ERR_NOT_INIT, "DVR_Init not called");
    if (AudioFault(engine, name, args)) return FALSE;
    // The handle must be of the kind the open call dealt with: for type 1 the audio handle it put
    // in the word, not the login id; otherwise the player, whose flag is cleared again.
    bool ok = TypeOf(instance) == 1
                  ? engine->CloseAudio(handle)
                  : EditAudio(engine, handle, {0, 3}, [](dremsim::Player& q) { q.audioOpen = false; });
    if (!ok) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "no open audio for that handle");
    return Done(name, args, BOOL(TRUE));
}

BOOL WINAPI DVR_PlayRealAudio(LONG instance, LONG loginId, LONG audio, LONG channel) {
    const char* name = "DVR_PlayRealAudio";
    std::string args = Args(instance, loginId, audio, channel);
    auto engine = CurrentEngine();
    if (!engine) return Fail(name, args, BOOL(FALSE), DVR_ERR_NOT_INIT, "DVR_Init not called");
    if (AudioFault(engine, name, args)) return FALSE;
    auto device = engine->DeviceOf(loginId);
    if (!device) return Fail(name, args, BOOL(FALSE), DVR_ERR_NOT_LOGGED_IN, "login id not logged in");
    // Channels count from 1 in this call: a device with 4 channels accepts 1 to 4, which are
    // stored below as 0 to 3. The check has to come before that subtraction, because 0 would
    // become -1, the value DVR_StopRealAudio stores.
    if (channel < 1 || channel > device->channels)
        return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER,
                    "channel " + std::to_string(channel) + " out of 1.." + std::to_string(device->channels) +
                        " (counted from 1 here)");
    bool ok = engine->EditAudio(audio, [&](dremsim::AudioHandle& a) {
        // An audio handle belongs to the login it was opened for. Refusing before the assignment
        // leaves the handle's present channel as it was.
        if (a.loginId != loginId) return false;
        a.channel = int(channel - 1);
        return true;
    });
    if (!ok) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "not an audio handle of that login id");
    return Done(name, args, BOOL(TRUE));
}

BOOL WINAPI DVR_StopRealAudio(LONG instance, LONG audio) {
    const char* name = "DVR_StopRealAudio";
    std::string args = Args(instance, audio);
    auto engine = CurrentEngine();
    if (!engine) return Fail(name, args, BOOL(FALSE), DVR_ERR_NOT_INIT, "DVR_Init not called");
    if (AudioFault(engine, name, args)) return FALSE;
    // Only the channel is reset, to -1 because 0 is a real channel. The handle itself is not
    // closed, so DVR_PlayRealAudio can select a channel on it again; DVR_CloseAudioStream is what
    // gives it up.
    if (!engine->EditAudio(audio, [](dremsim::AudioHandle& a) {
            a.channel = -1;
            return true;
        }))
        return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "not an audio handle");
    return Done(name, args, BOOL(TRUE));
}

BOOL WINAPI DVR_GetRealBiAudio(LONG instance, LONG player, BYTE* hasAudio) {
    const char* name = "DVR_GetRealBiAudio";
    std::string args = Args(instance, player, static_cast<const void*>(hasAudio));
    auto engine = CurrentEngine();
    if (!engine) return Fail(name, args, BOOL(FALSE), DVR_ERR_NOT_INIT, "DVR_Init not called");
    if (!hasAudio) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "no byte");
    if (AudioFault(engine, name, args)) return FALSE;
    auto p = engine->PlayerOf(player);
    // An unknown player and a player whose login has no device both end as null, so the single
    // test below answers both.
    auto device = p ? engine->DeviceOf(p->loginId) : nullptr;
    if (!device) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "not a running player");
    *hasAudio = p->channel < device->audioIn ? 1 : 0;
    // The byte was set by comparing the player's channel, counted from 0, with the number of audio
    // inputs: with 2 inputs, channels 0 and 1 have audio and channel 2 has none.
    return Done(name, args, BOOL(TRUE), std::string("audio ") + (*hasAudio ? "yes" : "no"));
}

BOOL WINAPI DVR_SetAudioVolume(LONG instance, LONG handle, LONG volume) {
    const char* name = "DVR_SetAudioVolume";
    std::string args = Args(instance, handle, volume);
    auto engine = CurrentEngine();
    if (!engine) return Fail(name, args, BOOL(FALSE), DVR_ERR_NOT_INIT, "DVR_Init not called");
    if (AudioFault(engine, name, args)) return FALSE;
    // Out of range is only a warning here; the number is stored as given, so 150 is kept as 150.
    if (volume < 0 || volume > 100)
        g_log.Warn("DVR_SetAudioVolume: volume " + std::to_string(volume) + " out of 0..100");
    // For type 1 the handle is an audio handle. Otherwise it must be a player of device type 3;
    // type 0, which the open and close calls accept, is refused here.
    bool ok = TypeOf(instance) == 1
                  ? engine->EditAudio(handle,
                                      [&](dremsim::AudioHandle& a) {
                                          a.volume = int(volume);
                                          return true;
                                      })
                  : EditAudio(engine, handle, {3}, [&](dremsim::Player& q) { q.volume = int(volume); });
    if (!ok) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "not an audio handle or a type-3 player");
    return Done(name, args, BOOL(TRUE));
}

// Shared body of the start and stop exports, which pass their own name so that log lines and
// warnings show the call really made. The mode picks whose sound is switched: an open local file,
// a playback handle or a live player.
static BOOL PlayAudio(const char* name, LONG instance, LONG player, LONG channel, LONG mode, bool on) {
    std::string args = Args(instance, player, channel, mode);
    auto engine = CurrentEngine();
    if (!engine) return Fail(name, args, BOOL(FALSE), DVR_ERR_NOT_INIT, "DVR_Init not called");
    if (AudioFault(engine, name, args)) return FALSE;
    if (mode == DVR_SOURCE_LOCAL) {
        // The last two arguments are the sound switch and the volume. This call has no volume to
        // give and passes -1 in its place; DVR_SetPlayVolume_s does the reverse.
        if (!SetLocalSound(instance, player, on ? 1 : 0, -1))
            return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "not an open local file");
        return Done(name, args, BOOL(TRUE), on ? "local sound on" : "local sound off");
    }
    if (mode == DVR_SOURCE_PLAYBACK) {
        if (!SetPlaybackSound(player, on ? 1 : 0, -1))
            return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "not a playback handle");
        return Done(name, args, BOOL(TRUE), on ? "playback sound on" : "playback sound off");
    }
    // Whatever is neither local nor playback arrives here and is treated as live: an unexpected
    // mode or a non-zero channel is warned about but does not stop the call.
    if (channel != 0 || mode != DVR_SOURCE_LIVE) g_log.Warn(std::string(name) + ": arguments 3 and 4 not 0");
    // Live sound through this call is for type 2 players and uses audioPlaying, a different field
    // from the audioOpen flag that DVR_OpenAudioStream sets for types 0 and 3.
    if (!EditAudio(engine, player, {2}, [&](dremsim::Player& q) { q.audioPlaying = on; }))
        return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "not a running player of device type 2");
    return Done(name, args, BOOL(TRUE));
}

BOOL WINAPI DVR_StartPlayAudio(LONG instance, LONG player, LONG channel, LONG mode) {
    return PlayAudio("DVR_StartPlayAudio", instance, player, channel, mode, true);
}

BOOL WINAPI DVR_StopPlayAudio(LONG instance, LONG player, LONG channel, LONG mode) {
    return PlayAudio("DVR_StopPlayAudio", instance, player, channel, mode, false);
}

BOOL WINAPI DVR_SetPlayVolume_s(LONG instance, LONG player, LONG volume, LONG mode, LONG last) {
    const char* name = "DVR_SetPlayVolume_s";
    std::string args = Args(instance, player, volume, mode, last);
    auto engine = CurrentEngine();
    if (!engine) return Fail(name, args, BOOL(FALSE), DVR_ERR_NOT_INIT, "DVR_Init not called");
    if (AudioFault(engine, name, args)) return FALSE;
    // The warning covers all sources, but what follows differs: local files and playback get the
    // volume limited to 0..100, while a live player keeps the number as given.
    if (volume < 0 || volume > 100)
        g_log.Warn("DVR_SetPlayVolume_s: volume " + std::to_string(volume) + " out of 0..100");
    if (mode == DVR_SOURCE_LOCAL) {
        // Limiting turns -5 into 0 and 150 into 100. It also keeps a caller's -1 from arriving as
        // the -1 that PlayAudio passes when it has no volume to set.
        if (!SetLocalSound(instance, player, -1, volume < 0 ? 0 : volume > 100 ? 100 : int(volume)))
            return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "not an open local file");
        // The note shows the volume asked for, not the limited one: 150 is logged as 150 although
        // 100 was passed on.
        return Done(name, args, BOOL(TRUE), "local volume " + std::to_string(volume));
    }
    if (mode == DVR_SOURCE_PLAYBACK) {
        if (!SetPlaybackSound(player, -1, volume < 0 ? 0 : volume > 100 ? 100 : int(volume)))
            return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "not a playback handle");
        return Done(name, args, BOOL(TRUE), "playback volume " + std::to_string(volume));
    }
    // Any mode other than local or playback ends here without a warning, unlike in PlayAudio.
    if (!EditAudio(engine, player, {2}, [&](dremsim::Player& q) { q.volume = int(volume); }))
        return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "not a running player of device type 2");
    return Done(name, args, BOOL(TRUE));
}

LONG WINAPI DVR_StartTalk(LONG instance, LONG loginId, LONG deviceMode) {
    const char* name = "DVR_StartTalk";
    std::string args = Args(instance, loginId, deviceMode);
    auto engine = CurrentEngine();
    if (!engine) return Fail(name, args, LONG(0), DVR_ERR_NOT_INIT, "DVR_Init not called");
    std::string why;
    // The engine decides and puts its reason for a refusal into why, which goes into the warning.
    // Callers see the same error code whatever the reason, and 0 as the handle.
    int32_t talk = engine->StartTalk(loginId, why);
    if (!talk) return Fail(name, args, LONG(0), DVR_ERR_NOT_SUPPORTED, why);
    return Done(name, args, LONG(talk));
}

BOOL WINAPI DVR_StopTalk(LONG instance, LONG talk) {
    const char* name = "DVR_StopTalk";
    std::string args = Args(instance, talk);
    auto engine = CurrentEngine();
    // A library that is not initialised and an unknown handle get the same answer. The null test
    // must stay first, as the second half calls through the engine.
    if (!engine || !engine->StopTalk(talk))
        return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "not a talk handle");
    return Done(name, args, BOOL(TRUE));
}

// ---- picture adjustment ------------------------------------------------------

BOOL WINAPI DVR_GetVideoEffect(LONG instance, LONG handle, LONG channel, LONG* brightness, LONG* contrast,
                               LONG* saturation, LONG* hue) {
    const char* name = "DVR_GetVideoEffect";
    std::string args = Args(instance, handle, channel, brightness, contrast, saturation, hue);
    auto engine = CurrentEngine();
    if (!engine) return Fail(name, args, BOOL(FALSE), DVR_ERR_NOT_INIT, "DVR_Init not called");
    // All four pointers are tested before any is written, so a failed call never leaves the caller
    // with a partly filled set.
    if (!brightness || !contrast || !saturation || !hue)
        return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "a value pointer is null");
    // This fault answers FALSE but leaves the last error as it was, whereas AudioFault sets one.
    if (engine->CurrentFaults().effects) {
        LogCall(name, args, "0", "fault asked for");
        return FALSE;
    }
    int32_t loginId = 0;
    // Stays -1 when the handle is a login id; the comparison with the player's channel is then
    // skipped.
    int playerChannel = -1;
    if (!EffectTarget(engine, instance, handle, loginId, playerChannel))
        return Fail(name, args, BOOL(FALSE), DVR_ERR_NOT_LOGGED_IN, "not a logged-in login id or live player");
    auto device = engine->DeviceOf(loginId);
    // The device is tested again because the type 3 path takes the login id from the player
    // without asking whether it is online. The null test must come before the channel count is
    // read.
    if (channel < 1 || !device || channel > device->channels)
        return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER,
                    "channel " + std::to_string(channel) + " out of range (read with channel + 1)");
    // Reading counts channels from 1, so a player of channel 2 is expected to be read with 3. Any
    // other valid channel only warns, and the values returned are those of the channel asked for.
    if (playerChannel >= 0 && channel - 1 != playerChannel)
        g_log.Warn("DVR_GetVideoEffect: channel " + std::to_string(channel) + " for a player of channel " +
                   std::to_string(playerChannel) + " (read with channel + 1)");
    // The adjustment is kept per login and channel, not per player, so players showing the same
    // channel of one login share it.
    dremsim::Effects e = engine->EffectsOf(loginId, int(channel - 1));
    *brightness = e.brightness;
    *contrast = e.contrast;
    *saturation = e.saturation;
    *hue = e.hue;
    return Done(name, args, BOOL(TRUE));
}

BOOL WINAPI DVR_SetVideoEffect(LONG instance, LONG handle, LONG channel, LONG brightness, LONG contrast,
                               LONG saturation, LONG hue) {
    const char* name = "DVR_SetVideoEffect";
    std::string args = Args(instance, handle, channel, brightness, contrast, saturation, hue);
    auto engine = CurrentEngine();
    if (!engine) return Fail(name, args, BOOL(FALSE), DVR_ERR_NOT_INIT, "DVR_Init not called");
    if (engine->CurrentFaults().effects) {
        LogCall(name, args, "0", "fault asked for");
        return FALSE;
    }
    int32_t loginId = 0;
    int playerChannel = -1;
    if (!EffectTarget(engine, instance, handle, loginId, playerChannel))
        return Fail(name, args, BOOL(FALSE), DVR_ERR_NOT_LOGGED_IN, "not a logged-in login id or live player");
    auto device = engine->DeviceOf(loginId);
    // Writing counts channels from 0 while reading counts from 1: with 4 channels this accepts 0
    // to 3, and what is written with 2 is read back with 3. Making the two alike would shift
    // existing callers by one channel.
    if (channel < 0 || !device || channel >= device->channels)
        return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER,
                    "channel " + std::to_string(channel) + " out of range (written with the channel from 0)");
    if (playerChannel >= 0 && channel != playerChannel)
        g_log.Warn("DVR_SetVideoEffect: channel " + std::to_string(channel) + " for a player of channel " +
                   std::to_string(playerChannel) + " (written with the channel from 0)");
    // All four values are checked before SetEffects is called, so one bad value leaves the whole
    // previous adjustment in place.
    for (LONG v : {brightness, contrast, saturation, hue})
        if (v < 0 || v > 255) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "a value out of 0..255");
    engine->SetEffects(loginId, int(channel),
                       dremsim::Effects{int(brightness), int(contrast), int(saturation), int(hue)});
    return Done(name, args, BOOL(TRUE));
}

BOOL WINAPI DVR_GetDefaultVideoEffect(LONG instance, LONG handle, LONG* brightness, LONG* contrast, LONG* saturation,
                                      LONG* hue) {
    const char* name = "DVR_GetDefaultVideoEffect";
    std::string args = Args(instance, handle, brightness, contrast, saturation, hue);
    if (!brightness || !contrast || !saturation || !hue)
        return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "a value pointer is null");
    auto engine = CurrentEngine();
    // A missing engine is accepted, so the defaults can be read before DVR_Init; the fault is
    // looked up only when there is an engine to ask.
    if (engine && engine->CurrentFaults().effects) {
        LogCall(name, args, "0", "fault asked for");
        return FALSE;
    }
    // The defaults are those the Effects type gives itself, the same for every device and channel;
    // the handle plays no part in the answer.
    const dremsim::Effects e;
    *brightness = e.brightness;
    *contrast = e.contrast;
    *saturation = e.saturation;
    *hue = e.hue;
    return Done(name, args, BOOL(TRUE));
}
