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

DeviceEvent ConnectionTable::Event(const Connection& c, int code) const {
    DeviceEvent e;
    e.key = c.key;
    e.code = code;
    e.loginId = c.loginId;
    e.blob = c.blob;
    e.serial = c.serial;
    return e;
}

std::vector<DeviceEvent> ConnectionTable::SetWorld(World world) {
    std::vector<DeviceEvent> out;
    for (auto& [key, c] : conns_) out.push_back(Event(c, kEvtClosed));
    conns_.clear();
    pending_.clear();
    loginFaults_.clear();
    world_ = std::move(world);
    return out;
}

bool ConnectionTable::Begin(const LoginRequest& req, std::string& why) {
    if (req.key == 0) {
        why = "no login block";
        return false;
    }
    // A failed login leaves no connection behind: the block may log in again.
    if (auto f = conns_.find(req.key); f != conns_.end() && f->second.state == ConnState::Failed) conns_.erase(f);
    if (conns_.count(req.key)) {
        why = "this login block already has a connection (" +
              std::string(StateName(conns_[req.key].state)) + "); log it out first";
        return false;
    }
    Connection c;
    c.key = req.key;
    c.type = req.type;
    c.blob = req.blob;
    c.serial = nextSerial_++;
    if (req.connectType == 0 && req.type == 1) {
        // Type 1 is reached at the stored port + 2.
        c.device = world_.FindByAddress(req.address, req.port - 2);
        if (c.device < 0 || world_.devices[c.device].type != 1) c.device = world_.FindByAddress(req.address, req.port);
    } else if (req.connectType == 0) {
        c.device = world_.FindByAddress(req.address, req.port);
    }
    if (req.connectType == 1) c.device = world_.FindByUid(req.uid);
    pending_[req.key] = req;
    conns_[req.key] = std::move(c);
    return true;
}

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
    if (world_.infoEvents) out.push_back(Event(c, kEvtInfo));
    auto fail = [&](int code) {
        c.state = ConnState::Failed;
        out.push_back(Event(c, code));
        out.push_back(Event(c, kEvtLoginFailed));
        return out;
    };
    if (req.connectType != 0 && req.connectType != 1) return fail(kEvtErrAddress);
    if (req.connectType == 0 && req.address.empty()) return fail(kEvtErrAddress);
    if (req.connectType == 1 && req.uid.empty()) return fail(kEvtErrAddress);
    if (c.device < 0 || !world_.devices[c.device].reachable) return fail(kEvtErrConnect);
    auto fault = loginFaults_.find(c.device);
    if (fault != loginFaults_.end()) {
        if (fault->second != kLoginHang) return fail(fault->second);
        out.clear();  // the device never answers; only a logout ends the login
        return out;
    }
    const SimDevice& d = world_.devices[c.device];
    if (d.type != c.type) return fail(kEvtErrDevType);
    bool userOk = false;
    for (const auto& u : d.users) userOk = userOk || (u.name == req.user && u.password == req.password);
    if (!userOk) return fail(kEvtErrPassword);
    c.state = ConnState::LoggedIn;
    c.loginId = nextLoginId_++;
    DeviceEvent ok = Event(c, kEvtLoginOk);
    if (c.type != 1) ok.info = InfoBlock(d);
    out.push_back(std::move(ok));
    return out;
}

bool ConnectionTable::SetUserPassword(int device, const std::string& user, const std::string& password) {
    if (device < 0 || size_t(device) >= world_.devices.size()) return false;
    for (SimUser& u : world_.devices[size_t(device)].users)
        if (u.name == user) {
            u.password = password;
            return true;
        }
    return false;
}

bool ConnectionTable::Logout(uint64_t key, std::vector<DeviceEvent>& out) {
    auto it = conns_.find(key);
    if (it == conns_.end()) return false;
    it->second.state = ConnState::Closed;
    out.push_back(Event(it->second, kEvtClosed));
    out.back().byLogout = true;
    conns_.erase(it);
    pending_.erase(key);
    return true;
}

bool ConnectionTable::Drop(int device, std::vector<DeviceEvent>& out) {
    bool any = false;
    for (auto& [key, c] : conns_) {
        if (c.device != device || c.state != ConnState::LoggedIn) continue;
        any = true;
        c.state = ConnState::Lost;
        out.push_back(Event(c, kEvtLost));
    }
    if (any && world_.reconnectMs == 0) Reconnect(device, out);
    return any;
}

bool ConnectionTable::Reconnect(int device, std::vector<DeviceEvent>& out) {
    if (device < 0 || size_t(device) >= world_.devices.size()) return false;
    bool any = false;
    for (auto& [key, c] : conns_) {
        if (c.device != device || c.state != ConnState::Lost) continue;
        any = true;
        if (world_.infoEvents) out.push_back(Event(c, kEvtInfo2));
        if (world_.devices[device].reachable) {
            c.state = ConnState::LoggedIn;
            out.push_back(Event(c, kEvtReconnected));
        }
    }
    return any;
}

bool ConnectionTable::SetLoginFault(int device, int code) {
    if (device < 0 || size_t(device) >= world_.devices.size()) return false;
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
    if (device < 0 || size_t(device) >= world_.devices.size()) return false;
    world_.devices[device].reachable = reachable;
    for (auto& [key, c] : conns_) {
        if (c.device != device) continue;
        if (!reachable && c.state == ConnState::LoggedIn) {
            c.state = ConnState::Lost;
            out.push_back(Event(c, kEvtLost));
        }
    }
    if (reachable && world_.reconnectMs == 0) Reconnect(device, out);
    return true;
}

int ConnectionTable::Find(const DeviceSelector& sel) const {
    if (!sel.name.empty()) return world_.FindByName(sel.name);
    if (!sel.uid.empty()) return world_.FindByUid(sel.uid);
    if (!sel.address.empty()) return world_.FindByAddress(sel.address, sel.port);
    return -1;
}

const Connection* ConnectionTable::ByKey(uint64_t key) const {
    auto it = conns_.find(key);
    return it == conns_.end() ? nullptr : &it->second;
}

const Connection* ConnectionTable::ByLoginId(int32_t loginId) const {
    if (loginId == 0) return nullptr;
    for (const auto& [key, c] : conns_)
        if (c.loginId == loginId && (c.state == ConnState::LoggedIn || c.state == ConnState::Lost))
            return &c;
    return nullptr;
}

bool ConnectionTable::Online(int32_t loginId) const {
    const Connection* c = ByLoginId(loginId);
    return c && c->state == ConnState::LoggedIn;
}

std::vector<Connection> ConnectionTable::All() const {
    std::vector<Connection> v;
    for (const auto& [key, c] : conns_) v.push_back(c);
    return v;
}

}  // namespace dremsim
