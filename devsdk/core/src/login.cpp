/*
 * Logs in to a device over TCP: it connects, sends one 40-byte request and collects the reply
 * until it is complete or a deadline passes. AttemptLogin drives the steps and passes received
 * bytes to LoginReplyReader, which checks the packet and turns it into a result code. On
 * acceptance the open socket moves into the result, together with the id code and three words from
 * the reply. LoginPassword and WipeSecret clear password bytes from memory once they are no longer
 * needed.
 */
#include "sorvik/login.h"

#include <chrono>
#include <cstring>

#include "sorvik/qdsy_packet.h"
#include "sorvik/trace.h"
#include "vistrel/bytes.h"

namespace sorvik {
namespace {

// Fills a fixed field of 8 bytes: shorter text is padded with zeros, longer text is cut, and null
// gives eight zeros. Text of 8 characters or more leaves no terminator.
void CopyField8(const char* text, uint8_t* out) {
    std::memset(out, 0, 8);
    if (!text) return;
    for (size_t i = 0; i < 8 && text[i]; ++i) out[i] = uint8_t(text[i]);
}

int RefusalCode(uint32_t infoType) {
    switch (infoType) {
    case 2: return kLoginRefused2;
    case 4: return kLoginRefused4;
    case 5: return kLoginRefused5;
    case 6: return kLoginRefused6;
    default: return kLoginOther;
    }
}

}  // namespace

void WipeSecret(void* p, size_t n) {
    // Writes through a volatile pointer must be carried out, so the compiler cannot drop them as
    // stores to memory that is about to die.
    volatile unsigned char* v = static_cast<volatile unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) v[i] = 0;
}

LoginPassword::LoginPassword(const char* text, size_t size) {
    for (size_t i = 0; text && i < size && i < kWireSize && text[i]; ++i) bytes_[i] = text[i];
}

LoginPassword::LoginPassword(const LoginPassword& other) { std::memcpy(bytes_, other.bytes_, sizeof bytes_); }

// Moving wipes the source, so the password does not stay behind in an object its owner considers
// empty.
LoginPassword::LoginPassword(LoginPassword&& other) noexcept {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    WipeSecret(other.bytes_, sizeof other.bytes_);
}

LoginPassword& LoginPassword::operator=(const LoginPassword& other) {
    if (this != &other) std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    return *this;
}

LoginPassword& LoginPassword::operator=(LoginPassword&& other) noexcept {
    // Without this test a self-move would copy the bytes onto themselves and then wipe them.
    if (this == &other) return *this;
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    WipeSecret(other.bytes_, sizeof other.bytes_);
    return *this;
}

LoginPassword::~LoginPassword() { WipeSecret(bytes_, sizeof bytes_); }

size_t LoginReplyReader::wanted() const { return done_ ? 0 : total_ - have_; }

// Works in two stages: total_ first covers just the packet head, and once that is checked it
// becomes the full size the head announces. Takes no more than wanted() and returns the number of
// bytes used, which is 0 once the reply is done.
size_t LoginReplyReader::Feed(const uint8_t* data, size_t size) {
    size_t take = size < wanted() ? size : wanted();
    if (take == 0) return 0;
    std::memcpy(buf_ + have_, data, take);
    have_ += take;
    if (have_ == kPacketHeadSize && total_ == kPacketHeadSize) {
        PacketHead head;
        // The announced size is limited before any body byte is accepted, so the head cannot make
        // the reader collect more than kMaxLoginReply bytes.
        if (std::memcmp(buf_, "QDSY", 4) != 0 || CheckPacketHead(buf_, have_, &head) != PacketCheck::Ok ||
            head.totalSize > kMaxLoginReply) {
            Trace(">>>>>>>>>>>>>>>>>revv TOTALSIZE = %u----bad head\n", head.totalSize);
            done_ = true;
            code_ = kLoginBadReply;
            return take;
        }
        total_ = head.totalSize;
    }
    if (have_ == total_ && total_ > kPacketHeadSize) Finish();
    return take;
}

void LoginReplyReader::Finish() {
    // Set first, so that each return below ends the reading with whatever code it stored.
    done_ = true;
    PacketHead head;
    if (CheckPacket(buf_, have_, &head) != PacketCheck::Ok) {
        code_ = kLoginBadReply;
        return;
    }
    // Another packet type is a refusal, not a damaged reply, so it gets its own code and the
    // payload is not read.
    if (head.infoType != LOGIN_ACCEPT) {
        code_ = RefusalCode(head.infoType);
        return;
    }
    // An accepted reply must have room for the three 4-byte words read below, which are 12 bytes
    // of payload.
    if (head.totalSize < kPacketOverhead + 12) {
        code_ = kLoginBadReply;
        return;
    }
    vistrel::ByteReader r(buf_ + kPacketHeadSize, 12);
    idCode_ = head.idCode;
    words_.linkWord = r.u32();
    words_.secondWord = r.u32();
    words_.firmware = r.u32();
    code_ = kLoginAccepted;
}

void BuildLoginRequest(const char* user, const char* password, uint8_t out[40]) {
    // The payload is made in its place: no other buffer holds the password.
    uint8_t* payload = out + kPacketHeadSize;
    vistrel::StoreU32(payload, 1);
    CopyField8(user, payload + 4);
    CopyField8(password, payload + 12);
    // The 20 payload bytes are a 4-byte word at 0, the user at 4 and the password at 12. The other
    // 20 of the 40 bytes are left for the framing around them.
    BuildPacket(payload, 20, LOGIN_REQUEST, 0, out, 40);
}

void (*loginRequestSentForTests)(const uint8_t* request, size_t size) = nullptr;

LoginResult AttemptLogin(const LoginParams& params, const Timings& timings) {
    LoginResult result;
    // Timeout is the starting value, so the paths that run out of time can return the result as it
    // stands.
    result.code = kLoginTimedOut;
    int error = 0;
    uint32_t ipv4 = 0;
    std::unique_ptr<TcpSocket> socket = TcpSocket::Create(&error);
    if (!socket) {
        result.code = kLoginNoConnection;
        return result;
    }
    // Lets the caller tell a failure to create a socket from the later ones; LoginSession::Attempt
    // reports an event just for the latter.
    result.hadSocket = true;
    if (!ParseIpv4(params.address, &ipv4)) {
        Trace("login: address is not dotted IPv4, port %u\n", params.port);
        result.code = kLoginNoConnection;
        return result;
    }
    result.ipv4 = ipv4;
    socket->SetReceiveBuffer(524288);
    if ((error = socket->StartConnect(ipv4, params.port)) != 0) {
        Trace("login: connect to port %u failed: %d\n", params.port, error);
        result.code = kLoginNoConnection;
        return result;
    }
    const TcpSocket::Wait w = socket->WaitWritable(timings.connectWaitMs);
    // A refused connect is a failed wait or a pending error, told at once.
    error = socket->PendingError();
    if (w == TcpSocket::Wait::Error || error != 0) {
        Trace("login: connect to port %u failed: %d\n", params.port, error);
        result.code = kLoginNoConnection;
        return result;
    }
    if (w == TcpSocket::Wait::Timeout) return result;

    uint8_t request[40];
    BuildLoginRequest(params.user, params.password, request);
    const long sent = socket->Send(request, sizeof request);
    // The wipe comes before the result of the send is examined, so a failed send clears the buffer
    // too. The test hook therefore receives zeros.
    WipeSecret(request, sizeof request);
    if (loginRequestSentForTests) loginRequestSentForTests(request, sizeof request);
    if (sent != long(sizeof request)) {
        result.code = kLoginSendFailed;
        return result;
    }

    LoginReplyReader reader;
    // One deadline covers the whole reply, however many pieces it arrives in. The division drops
    // part seconds: 5999 ms gives 5 s.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(params.connectTimeoutMs / 1000);
    uint8_t chunk[kMaxLoginReply];
    while (reader.state() == LoginReplyReader::State::NeedMore) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        // Once the time is up the wait is 0, which still picks up bytes that have already arrived.
        const TcpSocket::Wait rw = socket->WaitReadable(left > 0 ? int(left) : 0);
        if (rw == TcpSocket::Wait::Timeout) return result;  // 8
        if (rw == TcpSocket::Wait::Error) {
            result.code = kLoginNoConnection;
            return result;
        }
        // Asks for just the bytes the reply still lacks, so anything sent after it stays in the
        // socket for its next owner.
        long n = socket->Receive(chunk, reader.wanted());
        if (n == TcpSocket::kWouldBlock) continue;
        if (n <= 0) {
            // Closed or failed inside the reply: what came is not a whole reply.
            result.code = kLoginBadReply;
            return result;
        }
        reader.Feed(chunk, size_t(n));
    }
    result.code = reader.code();
    if (result.code == kLoginAccepted) {
        result.idCode = reader.idCode();
        result.words = reader.words();
        // Ownership passes on only here; on the other paths the socket goes away with the local
        // pointer.
        result.socket = std::move(socket);
    }
    return result;
}

}  // namespace sorvik
