/*
 * Tracks simulated logins from request to close and hands back what happened as DeviceEvent lists.
 * A login takes two steps: Begin stores a pending connection with the device its address or uid
 * leads to, and Resolve later judges it against the world. After that, Drop, SetReachable,
 * Reconnect and Logout move it between states. Connections live in conns_ under their login block
 * key; byLoginId_ and byDevice_ hold such keys and have to change along with it. Devices are known
 * by their index in the current world, so SetWorld drops the connections when it replaces that
 * world.
 */
#include "dremsim/connections.h"

namespace dremsim {

const char* StateName(ConnState s) {
    switch (s) {
    case ConnState::Pending: return "pending";
    case ConnState::LoggedIn: return "logged-in";
    case ConnState::Failed: return "failed";
    case ConnState::Lost: return "lost";
    case ConnState::Closed: return "closed";
    }
    return "?";
}

// Copies the connection as it stands at the call, so Resolve has to assign loginId before it
// builds the login event. info and byLogout keep their defaults for the caller to fill in.
DeviceEvent ConnectionTable::Event(const Connection& c, int code) const {
    DeviceEvent e;
    e.key = c.key;
    e.code = code;
    e.loginId = c.loginId;
    e.blob = c.blob;
    e.serial = c.serial;
    return e;
}

ConnectionTable::ConnectionTable(World world) : world_(std::make_shared<World>(std::move(world))) { IndexWorld(); }

// The indexes hold positions, not pointers, so they survive the copy made by OwnWorld. emplace
// keeps an existing entry: of two devices with the same uid or name, the first listed is found.
void ConnectionTable::IndexWorld() {
    byAddress_.clear();
    byUid_.clear();
    byName_.clear();
    const std::vector<SimDevice>& devices = world_->devices;
    for (size_t i = 0; i < devices.size(); ++i) {
        const SimDevice& d = devices[i];
        if (!d.address.empty()) byAddress_.emplace(std::make_pair(d.address, d.port), int(i));
        if (!d.uid.empty()) byUid_.emplace(d.uid, int(i));
        byName_.emplace(d.name, int(i));
    }
}

// Each call replaces world_, so references taken from it earlier may dangle. A change of name,
// address or uid made through the result would also need IndexWorld.
World& ConnectionTable::OwnWorld() {
    // Always a copy: a holder on another thread may still be reading the one it has (a
    // use count of one would not tell when its reads ended). The changes are rare.
    world_ = std::make_shared<World>(*world_);
    return *world_;
}

// The result shares ownership of the whole world, so the device stays readable, with its old
// values, after SetWorld or OwnWorld installs another.
DeviceRef ConnectionTable::Device(int index) const {
    if (index < 0 || size_t(index) >= world_->devices.size()) return nullptr;
    return DeviceRef(world_, &world_->devices[size_t(index)]);
}

int ConnectionTable::FindByAddress(const std::string& address, int port) const {
    auto it = byAddress_.find(std::make_pair(address, port));
    return it == byAddress_.end() ? -1 : it->second;
}

// conns_ is erased last because c refers into the node that goes away there. pending_ is not
// touched, so Logout clears it separately.
void ConnectionTable::Erase(std::map<uint64_t, Connection>::iterator it) {
    const Connection& c = it->second;
    if (c.loginId) byLoginId_.erase(c.loginId);
    if (auto d = byDevice_.find(c.device); d != byDevice_.end()) {
        d->second.erase(c.key);
        if (d->second.empty()) byDevice_.erase(d);
    }
    conns_.erase(it);
}

// The events are built first because they copy from the connections cleared next. The serial and
// login id counters run on, so the new world does not start again with the old ids.
std::vector<DeviceEvent> ConnectionTable::SetWorld(World world) {
    std::vector<DeviceEvent> out;
    for (auto& [key, c] : conns_) out.push_back(Event(c, kEvtClosed));
    conns_.clear();
    byLoginId_.clear();
    byDevice_.clear();
    pending_.clear();
    loginFaults_.clear();
    world_ = std::make_shared<World>(std::move(world));
    IndexWorld();
    return out;
}

// An address or uid that leads to no device is not refused here; Resolve reports it as an event.
// false means that no connection was made, for key 0 or for a block whose connection has not
// failed.
bool ConnectionTable::Begin(const LoginRequest& req, std::string& why) {
    if (req.key == 0) {
        why = "no login block";
        return false;
    }
    // A failed login leaves no connection behind: the block may log in again.
    if (auto f = conns_.find(req.key); f != conns_.end() && f->second.state == ConnState::Failed) Erase(f);
    if (conns_.count(req.key)) {
        why = "this login block already has a connection (" + std::string(StateName(conns_[req.key].state)) +
              "); log it out first";
        return false;
    }
    Connection c;
    c.key = req.key;
    c.type = req.type;
    c.blob = req.blob;
    c.serial = nextSerial_++;
    if (req.connectType == 0 && req.type == 1) {
        // Type 1 is reached at the stored port + 2.
        c.device = FindByAddress(req.address, req.port - 2);
        // For request port 9002 the device at 9000 is tried first. If none is there, or it is not
        // of type 1, port 9002 itself is looked up.
        if (c.device < 0 || world_->devices[c.device].type != 1) c.device = FindByAddress(req.address, req.port);
    } else if (req.connectType == 0) {
        c.device = FindByAddress(req.address, req.port);
    }
    if (req.connectType == 1) {
        auto it = req.uid.empty() ? byUid_.end() : byUid_.find(req.uid);
        c.device = it == byUid_.end() ? -1 : it->second;
    }
    pending_[req.key] = req;
    if (c.device >= 0) byDevice_[c.device].insert(req.key);
    conns_[req.key] = std::move(c);
    return true;
}

// The first failing check decides the code, in the order request form, reachability, login fault,
// device type, password. A wrong password on an unreachable device therefore reports
// kEvtErrConnect. A key without a pending login yields no events.
std::vector<DeviceEvent> ConnectionTable::Resolve(uint64_t key) {
    std::vector<DeviceEvent> out;
    auto it = conns_.find(key);
    auto pit = pending_.find(key);
    if (it == conns_.end() || pit == pending_.end() || it->second.state != ConnState::Pending) {
        if (pit != pending_.end()) pending_.erase(pit);
        return out;
    }
    Connection& c = it->second;
    LoginRequest req = std::move(pit->second);
    pending_.erase(pit);
    if (world_->infoEvents) out.push_back(Event(c, kEvtInfo));
    // The connection stays in conns_ as Failed until Begin, Logout or SetWorld removes it. The
    // specific code goes out before the general kEvtLoginFailed.
    auto fail = [&](int code) {
        c.state = ConnState::Failed;
        out.push_back(Event(c, code));
        out.push_back(Event(c, kEvtLoginFailed));
        return out;
    };
    if (req.connectType != 0 && req.connectType != 1) return fail(kEvtErrAddress);
    if (req.connectType == 0 && req.address.empty()) return fail(kEvtErrAddress);
    if (req.connectType == 1 && req.uid.empty()) return fail(kEvtErrAddress);
    if (c.device < 0 || !world_->devices[c.device].reachable) return fail(kEvtErrConnect);
    auto fault = loginFaults_.find(c.device);
    if (fault != loginFaults_.end()) {
        if (fault->second != kLoginHang) return fail(fault->second);
        // The state stays Pending although the request has left pending_, so a later Resolve does
        // nothing either. The clear also drops an info event pushed above.
        out.clear();  // the device never answers; only a logout ends the login
        return out;
    }
    const SimDevice& d = world_->devices[c.device];
    if (d.type != c.type) return fail(kEvtErrDevType);
    bool userOk = false;
    for (const auto& u : d.users) userOk = userOk || (u.name == req.user && u.password == req.password);
    if (!userOk) return fail(kEvtErrPassword);
    c.state = ConnState::LoggedIn;
    c.loginId = nextLoginId_++;
    byLoginId_[c.loginId] = c.key;
    DeviceEvent ok = Event(c, kEvtLoginOk);
    if (c.type != 1) ok.info = InfoBlock(d);
    out.push_back(std::move(ok));
    return out;
}

bool ConnectionTable::SetUserPassword(int device, const std::string& user, const std::string& password) {
    if (device < 0 || size_t(device) >= world_->devices.size()) return false;
    const std::vector<SimUser>& users = world_->devices[size_t(device)].users;
    for (size_t k = 0; k < users.size(); ++k)
        if (users[k].name == user) {
            // OwnWorld replaces world_, so users may refer to freed memory from here on, and the
            // function has to return without touching it again.
            OwnWorld().devices[size_t(device)].users[k].password = password;
            return true;
        }
    return false;
}

bool ConnectionTable::Logout(uint64_t key, std::vector<DeviceEvent>& out) {
    auto it = conns_.find(key);
    if (it == conns_.end()) return false;
    it->second.state = ConnState::Closed;
    out.push_back(Event(it->second, kEvtClosed));
    // The flag tells this closing from those that SetWorld reports with the same code.
    out.back().byLogout = true;
    Erase(it);
    pending_.erase(key);
    return true;
}

bool ConnectionTable::Drop(int device, std::vector<DeviceEvent>& out) {
    bool any = false;
    if (auto d = byDevice_.find(device); d != byDevice_.end())
        for (uint64_t key : d->second) {
            Connection& c = conns_.at(key);
            if (c.state != ConnState::LoggedIn) continue;
            any = true;
            c.state = ConnState::Lost;
            out.push_back(Event(c, kEvtLost));
        }
    // With a delay of 0 the attempt is made at once, so one call can report both the loss and the
    // return. Otherwise the connection stays Lost for a later call.
    if (any && world_->reconnectMs == 0) Reconnect(device, out);
    return any;
}

// Returns true if there was a lost connection to try, even when the device is unreachable and
// nothing came back. The login id is kept through the outage.
bool ConnectionTable::Reconnect(int device, std::vector<DeviceEvent>& out) {
    if (device < 0 || size_t(device) >= world_->devices.size()) return false;
    bool any = false;
    auto d = byDevice_.find(device);
    if (d == byDevice_.end()) return false;
    for (uint64_t key : d->second) {
        Connection& c = conns_.at(key);
        if (c.state != ConnState::Lost) continue;
        any = true;
        if (world_->infoEvents) out.push_back(Event(c, kEvtInfo2));
        if (world_->devices[device].reachable) {
            c.state = ConnState::LoggedIn;
            out.push_back(Event(c, kEvtReconnected));
        }
    }
    return any;
}

// Code 0 removes the fault. Resolve reads it during a login, so connections already logged in are
// not affected.
bool ConnectionTable::SetLoginFault(int device, int code) {
    if (device < 0 || size_t(device) >= world_->devices.size()) return false;
    bool known = code == 0 || code == kLoginHang;
    for (int k : kLoginErrorCodes) known = known || k == code;
    if (!known) return false;
    if (code == 0)
        loginFaults_.erase(device);
    else
        loginFaults_[device] = code;
    return true;
}

bool ConnectionTable::SetReachable(int device, bool reachable, std::vector<DeviceEvent>& out) {
    if (device < 0 || size_t(device) >= world_->devices.size()) return false;
    // The world is copied only when the value really changes. Pending logins need no handling,
    // since Resolve reads reachable itself.
    if (world_->devices[size_t(device)].reachable != reachable)
        OwnWorld().devices[size_t(device)].reachable = reachable;
    if (auto d = byDevice_.find(device); d != byDevice_.end())
        for (uint64_t key : d->second) {
            Connection& c = conns_.at(key);
            if (!reachable && c.state == ConnState::LoggedIn) {
                c.state = ConnState::Lost;
                out.push_back(Event(c, kEvtLost));
            }
        }
    if (reachable && world_->reconnectMs == 0) Reconnect(device, out);
    return true;
}

// The first filled field decides, in the order name, uid, address: an unknown name gives -1 even
// if the uid would match.
int ConnectionTable::Find(const DeviceSelector& sel) const {
    auto in = [](const std::unordered_map<std::string, int>& index, const std::string& key) {
        auto it = index.find(key);
        return it == index.end() ? -1 : it->second;
    };
    if (!sel.name.empty()) return in(byName_, sel.name);
    if (!sel.uid.empty()) return in(byUid_, sel.uid);
    if (!sel.address.empty()) return FindByAddress(sel.address, sel.port);
    return -1;
}

const Connection* ConnectionTable::ByKey(uint64_t key) const {
    auto it = conns_.find(key);
    return it == conns_.end() ? nullptr : &it->second;
}

// A Lost connection is still found, so its id stays valid through an outage; Online is the
// stricter test. The pointer holds until the connection is erased.
const Connection* ConnectionTable::ByLoginId(int32_t loginId) const {
    if (loginId == 0) return nullptr;
    auto id = byLoginId_.find(loginId);
    if (id == byLoginId_.end()) return nullptr;
    const Connection& c = conns_.at(id->second);
    return c.state == ConnState::LoggedIn || c.state == ConnState::Lost ? &c : nullptr;
}

bool ConnectionTable::Online(int32_t loginId) const {
    const Connection* c = ByLoginId(loginId);
    return c && c->state == ConnState::LoggedIn;
}

int32_t ConnectionTable::LoginIdOf(int device) const {
    auto d = byDevice_.find(device);
    if (d == byDevice_.end()) return 0;
    for (uint64_t key : d->second) {
        const Connection& c = conns_.at(key);
        if (c.loginId && (c.state == ConnState::LoggedIn || c.state == ConnState::Lost)) return c.loginId;
    }
    return 0;
}

// Returns copies in ascending key order, which stay usable while the table changes.
std::vector<Connection> ConnectionTable::All() const {
    std::vector<Connection> v;
    v.reserve(conns_.size());
    for (const auto& [key, c] : conns_) v.push_back(c);
    return v;
}

}  // namespace dremsim
