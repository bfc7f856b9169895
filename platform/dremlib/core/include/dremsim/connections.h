// Connection state machine of the stand-in, keyed by the address of the
// caller's login block. Pure state: every operation returns the device
// events it causes; the engine delivers them.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dremsim/world.h"

namespace dremsim {

// WM_DEVICE_EVENT codes.
enum EventCode : int {
    kEvtErrPassword = 1,
    kEvtErrConnect = 7,
    kEvtErrDevType = 8,
    kEvtErrAddress = 22,
    kEvtInfo = 200,
    kEvtInfo2 = 205,
    kEvtLoginOk = 201,
    kEvtLoginFailed = 202,
    kEvtLost = 203,
    kEvtReconnected = 204,
    kEvtClosed = 206,
};

// Every login error code the client knows.
constexpr int kLoginErrorCodes[] = {1, 7, 8, 9, 10, 11, 13, 22, 23};

enum class ConnState { Pending, LoggedIn, Failed, Lost, Closed };
const char* StateName(ConnState s);

struct LoginRequest {
    uint64_t key = 0;     // address of the caller's login block
    int type = 0;         // device type of the instance
    int connectType = 0;  // 0 address, 1 UID
    std::string address;
    int port = 0;
    std::string uid;  // unscrambled
    std::string user;
    std::string password;
    std::vector<uint8_t> blob;  // the caller's block as given, returned with events
};

struct DeviceEvent {
    uint64_t key = 0;
    int code = 0;
    int32_t loginId = 0;
    std::vector<uint8_t> blob;
    std::vector<uint8_t> info;  // device information to fill before a login success
    uint64_t serial = 0;        // the connection's, telling a login from a later one of the block
    bool byLogout = false;      // the 206 answering the caller's own logout
};

struct Connection {
    uint64_t key = 0;
    int type = 0;
    int device = -1;  // index in the world, -1 none
    ConnState state = ConnState::Pending;
    int32_t loginId = 0;
    std::vector<uint8_t> blob;
    uint64_t serial = 0;  // new for every login of the block
};

// Picks a device of the world: by name, by address and port, or by UID.
struct DeviceSelector {
    std::string name, address, uid;
    int port = 0;
};

// A device of the world as it stood when asked for: shared, never copied, valid
// after the world changes or is replaced.
using DeviceRef = std::shared_ptr<const SimDevice>;

// Every lookup by login id, login block, device or device address is indexed: a
// call costs the same with 5,000 devices as with 5.
class ConnectionTable {
public:
    explicit ConnectionTable(World world = {});

    const World& world() const { return *world_; }
    // The world as it stands, shared: a later change of it (a password, a device made
    // unreachable, a new world) leaves this one as it was.
    std::shared_ptr<const World> SharedWorld() const { return world_; }
    // A device of the world; null for an index outside it.
    DeviceRef Device(int index) const;
    // Replaces the world; open connections are closed first (206 each).
    std::vector<DeviceEvent> SetWorld(World world);
    // A device user's password as the device now holds it (the next login checks it);
    // false when the device has no such user.
    bool SetUserPassword(int device, const std::string& user, const std::string& password);

    // Starts a login: a pending connection. False when the block already
    // has an open connection (the caller's fault) or the request is unusable.
    bool Begin(const LoginRequest& req, std::string& why);
    // Answers a pending login: the login events.
    std::vector<DeviceEvent> Resolve(uint64_t key);
    // Closes the block's connection in any state: 206. False when none.
    bool Logout(uint64_t key, std::vector<DeviceEvent>& out);
    // Connection loss: 203, then 204 at once while the device answers (with
    // the world's reconnect delay the caller runs Reconnect after it instead).
    bool Drop(int device, std::vector<DeviceEvent>& out);
    // An unreachable device loses its connections (203) and refuses logins;
    // reachable again, lost connections come back (204; with a reconnect delay
    // through Reconnect).
    bool SetReachable(int device, bool reachable, std::vector<DeviceEvent>& out);
    // One reconnect attempt of the device's lost connections: 205 when the
    // world sends information events, then 204 while the device is reachable.
    bool Reconnect(int device, std::vector<DeviceEvent>& out);
    // The login answer of a device asked for by a test: a login error code
    // (kLoginErrorCodes) sent before 202, kLoginHang for no answer at all, 0 none.
    static constexpr int kLoginHang = -1;
    bool SetLoginFault(int device, int code);

    // The device by name (the first of that name), address and port, or UID; -1 when none.
    int Find(const DeviceSelector& sel) const;
    const Connection* ByKey(uint64_t key) const;
    const Connection* ByLoginId(int32_t loginId) const;  // logged in or lost
    // Connection up (logged in) for this login id.
    bool Online(int32_t loginId) const;
    // The login id of the device's first connection (by login block) logged in or lost; 0 none.
    int32_t LoginIdOf(int device) const;
    std::vector<Connection> All() const;

private:
    DeviceEvent Event(const Connection& c, int code) const;
    // The world to change: a copy of it, so that what was handed out stays as it was.
    World& OwnWorld();
    void IndexWorld();
    int FindByAddress(const std::string& address, int port) const;
    void Erase(std::map<uint64_t, Connection>::iterator it);

    std::shared_ptr<World> world_;
    std::map<std::pair<std::string, int>, int> byAddress_;  // the first device at each
    std::unordered_map<std::string, int> byUid_, byName_;
    std::map<uint64_t, Connection> conns_;
    std::unordered_map<int32_t, uint64_t> byLoginId_;       // connections given a login id
    std::unordered_map<int, std::set<uint64_t>> byDevice_;  // connections of a device, by block
    std::map<uint64_t, LoginRequest> pending_;
    std::map<int, int> loginFaults_;  // device index -> code
    int32_t nextLoginId_ = 1;
    uint64_t nextSerial_ = 1;
};

}  // namespace dremsim
