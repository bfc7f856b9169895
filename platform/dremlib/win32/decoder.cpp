/*
 * Turns H.264 access units into pictures through the FFmpeg entry points that LoadCodec gives. A
 * clip file is split by FFmpeg's parser, or the units arrive already split; both ways fill two
 * parallel lists, units and key flags, whose first entry must be a key frame. NextPlanes does the
 * decoding: it sends units around the loop until a picture comes out, and Next and DecodeFrame
 * build on it. Each packet carries its unit's index as timestamp, so a picture can be matched to
 * its frame even when the decoder holds some back.
 */
#include "decoder.h"

#include <mutex>

#include "ffmpeg_codec.h"
#include "shell.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace dremshell {
namespace {

std::wstring MediaDir() {
    HMODULE self = nullptr;
    // The address of this function selects the module that contains it, so the folder is the
    // library's and not the host program's. The reference count stays unchanged, so no FreeLibrary
    // is owed.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&MediaDir), &self);
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
    // A path that does not fit makes GetModuleFileNameW return MAX_PATH; that and 0 both give an
    // empty folder, and the result becomes a relative path.
    std::wstring dir(path, n < MAX_PATH ? n : 0);
    size_t slash = dir.find_last_of(L"\\/");
    dir = slash == std::wstring::npos ? std::wstring() : dir.substr(0, slash + 1);
    return dir + L"DremlibMedia\\";
}

// 64 MiB, which also keeps a clip's size within the DWORD that ReadFile takes.
constexpr size_t kMaxClip = 64u << 20;

}  // namespace

std::wstring ClipPath(int channel, bool sub) {
    wchar_t name[32];
    // Channel 17 with sub set gives 17 % 16 + 1 = 2, hence CH02-sub.h264.
    swprintf(name, 32, L"CH%02d-%ls.h264", channel % 16 + 1, sub ? L"sub" : L"main");
    return MediaDir() + name;
}

struct ClipDecoder::Impl {
    const Codec* codec = nullptr;
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    std::vector<std::vector<uint8_t>> units;  // access units, padded copies made on sending
    std::vector<bool> keys;
    size_t next = 0;
    int64_t shown = -1;  // unit index of the last picture out (the decoder may hold some back)
    uint64_t sent = 0;   // units sent
    std::vector<uint8_t> padded;
    const ClipDecoder::UnitSink* sink = nullptr;  // during DecodeFrame
    const std::atomic<bool>* stop = nullptr;      // during DecodeFrame
    uint64_t budget = UINT64_MAX;                 // during DecodeFrame: sent stays below it

    // Runs for a half-built decoder too, when Create gives up midway, so each pointer is tested
    // before it is freed.
    ~Impl() {
        if (!codec) return;
        if (frame) codec->frameFree(&frame);
        if (packet) codec->packetFree(&packet);
        if (context) codec->freeContext(&context);
    }
};

// Defined here because unique_ptr needs the complete Impl to delete it.
ClipDecoder::~ClipDecoder() = default;

std::unique_ptr<ClipDecoder> ClipDecoder::Create(const void* codecEntries, std::string& why) {
    const Codec* codec = static_cast<const Codec*>(codecEntries);
    std::unique_ptr<ClipDecoder> d(new ClipDecoder);
    d->impl_ = std::make_unique<Impl>();
    Impl& m = *d->impl_;
    m.codec = codec;
    const AVCodec* h264 = codec->findDecoder(AV_CODEC_ID_H264);
    m.context = h264 ? codec->allocContext(h264) : nullptr;
    if (!m.context) {
        why = "no H.264 decoder";
        return nullptr;
    }
    m.context->thread_count = 1;  // one picture out for each unit in
    if (codec->open(m.context, h264, nullptr) < 0) {
        why = "the H.264 decoder does not open";
        return nullptr;
    }
    m.packet = codec->packetAlloc();
    m.frame = codec->frameAlloc();
    if (!m.packet || !m.frame) {
        why = "out of memory";
        return nullptr;
    }
    return d;
}

std::unique_ptr<ClipDecoder> ClipDecoder::FromUnits(std::vector<std::vector<uint8_t>> units, std::string& why) {
    const Codec* codec = LoadCodec(why);
    if (!codec) return nullptr;
    std::unique_ptr<ClipDecoder> d = Create(codec, why);
    if (!d) return nullptr;
    Impl& m = *d->impl_;
    // Must come before the move below, which takes the units away.
    for (const auto& u : units) m.keys.push_back(dremsim::IsKeyFrame(u.data(), u.size()));
    m.units = std::move(units);
    if (m.units.empty() || !m.keys[0]) {
        why = "the frames do not start with a key frame";
        return nullptr;
    }
    return d;
}

std::unique_ptr<ClipDecoder> ClipDecoder::Open(const std::wstring& path, std::string& why) {
    const Codec* codec = LoadCodec(why);
    if (!codec) return nullptr;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        why = "clip missing";
        return nullptr;
    }
    std::vector<uint8_t> data;
    LARGE_INTEGER size{};
    bool ok = GetFileSizeEx(f, &size) && size.QuadPart > 0 && uint64_t(size.QuadPart) <= kMaxClip;
    if (ok) {
        // FFmpeg may read a little past the end of its input, so the buffer gets a zeroed tail;
        // length below leaves that tail out.
        data.resize(size_t(size.QuadPart) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        DWORD got = 0;
        ok = ReadFile(f, data.data(), DWORD(size.QuadPart), &got, nullptr) && got == DWORD(size.QuadPart);
    }
    CloseHandle(f);
    if (!ok) {
        why = "clip unreadable";
        return nullptr;
    }
    const size_t length = size_t(size.QuadPart);
    std::unique_ptr<ClipDecoder> d = Create(codec, why);
    if (!d) return nullptr;
    Impl& m = *d->impl_;
    AVCodecParserContext* parser = codec->parserInit(AV_CODEC_ID_H264);
    if (!parser) {
        why = "out of memory";
        return nullptr;
    }
    // The parser splits the clip into access units once.
    const uint8_t* p = data.data();
    size_t left = length;
    for (;;) {
        uint8_t* out = nullptr;
        int outSize = 0;
        const bool flushing = left == 0;  // the last unit comes out only then
        int used = codec->parse(parser, m.context, &out, &outSize, left ? p : nullptr, int(left), AV_NOPTS_VALUE,
                                AV_NOPTS_VALUE, 0);
        if (used < 0) break;
        p += used;
        left -= size_t(used);
        if (outSize > 0) {
            // Copied, because out points into memory of the parser or of data, and neither
            // outlives this function.
            m.units.emplace_back(out, out + outSize);
            m.keys.push_back(dremsim::IsKeyFrame(out, size_t(outSize)));
        }
        if (flushing && outSize == 0) break;
    }
    codec->parserClose(parser);
    if (m.units.empty() || !m.keys[0]) {
        why = "the clip holds no H.264 starting with a key frame";
        return nullptr;
    }
    return d;
}

bool ClipDecoder::NextPlanes(dremsim::Planes& planes, const std::vector<uint8_t>*& unit, bool& key) {
    Impl& m = *impl_;
    // The bound ends the search when a whole round of the clip, plus two units, yields no picture;
    // budget can end it sooner.
    for (size_t tries = 0; tries < m.units.size() + 2 && m.sent < m.budget; ++tries) {
        if (m.stop && m.stop->load()) return false;
        const size_t i = m.next;
        m.next = (m.next + 1) % m.units.size();
        const auto& u = m.units[i];
        if (u.empty()) continue;  // an empty packet would end the decoder's stream
        m.padded.assign(u.begin(), u.end());
        m.padded.resize(u.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        m.packet->data = m.padded.data();
        m.packet->size = int(u.size());
        // The decoder hands this value back in the frame's pts, which becomes shown.
        m.packet->pts = int64_t(i);
        ++m.sent;
        int sent = m.codec->sendPacket(m.context, m.packet);
        m.packet->data = nullptr;
        m.packet->size = 0;
        // EAGAIN means that output must be read first, so that case goes on to receiveFrame; other
        // errors move on to the next unit.
        if (sent < 0 && sent != AVERROR(EAGAIN)) continue;
        if (sent >= 0 && m.sink) (*m.sink)(u, m.keys[i]);
        if (m.codec->receiveFrame(m.context, m.frame) != 0) continue;
        const AVFrame* f = m.frame;
        m.shown = f->pts;
        if (f->format != AV_PIX_FMT_YUV420P && f->format != AV_PIX_FMT_YUVJ420P) return false;
        planes = dremsim::Planes{f->data[0],     f->data[1],     f->data[2], f->linesize[0],
                                 f->linesize[1], f->linesize[2], f->width,   f->height};
        // This is the unit just sent, while shown names the picture's own unit; the two differ
        // when the decoder delays. The pointer stays valid because the list no longer changes once
        // the decoder is built.
        unit = &u;
        key = m.keys[i];
        return true;
    }
    return false;
}

std::shared_ptr<const dremsim::Planes> ClipDecoder::HoldPlanes() const {
    const Impl& m = *impl_;
    if (!m.frame || !m.frame->data[0]) return nullptr;
    struct Held {
        const Codec* codec = nullptr;
        AVFrame* frame = nullptr;
        dremsim::Planes planes;
        ~Held() { codec->frameFree(&frame); }
    };
    auto held = std::make_shared<Held>();
    held->codec = m.codec;
    // A clone is a new frame that refers to the same pixel buffers, so they outlive the decoder's
    // next receiveFrame, which drops its own reference.
    held->frame = m.codec->frameClone(m.frame);
    const AVFrame* f = held->frame;
    if (!f) return nullptr;
    held->planes = dremsim::Planes{f->data[0],     f->data[1],     f->data[2], f->linesize[0],
                                   f->linesize[1], f->linesize[2], f->width,   f->height};
    // The returned pointer shows the planes but shares ownership of Held, so the last owner to let
    // go frees the cloned frame.
    return std::shared_ptr<const dremsim::Planes>(held, &held->planes);
}

bool ClipDecoder::Next(dremsim::Picture& picture, const std::vector<uint8_t>*& unit, bool& key) {
    dremsim::Planes planes;
    if (!NextPlanes(planes, unit, key)) return false;
    dremsim::I420ToBgr(planes, picture);
    return true;
}

int64_t ClipDecoder::Shown() const { return impl_->shown; }

size_t ClipDecoder::Frames() const { return impl_->units.size(); }

uint64_t ClipDecoder::UnitsDecoded() const { return impl_->sent; }

std::vector<uint32_t> ClipDecoder::UnitSizes() const {
    std::vector<uint32_t> sizes;
    for (const auto& u : impl_->units) sizes.push_back(uint32_t(u.size()));
    return sizes;
}

bool ClipDecoder::DecodeFrame(size_t index, dremsim::Picture& picture, const UnitSink* passed,
                              const std::atomic<bool>* stop) {
    Impl& m = *impl_;
    if (index >= m.units.size()) return false;
    const std::vector<uint8_t>* unit = nullptr;
    bool key = false;
    m.sink = passed;
    m.stop = stop;
    // Resets the per-call fields on each way out, so a later Next neither calls a sink that is
    // gone nor stops at an old budget.
    struct Clear {
        Impl& m;
        ~Clear() {
            m.sink = nullptr;
            m.stop = nullptr;
            m.budget = UINT64_MAX;
        }
    } clear{m};
    dremsim::Planes planes;
    if (passed) {
        // On around the loop: every unit before it is decoded on the way.
        for (size_t n = 0; n < 2 * m.units.size() + 2; ++n) {
            if (!NextPlanes(planes, unit, key)) return false;
            if (m.shown == int64_t(index)) {
                dremsim::I420ToBgr(planes, picture);
                return true;
            }
        }
        return false;
    }
    size_t from = index;
    while (from > 0 && !m.keys[from]) --from;
    // With key frames at 0 and 25 and index 30, a decoder at 27 simply goes on, while one at 31 or
    // 10 is flushed and starts again at 25.
    if (m.next < from || m.next > index) {
        m.codec->flushBuffers(m.context);
        m.next = from;
    }
    // From next 10 to index 12 this allows 2 + 3 = 5 units, 10 to 14: the three needed and two
    // more to push out a delayed picture.
    m.budget = m.sent + (index - m.next) + 3;  // the decoder may hold a picture back
    while (NextPlanes(planes, unit, key)) {
        if (m.shown == int64_t(index)) {
            dremsim::I420ToBgr(planes, picture);
            return true;
        }
        if (m.shown > int64_t(index)) return false;  // passed: the frame itself does not decode
    }
    return false;
}

}  // namespace dremshell
