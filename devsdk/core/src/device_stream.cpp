/*
 * Receives one live channel, shows it and records it. CreateStreamer opens a socket that fills
 * either a byte FIFO or a frame list, and a render thread takes one packet per pass, writes it to
 * the recording and hands it to the decoder and renderer. View and recording share the channel: it
 * is switched on for whichever needs it and off when neither does, with useLock_ keeping those
 * decisions whole. Separate locks guard the socket, renderer, writer and link words. On the FIFO
 * path, long silence makes the render thread reconnect by itself.
 */
#include "sorvik/device_stream.h"

#include <chrono>
#include <cstring>

#include "sorvik/ps_format.h"
#include "sorvik/qdsy_packet.h"
#include "sorvik/trace.h"
#include "vistrel/bytes.h"
#include "vistrel/helper_env.h"

namespace sorvik {

uint64_t StreamClock::NowMs() {
    using namespace std::chrono;
    // The steady clock does not jump when the system time is set, so the silence measured in
    // RenderPass stays right.
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
void StreamClock::SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
uint32_t StreamClock::UnixTime() { return uint32_t(vistrel::GetHelperEnvironment().Now()); }

namespace current_recording {
namespace {
std::mutex g_lock;
// One slot for the whole process: a later Set replaces the writer of an earlier recording,
// whichever stream it belongs to.
std::shared_ptr<PSWriter> g_writer;
}  // namespace

void Set(std::shared_ptr<PSWriter> writer) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_writer = std::move(writer);
}

// Null empties the slot whatever it holds. A given writer is removed only if it is still the
// current one, so a stream that ends does not drop another stream's recording.
void Clear(const PSWriter* writer) {
    std::shared_ptr<PSWriter> old;  // released outside the lock
    std::lock_guard<std::mutex> guard(g_lock);
    if (!writer || g_writer.get() == writer) old = std::move(g_writer);
}

// False means either that no recording is current or that the writer did not take the packet.
bool Push(const uint8_t* packet, uint32_t length) {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_writer && g_writer->PushPacket(packet, length);
}

bool Is(const PSWriter* writer) {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_writer.get() == writer;
}
}  // namespace current_recording

DeviceStream::DeviceStream(Deps deps)
    : deps_(std::move(deps)), clock_(deps_.clock ? deps_.clock : &defaultClock_), work_(new uint8_t[kWorkBufferSize]) {}

DeviceStream::~DeviceStream() {
    Trace("\n>>>>Start---->CDeviceStream::~CDeviceStream()>>>\n");
    // Joins the render thread first, so no frame can be on its way to the writer closed below.
    CloseRealStream();
    std::shared_ptr<PSWriter> writer;
    {
        std::lock_guard<std::mutex> guard(recordLock_);
        writer = std::move(writer_);
    }
    if (writer) {
        // Taken out of the shared slot before it is closed, so Push cannot reach a closed writer.
        current_recording::Clear(writer.get());
        writer->Close(false);
    }
    Trace("\n>>>>End---->CDeviceStream::~CDeviceStream()>>>\n");
}

// The two words change together under the lock, so a reconnect running at the same time does not
// combine an old one with a new one.
void DeviceStream::SetLink(uint32_t idCode, uint32_t linkWord) {
    std::lock_guard<std::mutex> guard(linkLock_);
    idCode_ = idCode;
    linkWord_ = linkWord;
}

void DeviceStream::SetChannelName(const std::wstring& name, const std::string& codePageName) {
    {
        std::lock_guard<std::mutex> guard(recordLock_);
        // Used when the next recording builds its header; a recording already running keeps the
        // name it started with.
        codePageName_ = codePageName.substr(0, 16);
    }
    // Under the lock PlayRealStream reads it with: the renderer never gets a name being changed.
    std::lock_guard<std::mutex> guard(renderLock_);
    name_ = name;
    if (deps_.renderer) deps_.renderer->SetChannelName(name);
}

// Opens the stream on a new socket, or on the existing one after closing it when reconnecting.
// OpenStream runs outside socketLock_, otherwise CloseRealStream could not get in to abort a long
// wait. The local shared pointer keeps the socket alive should the member be cleared meanwhile.
bool DeviceStream::CreateStreamer(uint32_t ipv4, uint16_t port) {
    uint32_t idCode, linkWord;
    {
        std::lock_guard<std::mutex> guard(linkLock_);
        idCode = idCode_;
        linkWord = linkWord_;
    }
    std::shared_ptr<StreamSocket> socket;
    bool made = false;
    {
        // A close under way ends the reconnect: it aborts the socket found here.
        std::lock_guard<std::mutex> guard(socketLock_);
        // Tested under the lock CloseRealStream sets it with: either the close comes first and
        // nothing is opened, or the socket is already in place for it to abort.
        if (stop_) return false;
        if (!socket_) {
            socket_ = std::make_shared<StreamSocket>(deps_.timings);
            made = true;
        }
        socket = socket_;
    }
    if (!made) socket->Close();
    // Exactly one destination is passed, the list in fluency mode and the FIFO otherwise.
    if (OpenStream(*socket, ipv4, port, fluency_ ? nullptr : &fifo_, fluency_ ? &list_ : nullptr, idCode, linkWord,
                   kind_))
        return true;
    DeleteStreamer();
    return false;
}

std::shared_ptr<StreamSocket> DeviceStream::Socket() {
    std::lock_guard<std::mutex> guard(socketLock_);
    return socket_;
}

void DeviceStream::DeleteStreamer() {
    std::lock_guard<std::mutex> guard(renderLock_);
    std::shared_ptr<StreamSocket> socket;
    {
        std::lock_guard<std::mutex> lock(socketLock_);
        // Moved out under the lock and closed after it is released, so Socket() callers do not
        // wait for the close.
        socket = std::move(socket_);
    }
    if (socket) socket->Close();
    Trace("\n--------------------------------------------------------delete socketstream ------------------------\n");
}

// Returns 1 when the stream is open and the render thread runs, otherwise 0. It does not ask for
// the channel; PlayRealStream or SaveRealDataStart does that.
int DeviceStream::OpenRealStream(void* window, const std::string& address, uint16_t port, uint8_t channel,
                                 uint8_t audio, uint32_t kind, bool fluency) {
    if (address.empty()) return 0;
    fluency_ = fluency;
    if (fluency)
        list_.Clear();
    else
        fifo_.Reset();
    window_ = window;
    audio_ = audio;
    uint32_t ipv4 = 0;
    if (!ParseIpv4(address.substr(0, 16).c_str(), &ipv4)) {
        Trace("Get domain ip failed!\n");
        return 0;
    }
    kind_ = kind;
    // Must come before CreateStreamer, which refuses to open while the stop flag of an earlier
    // close is set.
    stop_ = false;
    if (!CreateStreamer(ipv4, port)) return 0;
    // Channel, port and address are stored before the thread starts, because ReConnect reads them
    // there.
    channel_ = channel;
    port_ = port;
    address_ = address;
    // Silence is counted from the opening; a leftover value could trigger a reconnect at once.
    lastFrameMs_ = clock_->NowMs();
    try {
        renderThread_ = std::thread([this] { RenderTask(); });
    } catch (const std::system_error&) {
        return 0;
    }
    return 1;
}

int DeviceStream::ChangeStream(uint8_t channel, uint32_t command) {
    uint32_t value = 0;
    // Command 29 takes a bit mask: channel 1 gives 1, channel 3 gives 4, and above 32 there is no
    // bit, so 0. Other commands carry the channel number itself. Channel 0 sends 0, which the
    // callers here use to switch the stream off.
    if (channel != 0) value = command == 29 ? (channel <= 32 ? 1u << (channel - 1) : 0) : channel;
    uint32_t idCode;
    {
        std::lock_guard<std::mutex> guard(linkLock_);
        idCode = idCode_;
    }
    std::shared_ptr<StreamSocket> socket = Socket();
    return socket ? SendStreamControl(*socket, idCode, command, value) : 0;
}

int DeviceStream::PlayRealStream(void* window) {
    if (window && window != window_) window_ = window;
    {
        std::lock_guard<std::mutex> guard(renderLock_);
        // A view already running also ends in the failure branch, so a second call returns 0 and
        // does not initialise the renderer twice.
        if (!rendering_ && deps_.renderer && deps_.renderer->Init(352, 288, window_)) {
            deps_.renderer->SetChannelName(name_);
            // Decoding has to begin at a key frame, so packets before the next one are skipped.
            keySeen_ = false;
            rendering_ = true;
        } else {
            Trace("\nCDeviceStream::PlayRealStream m_Render.Init Failed\n");
            return 0;
        }
    }
    return ChangeStream(channel_, 29);
}

void DeviceStream::StopRealStream() {
    // Held across the check and the command, so a recording cannot start in between and have its
    // channel switched off.
    std::lock_guard<std::mutex> use(useLock_);
    if (!recording()) ChangeStream(0, 29);  // a running recording keeps the channel going
    std::lock_guard<std::mutex> guard(renderLock_);
    if (deps_.renderer) deps_.renderer->Close();
    rendering_ = false;
}

// The order matters: the stop flag and the abort let the render thread leave its loop, the join
// waits for it, and only then are the renderer and the socket taken away. It must not run on the
// render thread, which would be joining itself.
void DeviceStream::CloseRealStream() {
    ChangeStream(0, 29);
    {
        std::lock_guard<std::mutex> guard(socketLock_);
        stop_ = true;
        // A reconnect of the render thread waiting for the device's answer ends now.
        if (socket_) socket_->Abort();
    }
    if (renderThread_.joinable()) renderThread_.join();
    {
        std::lock_guard<std::mutex> guard(renderLock_);
        if (deps_.renderer) deps_.renderer->Close();
    }
    DeleteStreamer();
    rendering_ = false;
}

// Returns 0 on success and 2 on failure. A running recording is closed first, so if the new file
// cannot be opened no recording is left.
int DeviceStream::SaveRealDataStart(const char* path) {
    if (channel_ < 1 || channel_ > kPsChannels || !path || !deps_.fs) return 2;
    std::lock_guard<std::mutex> use(useLock_);
    std::shared_ptr<PSWriter> old;
    {
        std::unique_lock<std::mutex> guard(recordLock_);
        old = std::move(writer_);
        if (old) {
            current_recording::Clear(old.get());
            old->Close(false);
        }
        std::shared_ptr<PSWriter> writer = std::make_shared<PSWriter>(*deps_.fs);
        uint8_t header[kPsFileHeaderSize];
        // Channels count from 1 in this class but from 0 in the header, so channel 1 is written as
        // 0.
        BuildLiveRecordingHeader(channel_ - 1u, videoStandard_, codePageName_.c_str(), 0, clock_->UnixTime(), header);
        if (!writer->Open(path, header, kPsFileHeaderSize, 1, 0, 0, 0)) return 2;
        writer_ = writer;
        // Released before renderLock_ is taken, so the two locks are never held together and their
        // order cannot cause a deadlock.
        guard.unlock();
        std::lock_guard<std::mutex> render(renderLock_);
        if (deps_.renderer) deps_.renderer->SetRecordMark(true);
    }
    // With a view running the channel is already on; otherwise the recording has to ask for it.
    if (!rendering_) ChangeStream(channel_, 29);
    std::shared_ptr<PSWriter> current;
    {
        std::lock_guard<std::mutex> guard(recordLock_);
        current = writer_;
    }
    current_recording::Set(current);
    return 0;
}

// Returns the writer's verdict on whether the file is whole, and true when nothing was being
// recorded.
bool DeviceStream::SaveRealDataStop() {
    current_recording::Clear(nullptr);
    std::lock_guard<std::mutex> use(useLock_);
    std::shared_ptr<PSWriter> writer;
    bool whole = true;
    {
        std::lock_guard<std::mutex> guard(recordLock_);
        writer = std::move(writer_);
        if (writer) whole = writer->Close(false);
    }
    {
        std::lock_guard<std::mutex> guard(renderLock_);
        if (deps_.renderer) deps_.renderer->SetRecordMark(false);
    }
    // The channel goes off only if no view still needs it.
    if (!rendering_) ChangeStream(0, 29);
    return whole;
}

bool DeviceStream::recording() const {
    std::lock_guard<std::mutex> guard(recordLock_);
    return writer_ != nullptr;
}

int DeviceStream::GetPictureSize(uint32_t* width, uint32_t* height) const {
    if (!width || !height) return 0;
    Trace("\n>>>Start CDeviceStream::GetPictureSize m_nWidth = %d m_nHeight = %d>>>\n", width_.load(), height_.load());
    *width = uint32_t(width_.load());
    *height = uint32_t(height_.load());
    Trace("\n>>>End CDeviceStream::GetPictureSize m_nWidth = %d m_nHeight = %d>>>\n", width_.load(), height_.load());
    return 1;
}

void DeviceStream::WriteFrame(const uint8_t* frame, uint32_t length) {
    // Keeps the writer from being closed or swapped in the middle of a packet.
    std::lock_guard<std::mutex> guard(recordLock_);
    // A packet that cannot be written is lost; the writer remembers it for SaveRealDataStop.
    if (writer_) writer_->PushPacket(frame, length);
}

// Runs on the render thread, from RenderPass. A failed attempt just returns; the next one follows
// after another period of silence.
void DeviceStream::ReConnect() {
    ++reconnects_;
    if (address_.empty()) {
        Trace("ReConnect IP Address is empty!\n");
        return;
    }
    // Leftover bytes of the old connection would otherwise run into the first packet of the new
    // one.
    fifo_.Reset();
    uint32_t ipv4 = 0;
    if (!ParseIpv4(address_.substr(0, 16).c_str(), &ipv4)) {
        Trace("ReConnect Get domain ip failed!\n");
        return;
    }
    if (!CreateStreamer(ipv4, port_)) {
        Trace("ReConnect CreateStreamer failed, address is %2x, port is %d\n", ipv4, int(port_));
        return;
    }
    // The view or the recording may have stopped while the stream opened, their "off" lost with
    // the connection being replaced: the channel is asked for only if one still wants it.
    std::lock_guard<std::mutex> use(useLock_);
    if (!rendering_ && !recording()) return;
    if (channel_ > 0 && !ChangeStream(channel_, 29)) Trace("Reconnect ChangeStream failed!\n");
}

// Handles one packet: fetch, check, record, then decode and show. Recording comes before the view
// test, so it goes on without a view.
void DeviceStream::RenderPass() {
    uint8_t* work = work_.get();
    uint32_t length = 0;
    if (fluency_) {
        lastNode_.reset();
        lastNode_ = list_.GetFrame();
        if (!lastNode_) {
            clock_->SleepMs(10);
            return;
        }
        length = uint32_t(lastNode_->data.size() < kWorkBufferSize ? lastNode_->data.size() : kWorkBufferSize);
        std::memcpy(work, lastNode_->data.data(), length);
    } else {
        length = fifo_.Get(work, kWorkBufferSize);
        if (length == 0) {
            const uint64_t now = clock_->NowMs();
            // Silence matters only while a view or a recording wants the channel; otherwise the
            // device has been told to send nothing.
            if (now - lastFrameMs_ > deps_.silenceMs && (rendering_ || recording())) {
                ReConnect();
                // Reset even after a failed attempt, so attempts stay at least silenceMs apart.
                lastFrameMs_ = clock_->NowMs();
            }
            clock_->SleepMs(10);
            return;
        }
    }
    lastFrameMs_ = clock_->NowMs();
    // A packet without a full header, or larger than the FIFO, cannot be relied on, and later
    // frames may depend on what was lost, so decoding waits for the next key frame.
    if (length > kStreamFifoCapacity || length < kPesPacketHeaderSize) {
        keySeen_ = false;
        return;
    }
    const uint32_t frameChannel = vistrel::LoadU32(work);
    const uint8_t type = work[7];
    const uint8_t kind = work[11];
    const uint32_t payload = vistrel::LoadU32(work + 20);
    // Overwritten before WriteFrame, so the recorded packet carries the audio value given to
    // OpenRealStream.
    work[8] = audio_;
    if (kind == 0) keySeen_ = true;
    // The length test above ensures a full header, so this subtraction cannot wrap; a packet
    // claiming more payload than arrived is dropped.
    if (type == kPacketVideo && keySeen_ && payload <= length - kPesPacketHeaderSize) {
        // The packet counts channels from 0 and channel_ from 1, so packet channel 0 belongs to
        // channel_ 1.
        const bool ours = frameChannel + 1 == channel_;
        if (ours) WriteFrame(work, kPesPacketHeaderSize + payload);
        if (rendering_ && deps_.decoder) {
            if (!ours) return;
            std::lock_guard<std::mutex> guard(renderLock_);
            DecodedPicture picture;
            if (deps_.decoder->Decode(work + kPesPacketHeaderSize, payload, &picture)) {
                width_ = picture.width;
                height_ = picture.height;
                const uint32_t ltime = vistrel::LoadU32(work + 16);
                // Asked again under renderLock_, because StopRealStream may have closed the
                // renderer since the first test.
                if (rendering_ && deps_.renderer) deps_.renderer->Render(picture, ltime);
                Trace("\n>>>>RenderTask lastPts = %u PESHead->ltime = %u>>>\n", ltime, ltime);
            } else {
                Trace("\n-----Dec fail!------\n");
            }
        } else {
            Trace("\n-----m_bRender = %d ;m_hDecoder=%d------\n", int(rendering_.load()), deps_.decoder ? 1 : 0);
        }
    } else {
        Trace("\n-----avtype = %d ;m_bFindIFrame=%d------\n", int(type), int(keySeen_.load()));
    }
    clock_->SleepMs(10);
}

void DeviceStream::RenderTask() {
    while (!stop_) RenderPass();
    lastNode_.reset();
}

}  // namespace sorvik
