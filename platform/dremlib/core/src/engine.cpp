/*
 * Keeps a simulated device world with its logins, players, talks and audio handles, and carries
 * their answers to the sink in order. State is guarded by one mutex, mu_: calls change the tables
 * under it, collect the resulting events and post them to a queue whose worker does the
 * delivering. Sink calls, play answers and ended-player notices run with mu_ released, so they can
 * call back in. Work posted through Post can be held back, delayed or dropped after shutdown, and
 * those checks are made when the worker reaches it. A logout ends what belongs to the login, and
 * replacing the world ends everything.
 */
#include "dremsim/engine.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "dremsim/numbers.h"

namespace dremsim {

Engine::Engine(World world, Sink& sink, CallLog& log) : sink_(sink), log_(log), table_(std::move(world)) {}

Engine::~Engine() { Shutdown(); }

// The checks run on the worker, not at the call, so work queued before Shutdown is still dropped
// if the worker gets to it afterwards.
void Engine::Post(Work work) {
    queue_.Post([this, work = std::move(work)] {
        {
            std::unique_lock<std::mutex> lock(mu_);
            if (stopped_) return;
            if (held_) {
                // Kept in arrival order for Release to run. This is a copy, because captures are
                // const in a lambda that is not mutable.
                deferred_.push_back(work);
                return;
            }
            if (!WaitAnswerDelay(lock)) return;
        }
        // Runs with mu_ released, because the posted work locks mu_ itself and std::mutex cannot
        // be locked twice by one thread.
        work();
    });
}

// Returns true when the work may run and false when the engine has stopped. The caller must hold
// mu_ through lock; the wait gives it up meanwhile, so other calls go on during the delay.
bool Engine::WaitAnswerDelay(std::unique_lock<std::mutex>& lock) {
    if (answerDelayMs_ <= 0) return !stopped_;
    // Logged under mu_: once the line is seen, Shutdown can take mu_ only while this waits.
    log_.Add("answer waits " + std::to_string(answerDelayMs_) + " ms");
    // wait_for returns the predicate's value, hence the negation. With a 500 ms delay and a
    // Shutdown after 120 ms it wakes at once and returns false; with no Shutdown it returns true
    // after the full 500 ms.
    return !stopping_.wait_for(lock, std::chrono::milliseconds(answerDelayMs_), [this] { return stopped_; });
}

// Out-of-range values are clamped, not refused: -5 becomes 0, which means no delay. The result is
// the value now in force, and work already waiting keeps the delay it started with.
int Engine::SetAnswerDelay(int ms) {
    std::lock_guard<std::mutex> lock(mu_);
    answerDelayMs_ = std::clamp(ms, 0, kMaxAnswerDelayMs);
    return answerDelayMs_;
}

// Takes no lock, because Drop and DeviceNameOf call it with mu_ held. An index outside the device
// list, such as -1, gives "none".
std::string Engine::DeviceName(int index) const {
    const auto& devs = table_.world().devices;
    return index >= 0 && size_t(index) < devs.size() ? devs[index].name : std::string("none");
}

// Delivers without asking whether the login still exists, so events about a lost or ended
// connection get through. DeliverOfLogin is the variant that checks.
void Engine::DeliverOne(const DeviceEvent& e) {
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (stopped_) return;
    }
    log_.Add("event " + std::to_string(e.code) + " login_id=" + std::to_string(e.loginId));
    sink_.OnDeviceEvent(e);
}

// Returns false when the engine has stopped or the login is gone, which tells Login's work to give
// up the remaining events.
bool Engine::DeliverOfLogin(const DeviceEvent& e) {
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (stopped_) return false;
        // A later login of the same block is another connection.
        const Connection* c = table_.ByKey(e.key);
        if (!c || c->serial != e.serial) {
            log_.Add("event " + std::to_string(e.code) + " dropped: logged out");
            return false;
        }
        // Set under the same lock as the check above. A Logout therefore either removes the
        // connection before the check, or sees this key and waits for the sink call to end.
        delivering_ = e.key;
    }
    log_.Add("event " + std::to_string(e.code) + " login_id=" + std::to_string(e.loginId));
    sink_.OnDeviceEvent(e);
    {
        std::lock_guard<std::mutex> lock(mu_);
        delivering_ = 0;
    }
    // Wakes a Logout waiting for this key. delivering_ was cleared under mu_ first, so the waiter
    // cannot miss the change.
    delivered_.notify_all();
    return true;
}

// The whole list is one piece of work: it is held or delayed once, and no other queued work gets
// between its events.
void Engine::Deliver(const std::vector<DeviceEvent>& events) {
    if (events.empty()) return;
    Post([this, events] {
        for (const auto& e : events) DeliverOne(e);
    });
}

// Returning true means only that the attempt began; the outcome arrives later as events. On false,
// why is set and nothing is posted.
bool Engine::Login(const LoginRequest& req, std::string& why, const std::function<void()>& beforeAnswer) {
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (stopped_) {
            why = "library cleaned up";
            return false;
        }
        if (!table_.Begin(req, why)) return false;
    }
    // Runs after the table has accepted the login but before its answer is queued, so whatever the
    // caller prepares here is in place when the answer arrives. mu_ is not held.
    if (beforeAnswer) beforeAnswer();
    uint64_t key = req.key;
    Post([this, key] {
        std::vector<DeviceEvent> events;
        {
            std::lock_guard<std::mutex> lock(mu_);
            // The outcome is decided when the worker gets here, so faults or reachability set
            // after the call can still count, provided they come before this point.
            events = table_.Resolve(key);
        }
        for (const auto& e : events)
            if (!DeliverOfLogin(e)) return;
    });
    return true;
}

// Returns false when the table has no such login to end. Otherwise it ends what hangs on the
// login, waits out a running answer, then tells the listeners and queues the events.
bool Engine::Logout(uint64_t key, const std::function<void()>& beforeAnswer) {
    std::vector<DeviceEvent> events;
    std::vector<int32_t> ended;
    {
        std::unique_lock<std::mutex> lock(mu_);
        const Connection* c = table_.ByKey(key);
        // Done before table_.Logout, while c still points at a connection in the table. A login id
        // of 0 has nothing to forget.
        if (c && c->loginId) ForgetLogin(c->loginId, &ended);
        if (!table_.Logout(key, events)) return false;
        // What the answer writes into is the caller's to free once this returns.
        if (delivering_ == key && !queue_.OnWorker()) {
            log_.Add("logout waits for the answer being delivered");
            delivered_.wait(lock, [&] { return delivering_ != key; });
        }
    }
    if (beforeAnswer) beforeAnswer();
    TellPlayersEnded(ended, EndedBy::Logout);
    Deliver(events);
    return true;
}

// Arming needs a login that is online now. Inject checks again at delivery, so an armed login that
// has since dropped gets no message.
bool Engine::SetupAlarm(int32_t loginId) {
    std::lock_guard<std::mutex> lock(mu_);
    if (!table_.Online(loginId)) return false;
    armed_.insert(loginId);
    return true;
}

bool Engine::CloseAlarm(int32_t loginId) {
    std::lock_guard<std::mutex> lock(mu_);
    return armed_.erase(loginId) > 0;
}

bool Engine::Online(int32_t loginId) const {
    std::lock_guard<std::mutex> lock(mu_);
    return table_.Online(loginId);
}

std::optional<Connection> Engine::ByLoginId(int32_t loginId) const {
    std::lock_guard<std::mutex> lock(mu_);
    const Connection* c = table_.ByLoginId(loginId);
    if (!c) return std::nullopt;
    return *c;
}

// Finds the device in whatever state the connection is, as long as the table knows the login id.
// OnlineDeviceOf also demands that it be logged in.
DeviceRef Engine::DeviceOf(int32_t loginId) const {
    std::lock_guard<std::mutex> lock(mu_);
    const Connection* c = table_.ByLoginId(loginId);
    return c ? table_.Device(c->device) : nullptr;
}

DeviceRef Engine::OnlineDeviceOf(int32_t loginId) const {
    std::lock_guard<std::mutex> lock(mu_);
    const Connection* c = table_.ByLoginId(loginId);
    return c && c->state == ConnState::LoggedIn ? table_.Device(c->device) : nullptr;
}

// The fields are read under one lock, so type, device and online state describe the same moment.
// Separate calls could straddle a drop or logout.
std::optional<Engine::Target> Engine::TargetOf(int32_t loginId) const {
    std::lock_guard<std::mutex> lock(mu_);
    const Connection* c = table_.ByLoginId(loginId);
    if (!c) return std::nullopt;
    return Target{c->type, c->device, c->state == ConnState::LoggedIn, table_.Device(c->device)};
}

// The caller must hold mu_. A number counts as taken when a live stream, a player or the
// heldNumbers_ callback claims it, so these share one range without clashes. The callback runs
// under mu_ and must not call engine methods that lock it. Callers treat 0 as none free.
int32_t Engine::TakePlayer() {
    const int32_t n = TakeNumber(nextPlayer_, kLivePlayers, [&](int32_t n) {
        return lives_.count(n) != 0 || players_.Find(n) != nullptr || (heldNumbers_ && heldNumbers_(n));
    });
    // A reused number must not inherit the mark of the player that had it before.
    endedByDevice_.erase(n);
    return n;
}

// SetWorld leaves these marks, and they last until TakePlayer hands the number out again, so a
// caller can still learn why its handle died.
bool Engine::EndedByTheDevice(int32_t player) const {
    std::lock_guard<std::mutex> lock(mu_);
    return endedByDevice_.count(player) != 0;
}

void Engine::SetHeldNumbers(std::function<bool(int32_t)> held) {
    std::lock_guard<std::mutex> lock(mu_);
    heldNumbers_ = std::move(held);
}

void Engine::SetPlayersEnded(PlayersEnded ended) {
    std::lock_guard<std::mutex> lock(mu_);
    playersEnded_ = std::move(ended);
}

// Must be called without mu_. The callback is copied under the lock and run outside it, so it may
// use the engine, and a concurrent SetPlayersEnded cannot replace it halfway through the call.
void Engine::TellPlayersEnded(const std::vector<int32_t>& ended, EndedBy by) {
    PlayersEnded tell;
    {
        std::lock_guard<std::mutex> lock(mu_);
        tell = playersEnded_;
    }
    if (tell && !ended.empty()) tell(ended, by);
}

// Returns the player number, or 0 with why set. The connection must be logged in and have a
// device, since its index is used to look up the channel count.
int32_t Engine::OpenLive(LiveStream options, std::string& why) {
    std::lock_guard<std::mutex> lock(mu_);
    if (stopped_) {
        why = "library cleaned up";
        return 0;
    }
    const Connection* c = table_.ByLoginId(options.loginId);
    if (!c || c->state != ConnState::LoggedIn || c->device < 0) {
        why = "login id not logged in";
        return 0;
    }
    const int channels = table_.world().devices[c->device].channels;
    // Channels count from 0: a device with 4 channels accepts 0 to 3, and 4 is refused with
    // "channel out of 0..3".
    if (options.channel < 0 || options.channel >= channels) {
        why = "channel out of 0.." + std::to_string(channels - 1);
        return 0;
    }
    options.player = TakePlayer();
    if (!options.player) {
        why = "every player handle is in use";
        return 0;
    }
    lives_[options.player] = options;
    return options.player;
}

std::optional<LiveStream> Engine::Live(int32_t player) const {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = lives_.find(player);
    if (it == lives_.end()) return std::nullopt;
    return it->second;
}

// Fails with why set when the selector finds no device or the device has no connection up.
bool Engine::Drop(const DeviceSelector& sel, std::string& why) {
    std::vector<DeviceEvent> events;
    int delayed = -1;
    {
        std::lock_guard<std::mutex> lock(mu_);
        int d = table_.Find(sel);
        if (d < 0) {
            why = "no such device";
            return false;
        }
        if (!table_.Drop(d, events)) {
            why = "device " + DeviceName(d) + " has no connection up";
            return false;
        }
        // Device 0 is a valid index, so -1 stands for no reconnect to schedule.
        delayed = table_.world().reconnectMs > 0 ? d : -1;
    }
    // Queued ahead of the reconnect, so the sink hears of the loss before the worker starts its
    // wait.
    Deliver(events);
    if (delayed >= 0) ScheduleReconnect(delayed);
    return true;
}

void Engine::ScheduleReconnect(int device) {
    int delay = table_.world().reconnectMs;
    // The worker waits out the delay, so later answers keep their order.
    Post([this, device, delay] {
        // Sleeps without mu_, so calls that only read or change the tables go on. Answers queued
        // behind this one wait as well.
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        std::vector<DeviceEvent> events;
        {
            std::lock_guard<std::mutex> lock(mu_);
            table_.Reconnect(device, events);
        }
        for (const auto& e : events) DeliverOne(e);
    });
}

bool Engine::SetLoginFault(const DeviceSelector& sel, int code, std::string& why) {
    std::lock_guard<std::mutex> lock(mu_);
    int d = table_.Find(sel);
    if (d < 0) {
        why = "no such device";
        return false;
    }
    if (!table_.SetLoginFault(d, code)) {
        why = "not a login error code: " + std::to_string(code);
        return false;
    }
    return true;
}

bool Engine::SetReachable(const DeviceSelector& sel, bool reachable, std::string& why) {
    std::vector<DeviceEvent> events;
    int delayed = -1;
    {
        std::lock_guard<std::mutex> lock(mu_);
        int d = table_.Find(sel);
        if (d < 0) {
            why = "no such device";
            return false;
        }
        table_.SetReachable(d, reachable, events);
        // Only a device that becomes reachable gets a reconnect scheduled, and only with a
        // positive delay in the world.
        delayed = reachable && table_.world().reconnectMs > 0 ? d : -1;
    }
    Deliver(events);
    if (delayed >= 0) ScheduleReconnect(delayed);
    return true;
}

int32_t Engine::LoginIdOf(const DeviceSelector& sel) const {
    std::lock_guard<std::mutex> lock(mu_);
    const int d = table_.Find(sel);
    return d < 0 ? 0 : table_.LoginIdOf(d);
}

// The alarm channel is checked when the worker gets here. A message injected while armed is
// dropped and logged if CloseAlarm or a lost connection comes first.
void Engine::Inject(int32_t command, int32_t loginId, std::vector<uint8_t> bytes) {
    Post([this, command, loginId, bytes = std::move(bytes)] {
        {
            std::lock_guard<std::mutex> lock(mu_);
            if (stopped_) return;
            if (!armed_.count(loginId) || !table_.Online(loginId)) {
                log_.Add("message " + std::to_string(command) + " login_id=" + std::to_string(loginId) +
                         " dropped: no alarm channel");
                return;
            }
        }
        log_.Add("message " + std::to_string(command) + " login_id=" + std::to_string(loginId) +
                 " length=" + std::to_string(bytes.size()));
        sink_.OnMessage(command, loginId, bytes);
    });
}

// Goes straight to the queue, past the hold and delay checks of Post. It takes effect in queue
// order: work queued earlier still runs, work queued later is deferred.
void Engine::Hold() {
    queue_.Post([this] {
        std::lock_guard<std::mutex> lock(mu_);
        held_ = true;
    });
}

// Also bypasses Post, since a held release would defer itself and the hold would never end.
void Engine::Release() {
    queue_.Post([this] {
        std::vector<Work> work;
        {
            std::lock_guard<std::mutex> lock(mu_);
            held_ = false;
            // Taken out in one step and run on the worker, so deferred work keeps its order and
            // anything posted meanwhile comes after it.
            work.swap(deferred_);
        }
        for (auto& w : work) {
            {
                std::unique_lock<std::mutex> lock(mu_);
                // The delay applies to each deferred item separately: three items at 200 ms run at
                // about 200, 400 and 600 ms. A stop during the wait drops the rest.
                if (stopped_ || !WaitAnswerDelay(lock)) return;
            }
            w();
        }
    });
}

// Handles tied to the old world are gathered before their tables are cleared, as the listener
// could not be told of them otherwise.
void Engine::SetWorld(World world) {
    std::vector<DeviceEvent> events;
    std::vector<int32_t> ended;
    {
        std::lock_guard<std::mutex> lock(mu_);
        events = table_.SetWorld(std::move(world));
        armed_.clear();
        for (const auto& [n, live] : lives_) ended.push_back(n);
        lives_.clear();
        const std::vector<int32_t> players = players_.Handles(0);
        ended.insert(ended.end(), players.begin(), players.end());
        // The playback handles are added only after this line, so they are reported as ended but
        // not marked as ended by the device.
        endedByDevice_.insert(ended.begin(), ended.end());
        const std::vector<int32_t> playbacks = playbacks_.Handles(0);  // the shell ends them
        ended.insert(ended.end(), playbacks.begin(), playbacks.end());
        players_.Clear();
        effects_.clear();
        talks_.clear();
        audio_.clear();
    }
    TellPlayersEnded(ended, EndedBy::Device);
    Deliver(events);
}

std::vector<Connection> Engine::Connections() const {
    std::lock_guard<std::mutex> lock(mu_);
    return table_.All();
}

bool Engine::SetUserPassword(int device, const std::string& user, const std::string& password) {
    std::lock_guard<std::mutex> lock(mu_);
    return table_.SetUserPassword(device, user, password);
}

std::shared_ptr<const World> Engine::CurrentWorld() const {
    std::lock_guard<std::mutex> lock(mu_);
    return table_.SharedWorld();
}

// The caller must hold mu_ and pass a valid list. Handles are appended to ended and not reported
// here, because TellPlayersEnded takes mu_ itself.
void Engine::ForgetLogin(int32_t loginId, std::vector<int32_t>* ended) {
    armed_.erase(loginId);
    for (auto it = lives_.begin(); it != lives_.end();) {
        if (it->second.loginId != loginId) {
            ++it;
            continue;
        }
        ended->push_back(it->first);
        // erase returns the next entry; advancing the erased iterator would be undefined. The
        // loops below do the same.
        it = lives_.erase(it);
    }
    const std::vector<int32_t> players = players_.RemoveLogin(loginId);
    ended->insert(ended->end(), players.begin(), players.end());
    const std::vector<int32_t> playbacks = playbacks_.Handles(loginId);  // the shell ends them
    ended->insert(ended->end(), playbacks.begin(), playbacks.end());
    for (auto it = talks_.begin(); it != talks_.end();) it = it->second == loginId ? talks_.erase(it) : std::next(it);
    for (auto it = audio_.begin(); it != audio_.end();)
        it = it->second.loginId == loginId ? audio_.erase(it) : std::next(it);
    // Effects are keyed by login id and channel, so the first half of the key picks out the login.
    for (auto it = effects_.begin(); it != effects_.end();)
        it = it->first.first == loginId ? effects_.erase(it) : std::next(it);
}

// The request is judged on the worker, against the tables as they are then. The answer gets a
// handle, or -1 with the reason; if the engine has stopped, the work is dropped and answer is not
// called.
void Engine::RequestPlay(const PlayRequest& req, PlayAnswer answer) {
    Post([this, req, answer = std::move(answer)] {
        int32_t handle = -1;
        std::string why;
        {
            std::lock_guard<std::mutex> lock(mu_);
            const Connection* c = table_.ByLoginId(req.loginId);
            // Tested first, so a requested fault refuses even a request that is otherwise valid.
            if (faults_.start) {
                why = "fault asked for";
            } else if (!c || c->state != ConnState::LoggedIn || c->device < 0) {
                why = "login id " + std::to_string(req.loginId) + " not logged in";
            } else if (c->type != req.devType) {
                why = "login id of device type " + std::to_string(c->type) + ", instance of type " +
                      std::to_string(req.devType);
            } else {
                const int channels = table_.world().devices[c->device].channels;
                if (req.channel < 0 || req.channel >= channels) {
                    why = "channel " + std::to_string(req.channel) + " out of 0.." + std::to_string(channels - 1);
                } else {
                    handle = TakePlayer();
                    const int32_t index =
                        req.devType == 0 && handle
                            ? TakeNumber(nextIndex_, kLiveIndexes, [&](int32_t n) { return players_.IndexInUse(n); })
                            : 0;
                    // Device type 0 needs an index besides the handle. If either is missing,
                    // nothing is added to players_, so a handle already picked stays free.
                    if (!handle || (req.devType == 0 && !index)) {
                        why = "every player handle is in use";
                        handle = -1;
                    } else {
                        players_.Add(req, handle, index);
                    }
                }
            }
        }
        // Called with mu_ released, so the answer may use the engine, for instance to stop the
        // player it was just given.
        answer(handle, why);
    });
}

bool Engine::StopPlayer(int32_t handle) {
    std::lock_guard<std::mutex> lock(mu_);
    return players_.Remove(handle);
}

std::optional<Player> Engine::PlayerOf(int32_t handle) const {
    std::lock_guard<std::mutex> lock(mu_);
    const Player* p = players_.Find(handle);
    if (!p) return std::nullopt;
    return *p;
}

std::optional<Player> Engine::PlayerByHandleOrIndex(int32_t id) const {
    std::lock_guard<std::mutex> lock(mu_);
    const Player* p = players_.FindByHandleOrIndex(id);
    if (!p) return std::nullopt;
    return *p;
}

// edit runs under mu_, so it sees and changes the player in one step, but must not call engine
// methods that lock mu_. The result is false for an unknown handle, else what edit returns.
bool Engine::EditPlayer(int32_t handle, const std::function<bool(PlayerTable&, Player&)>& edit) {
    std::lock_guard<std::mutex> lock(mu_);
    Player* p = players_.Find(handle);
    return p && edit(players_, *p);
}

std::vector<Player> Engine::Players() const {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<Player> out;
    // mu_ is held from listing to lookup, so a listed handle cannot be removed in between and Find
    // needs no check.
    for (int32_t h : players_.Handles()) out.push_back(*players_.Find(h));
    return out;
}

// Counts the players of this login on the channel, including those already on the wanted stream. 0
// therefore means no such player, not that nothing changed.
int Engine::ChangeStream(int32_t loginId, int channel, bool main) {
    std::lock_guard<std::mutex> lock(mu_);
    int n = 0;
    for (int32_t h : players_.Handles(loginId)) {
        Player* p = players_.Find(h);
        if (p->channel != channel) continue;
        p->sub = !main;
        ++n;
    }
    return n;
}

// A connection that is neither logged in nor lost counts as Gone, the same as an unknown login id.
Link Engine::LinkOf(int32_t loginId) const {
    std::lock_guard<std::mutex> lock(mu_);
    const Connection* c = table_.ByLoginId(loginId);
    if (!c) return Link::Gone;
    return c->state == ConnState::LoggedIn ? Link::Up : c->state == ConnState::Lost ? Link::Lost : Link::Gone;
}

std::string Engine::DeviceNameOf(int32_t loginId) const {
    std::lock_guard<std::mutex> lock(mu_);
    const Connection* c = table_.ByLoginId(loginId);
    return c ? DeviceName(c->device) : std::string();
}

Effects Engine::EffectsOf(int32_t loginId, int channel) const {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = effects_.find({loginId, channel});
    return it == effects_.end() ? Effects{} : it->second;
}

// Refused for a login that is not online. ForgetLogin and SetWorld drop the stored values, after
// which EffectsOf gives the defaults again.
bool Engine::SetEffects(int32_t loginId, int channel, const Effects& e) {
    std::lock_guard<std::mutex> lock(mu_);
    if (!table_.Online(loginId)) return false;
    effects_[{loginId, channel}] = e;
    return true;
}

int32_t Engine::StartTalk(int32_t loginId, std::string& why) {
    std::lock_guard<std::mutex> lock(mu_);
    const Connection* c = table_.ByLoginId(loginId);
    if (faults_.talk) {
        why = "fault asked for";
        return 0;
    }
    if (!c || c->state != ConnState::LoggedIn || c->device < 0) {
        why = "login id not logged in";
        return 0;
    }
    if (!table_.world().devices[c->device].talk) {
        why = "the device has no two-way talk";
        return 0;
    }
    // One talk for each connection. talks_ maps handle to login id, so finding a login means
    // walking the map.
    for (const auto& [h, id] : talks_)
        if (id == loginId) {
            why = "this connection talks already (handle " + std::to_string(h) + ")";
            return 0;
        }
    const int32_t h = TakeNumber(nextTalk_, kTalks, [&](int32_t n) { return talks_.count(n) != 0; });
    if (!h) {
        why = "every talk handle is in use";
        return 0;
    }
    talks_[h] = loginId;
    return h;
}

bool Engine::StopTalk(int32_t talk) {
    std::lock_guard<std::mutex> lock(mu_);
    return talks_.erase(talk) > 0;
}

std::map<int32_t, int32_t> Engine::Talks() const {
    std::lock_guard<std::mutex> lock(mu_);
    return talks_;
}

int32_t Engine::OpenAudio(int32_t loginId) {
    std::lock_guard<std::mutex> lock(mu_);
    if (!table_.Online(loginId)) return 0;
    const int32_t h = TakeNumber(nextAudio_, kAudioHandles, [&](int32_t n) { return audio_.count(n) != 0; });
    if (!h) return 0;
    audio_[h] = AudioHandle{loginId, -1, -1};
    return h;
}

// edit runs under mu_ with the same restriction as in EditPlayer, and an unknown handle gives
// false.
bool Engine::EditAudio(int32_t handle, const std::function<bool(AudioHandle&)>& edit) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = audio_.find(handle);
    return it != audio_.end() && edit(it->second);
}

bool Engine::CloseAudio(int32_t handle) {
    std::lock_guard<std::mutex> lock(mu_);
    return audio_.erase(handle) > 0;
}

std::map<int32_t, AudioHandle> Engine::AudioHandles() const {
    std::lock_guard<std::mutex> lock(mu_);
    return audio_;
}

Faults Engine::CurrentFaults() const {
    std::lock_guard<std::mutex> lock(mu_);
    return faults_;
}

void Engine::SetFaults(const Faults& f) {
    std::lock_guard<std::mutex> lock(mu_);
    faults_ = f;
}

int Engine::FrameRate() const {
    std::lock_guard<std::mutex> lock(mu_);
    return table_.world().frameRate;
}

uint32_t Engine::RecordPadding() const {
    std::lock_guard<std::mutex> lock(mu_);
    return table_.world().recordPadding;
}

void Engine::Flush() { queue_.Drain(); }

// The destructor runs this too, so it can run twice. Order matters: the flag is set under mu_ so a
// waiting worker cannot miss it, the wake-up cuts a running answer delay short, and the queue is
// stopped without mu_ because queued work needs that mutex.
void Engine::Shutdown() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        stopped_ = true;
        deferred_.clear();
    }
    stopping_.notify_all();
    queue_.Stop();
}

// Refuses what SetAnswerDelay would clamp, and writes ms only on success. Signs, spaces and empty
// text fail; leading zeros pass, so "0200" gives 200.
bool ParseAnswerDelay(const std::string& text, int* ms, std::string* why) {
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        *why = "not a number of milliseconds";
        return false;
    }
    // At most nine digits get here, so the largest value is 999999999, which fits a 32-bit int and
    // keeps stoi from throwing.
    const int value = std::stoi(text);
    if (value > Engine::kMaxAnswerDelayMs) {
        *why = "above " + std::to_string(Engine::kMaxAnswerDelayMs) + " ms";
        return false;
    }
    *ms = value;
    return true;
}

}  // namespace dremsim
