// One login attempt: connect the command connection, send LOGIN_REQUEST, read the reply.
// Runs on the login thread; blocks for at most the connect wait plus the reply wait.
// The user name and the password never reach a trace.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "sorvik/command_connection.h"
#include "sorvik/tcp_socket.h"
#include "sorvik/timings.h"

namespace sorvik {

// Zeroes n bytes at p with stores the compiler keeps even when p's object ends right after: for
// buffers that held a password.
void WipeSecret(void* p, size_t n);

// The password a login sends: its first 8 bytes up to a zero (the wire field), which a login
// session keeps for the logins after a loss. Wiped when it goes; a moved-from one is wiped too.
class LoginPassword {
public:
    static constexpr size_t kWireSize = 8;

    LoginPassword() = default;
    // Reads at most size bytes of text, and only up to a zero.
    explicit LoginPassword(const char* text, size_t size = kWireSize);
    LoginPassword(const LoginPassword& other);
    LoginPassword(LoginPassword&& other) noexcept;
    LoginPassword& operator=(const LoginPassword& other);
    LoginPassword& operator=(LoginPassword&& other) noexcept;
    ~LoginPassword();

    const char* c_str() const { return bytes_; }

private:
    char bytes_[kWireSize + 1] = {};
};

// Outcome codes, as the library's last error and the device event report them.
enum LoginCode : int {
    kLoginAccepted = 0,
    kLoginOther = 1,         // reply of another type
    kLoginNoConnection = 7,  // socket, refused connect, wait error; also no DEVICE_INFO
    kLoginTimedOut = 8,      // no connection in time, or no reply within the reply wait
    kLoginRefused4 = 9,
    kLoginRefused5 = 10,
    kLoginRefused6 = 11,
    kLoginRefused2 = 13,
    kLoginSendFailed = 22,
    kLoginBadReply = 23,  // bad magic, TotalSize below 20 or above 145, accept of fewer than 3 words
};

constexpr uint32_t kMaxLoginReply = 145;  // head + 129 bytes

// Reads one login reply from bytes in any split and never asks for a byte beyond it, so the
// DEVICE_INFO that follows an accept stays on the socket.
class LoginReplyReader {
public:
    enum class State { NeedMore, Done };
    // Bytes the reader still needs (0 when done).
    size_t wanted() const;
    // Takes up to wanted() bytes; returns how many it took.
    size_t Feed(const uint8_t* data, size_t size);
    State state() const { return done_ ? State::Done : State::NeedMore; }
    // When done: kLoginAccepted or the refusal / fault code.
    int code() const { return code_; }
    uint32_t idCode() const { return idCode_; }
    const LoginWords& words() const { return words_; }

private:
    void Finish();
    uint8_t buf_[kMaxLoginReply] = {};
    size_t have_ = 0;
    uint32_t total_ = 16;
    bool done_ = false;
    int code_ = kLoginBadReply;
    uint32_t idCode_ = 0;
    LoginWords words_;
};

struct LoginParams {
    const char* address = nullptr;  // dotted IPv4 text
    uint16_t port = 0;
    const char* user = nullptr;        // first 8 bytes go on the wire
    const char* password = nullptr;    // first 8 bytes go on the wire
    uint32_t connectTimeoutMs = 5000;  // reply wait in whole seconds
};

struct LoginResult {
    int code = kLoginTimedOut;
    bool hadSocket = false;             // false: no socket could be made (no event is reported)
    std::unique_ptr<TcpSocket> socket;  // the logged-in socket when accepted
    uint32_t ipv4 = 0;
    uint32_t idCode = 0;
    LoginWords words;
};

// Builds the 40-byte LOGIN_REQUEST into out (the caller wipes it after use: it holds the password).
void BuildLoginRequest(const char* user, const char* password, uint8_t out[40]);
// For tests: called by a login attempt right after its request was sent (or failed to go) and
// wiped, with the request's buffer. Null by default.
extern void (*loginRequestSentForTests)(const uint8_t* request, size_t size);

LoginResult AttemptLogin(const LoginParams& params, const Timings& timings);

}  // namespace sorvik
