// Client side of the QDSY device simulator (tools/qdsysim) for C++ tests of both builds.
//
// Control: the simulator's control connection (JSON lines). It finds the simulator of the
// test run through the control file that the CTest fixture writes in this build's folder (or
// the file named by QDSYSIM_CONTROL_FILE); tests create their own devices there, so parallel
// tests never meet.
// Link: a plain TCP connection to 127.0.0.1 with bounded waits, for talking to a device port.
// Both are used from one thread at a time and own their sockets.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace qdsysim {

class Link {
public:
    Link() = default;
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Connects to 127.0.0.1:port. False (and *error says why) when it cannot.
    bool Connect(uint16_t port, std::string* error);
    // Sends every byte; false when the connection failed.
    bool Send(const void* data, size_t size);
    // Up to `size` bytes, waiting at most timeoutMs in all; fewer only at a close or the time-out.
    std::vector<uint8_t> Receive(size_t size, int timeoutMs);
    // What the first receive within timeoutMs brings (at most `size` bytes; empty at a close).
    std::vector<uint8_t> ReceiveSome(size_t size, int timeoutMs);
    void Close();

private:
    intptr_t sock_ = -1;
};

class Control {
public:
    // Connects to the run's simulator. False (and *error says why) when it cannot.
    bool Connect(std::string* error);
    // One request, e.g. {{"op", "create_device"}, {"channels", 4}}. The answer carries "ok";
    // an I/O failure gives {"ok": false, "error": ...}.
    nlohmann::json Request(const nlohmann::json& request);

private:
    Link link_;
    std::string pending_;
};

}  // namespace qdsysim
