// The stand-in's engine: the connection table, alarm channels and held
// answers, with one worker thread of its own that delivers every answer.
// Answers reach the Sink on the worker thread with no engine lock held.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dremsim/call_log.h"
#include "dremsim/connections.h"
#include "dremsim/picture.h"
#include "dremsim/playback.h"
#include "dremsim/players.h"
#include "dremsim/search.h"
#include "vistrel/task_queue.h"

namespace dremsim {

// A live stream of a channel, made by the control entry (tests): its player
// handle stands for what a started live video would give, and recordings and
// pictures are taken of it. The options shape what the stand-in writes.
struct LiveStream {
    int32_t player = 0;
    int32_t loginId = 0;
    int channel = 0;               // 0-based
    uint32_t recordBytes = 32768;  // written when a recording starts
    uint32_t growBytes = 4096;     // appended every 100 ms while it runs
    bool failSave = false;         // DVR_SaveRealData answers 0
    bool failStop = false;         // DVR_StopSaveRealData answers 0 (the file stays open)
};

// Failures asked for by the control entry: the calls of the kind answer as failed.
struct Faults {
    bool start = false;          // WM_REALPLAY_RESULT -1
    bool stop = false;           // DVR_StopRealPlay 0
    bool picture = false;        // DVR_CapturePicture writes a 1 KiB picture
    bool save = false;           // DVR_SaveRealData 0
    bool stopSave = false;       // DVR_StopSaveRealData 0
    bool audio = false;          // the audio calls 0
    bool talk = false;           // DVR_StartTalk 0
    bool effects = false;        // the picture adjustment calls 0
    bool search = false;         // the record searches fail
    bool playback = false;       // playback starts are refused
    bool localTime = false;      // local files: DVR_GetFileTime and DVR_GetPlayFileIFrameCount 0
    bool localDisplay = false;   // DVR_SetDisplayCallBack 0
    bool localStart = false;     // DVR_LocalPlayControl's play code (1; family 1: 3) 0
    bool localSeek = false;      // DVR_SetPlayedTime 0
    bool localMemory = false;    // DVR_OpenLocalPlay runs out of memory reading the frames
    bool localThread = false;    // DVR_OpenLocalPlay cannot start the file's thread (no memory)
    bool diskFull = false;       // writes of recordings and clips fail, as on a full disk
    int searchBusy = 0;          // V40 next-file answers 1002 this often first (-1 for ever)
    bool searchEndless = false;  // next-file answers keep giving the last file for ever
};

// An audio handle of a type-1 connection (DVR_OpenAudioStream by login id).
struct AudioHandle {
    int32_t loginId = 0;
    int channel = -1;  // 0-based channel playing, -1 none
    int volume = -1;
};

enum class Link { Up, Lost, Gone };

class Sink {
public:
    virtual ~Sink() = default;
    virtual void OnDeviceEvent(const DeviceEvent& event) = 0;
    virtual void OnMessage(int32_t command, int32_t loginId, const std::vector<uint8_t>& bytes) = 0;
};

class Engine {
public:
    Engine(World world, Sink& sink, CallLog& log);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Client calls (any thread). Answers follow on the worker; before they
    // are posted, beforeAnswer runs on the caller's thread (for a log line).
    bool Login(const LoginRequest& req, std::string& why, const std::function<void()>& beforeAnswer = {});
    bool Logout(uint64_t key, const std::function<void()>& beforeAnswer = {});
    bool SetupAlarm(int32_t loginId);
    bool CloseAlarm(int32_t loginId);
    bool Online(int32_t loginId) const;
    std::optional<Connection> ByLoginId(int32_t loginId) const;
    // The device of a connection logged in or lost (DeviceOf) or logged in (OnlineDeviceOf),
    // shared as the world had it; null when there is none.
    DeviceRef DeviceOf(int32_t loginId) const;
    DeviceRef OnlineDeviceOf(int32_t loginId) const;
    // What a call on a login id needs, taken at once: the connection's device type and
    // world index, whether it is up, and its device (null when it reaches none).
    struct Target {
        int type = 0;
        int device = -1;
        bool online = false;
        DeviceRef dev;
    };
    // For a connection logged in or lost; none otherwise.
    std::optional<Target> TargetOf(int32_t loginId) const;

    // Live streams: a player handle for a channel of a logged-in device
    // (0 and why when refused); the stream of a player handle.
    int32_t OpenLive(LiveStream options, std::string& why);
    std::optional<LiveStream> Live(int32_t player) const;
    // Player numbers the shell still holds after their players ended (a renderer not yet
    // stopped, a recording left open): not given out again while held. Called under the
    // engine's lock: it must take no lock that is held while the engine is called.
    void SetHeldNumbers(std::function<bool(int32_t)> held);
    // How a connection ended: the caller's logout (which should have stopped its players
    // first), or the device side closing it (a new world).
    enum class EndedBy { Logout, Device };
    // Told the numbers of the live streams, players and playbacks that ended with their
    // connection, and how it ended, before the connection's 206 goes out and outside the
    // engine's lock: the shell ends the playbacks and closes what they all recorded.
    using PlayersEnded = std::function<void(const std::vector<int32_t>&, EndedBy)>;
    void SetPlayersEnded(PlayersEnded ended);
    // Whether the player ended because the device side closed its connection (a new world),
    // not by a logout or a stop: until its number is given out again.
    bool EndedByTheDevice(int32_t player) const;

    // Live players. The answer runs on the worker in request order (held
    // answers wait, hold and release apply): a handle, or -1 and why.
    using PlayAnswer = std::function<void(int32_t handle, const std::string& why)>;
    void RequestPlay(const PlayRequest& req, PlayAnswer answer);
    bool StopPlayer(int32_t handle);
    std::optional<Player> PlayerOf(int32_t handle) const;
    std::optional<Player> PlayerByHandleOrIndex(int32_t handleOrIndex) const;
    // Runs edit under the engine lock (it must not call out); false when the
    // player is not there or edit says so.
    bool EditPlayer(int32_t handle, const std::function<bool(PlayerTable&, Player&)>& edit);
    std::vector<Player> Players() const;
    // The running players of a channel take the main or the sub stream; how many.
    int ChangeStream(int32_t loginId, int channel, bool main);
    Link LinkOf(int32_t loginId) const;
    std::string DeviceNameOf(int32_t loginId) const;

    // Picture adjustment per channel of a connection.
    Effects EffectsOf(int32_t loginId, int channel) const;
    bool SetEffects(int32_t loginId, int channel, const Effects& e);
    // Two-way talk: one handle per connection; 0 and why when refused.
    int32_t StartTalk(int32_t loginId, std::string& why);
    bool StopTalk(int32_t talk);
    std::map<int32_t, int32_t> Talks() const;  // talk handle -> login id
    // Audio handles of type-1 connections.
    int32_t OpenAudio(int32_t loginId);
    bool EditAudio(int32_t handle, const std::function<bool(AudioHandle&)>& edit);
    bool CloseAudio(int32_t handle);
    std::map<int32_t, AudioHandle> AudioHandles() const;

    // Record search and playback by time: tables that lock themselves, and the
    // clock they run on (real, or manual for tests).
    SimClock& Clock() { return clock_; }
    SearchTable& Searches() { return searches_; }
    PlaybackTable& Playbacks() { return playbacks_; }
    // Runs work on the worker in order with the other answers (hold and release apply).
    void Answer(std::function<void()> work) { Post(std::move(work)); }

    Faults CurrentFaults() const;
    void SetFaults(const Faults& f);
    int FrameRate() const;
    uint32_t RecordPadding() const;

    // Control (tests).
    bool Drop(const DeviceSelector& sel, std::string& why);
    bool SetReachable(const DeviceSelector& sel, bool reachable, std::string& why);
    // The device's next login answers: a login error code before 202, -1 no
    // answer ever, 0 the normal answer.
    bool SetLoginFault(const DeviceSelector& sel, int code, std::string& why);
    // Message callback buffer for a login id; dropped at delivery when the
    // login id has no alarm channel.
    void Inject(int32_t command, int32_t loginId, std::vector<uint8_t> bytes);
    int32_t LoginIdOf(const DeviceSelector& sel) const;  // 0 when not connected
    void Hold();                                         // answers wait from here on
    void Release();                                      // held answers go out in order
    // Each answer, held ones too, waits this long on the worker before it goes out (tests
    // that want a slow device); each wait logs "answer waits N ms" as it begins. Answers keep
    // their order; Shutdown cuts a wait short. Returns the delay applied: ms clamped to
    // 0-kMaxAnswerDelayMs.
    static constexpr int kMaxAnswerDelayMs = 5000;
    int SetAnswerDelay(int ms);
    void SetWorld(World world);
    // A password written to the device's user record: the next login checks it.
    bool SetUserPassword(int device, const std::string& user, const std::string& password);
    std::vector<Connection> Connections() const;
    // The world as it stands, shared (later changes leave it as it was).
    std::shared_ptr<const World> CurrentWorld() const;

    // Waits until everything posted so far has been delivered (or held).
    void Flush();
    // Nothing is delivered after this returns. Idempotent.
    void Shutdown();
    bool OnWorker() const { return queue_.OnWorker(); }

private:
    using Work = std::function<void()>;
    void Post(Work work);
    // The answer delay, cut short by Shutdown; false when stopped. Holds mu_ through lock.
    bool WaitAnswerDelay(std::unique_lock<std::mutex>& lock);
    // A reconnect attempt of the device's lost connections after the world's delay.
    void ScheduleReconnect(int device);
    void Deliver(const std::vector<DeviceEvent>& events);
    void DeliverOne(const DeviceEvent& e);
    // An answer of a login, delivered only while the login stands; false when it was not.
    bool DeliverOfLogin(const DeviceEvent& e);
    std::string DeviceName(int index) const;  // under mu_
    // Outside mu_: the shell is told of the numbers that ended with their connection.
    void TellPlayersEnded(const std::vector<int32_t>& ended, EndedBy by);

    Sink& sink_;
    CallLog& log_;
    mutable std::mutex mu_;
    ConnectionTable table_;
    std::set<int32_t> armed_;
    std::set<int32_t> endedByDevice_;  // players a new world ended, until their numbers go out again
    std::map<int32_t, LiveStream> lives_;
    int32_t nextPlayer_ = 1000;  // live streams and players share the numbers
    int32_t TakePlayer();        // under mu_; 0 when every number is in use
    std::function<bool(int32_t)> heldNumbers_;
    PlayersEnded playersEnded_;
    PlayerTable players_;
    int32_t nextIndex_ = 5000;
    std::map<std::pair<int32_t, int>, Effects> effects_;
    std::map<int32_t, int32_t> talks_;  // talk handle -> login id
    int32_t nextTalk_ = 9000;
    std::map<int32_t, AudioHandle> audio_;
    int32_t nextAudio_ = 7000;
    Faults faults_;
    SimClock clock_;
    SearchTable searches_;
    PlaybackTable playbacks_{25};  // the clips' own rate
    // Under mu_: what the login held ends; the numbers of its streams and players are added to ended.
    void ForgetLogin(int32_t loginId, std::vector<int32_t>* ended);
    bool held_ = false;
    bool stopped_ = false;
    int answerDelayMs_ = 0;
    std::condition_variable stopping_;
    uint64_t delivering_ = 0;  // the login whose answer is being delivered
    std::condition_variable delivered_;
    std::vector<Work> deferred_;
    vistrel::TaskQueue queue_;  // last: its worker stops before the rest goes
};

// Reads an answer delay set by text (an environment variable): decimal digits only,
// 0-Engine::kMaxAnswerDelayMs. True with *ms set; false with *why saying what is wrong
// and *ms untouched.
bool ParseAnswerDelay(const std::string& text, int* ms, std::string* why);

}  // namespace dremsim
