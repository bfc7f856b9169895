/*
 * Decodes H.264 payloads into PictureDesc through one of two back ends, chosen for each frame by
 * the header's codec: FFmpeg when it is 2, otherwise the kit in DecoderEnv. Decode makes or
 * remakes the decoder when the stream's identity changes or the needed kind is absent, then passes
 * the payload on. Kit output may come as separate fields, which FilterField combines into a frame.
 * Creation and destruction of kit decoders are serialised by the environment's decoderLock, while
 * ffLock_ guards the FFmpeg context; where both are held, decoderLock is taken first.
 */
#include "qdplay/stream_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cstring>
#include <new>

namespace qdplay {

int32_t ShowWatermark(const DecoderEnv& env) { return env.watermarkMode.load() ? env.watermarkSeen.load() : 0; }

namespace {

// The entry's text: up to its first zero, its stated size or 16 bytes.
bool EntryIs(const Hi264UserData& entry, const char* expected) {
    size_t limit = std::min<size_t>(entry.size, 16);
    // Without data the entry counts as empty text, whatever size it states.
    if (!entry.data) limit = 0;
    size_t n = 0;
    while (n < limit && entry.data[n] != 0) ++n;
    size_t want = strnlen(expected, 16);
    return n == want && std::memcmp(entry.data, expected, n) == 0;
}

// Rounds up to whole 16-pixel blocks: 1080 gives 68, since 67 blocks would cover only 1072 lines.
uint32_t Units16(uint32_t side) { return (side + 15) / 16; }
int Round16(int n) { return (n + 15) & ~15; }

}  // namespace

// Both of the first two entries must match. A picture with fewer than two leaves the previous
// verdict standing, so watermarkSeen does not drop to 0 between pictures that carry the text.
void CheckWatermark(DecoderEnv& env, const PictureDesc& picture) {
    const Hi264UserData* first = picture.userData;
    if (!first || !first->next) return;
    bool ok = EntryIs(*first, env.watermarkText) && EntryIs(*first->next, env.watermarkText);
    env.watermarkSeen.store(ok ? 1 : 0);
}

// FFmpeg's entry points, looked up by name per instance.
struct StreamDecoder::Ffmpeg {
    const AVCodec* (*findDecoder)(enum AVCodecID) = nullptr;
    AVCodecContext* (*allocContext)(const AVCodec*) = nullptr;
    int (*open)(AVCodecContext*, const AVCodec*, AVDictionary**) = nullptr;
    int (*sendPacket)(AVCodecContext*, const AVPacket*) = nullptr;
    int (*receiveFrame)(AVCodecContext*, AVFrame*) = nullptr;
    void (*freeContext)(AVCodecContext**) = nullptr;
    AVFrame* (*frameAlloc)() = nullptr;
    void (*frameFree)(AVFrame**) = nullptr;
    void (*frameUnref)(AVFrame*) = nullptr;
    AVPacket* (*packetAlloc)() = nullptr;
    void (*packetFree)(AVPacket**) = nullptr;

    const AVCodec* codec = nullptr;
    // Null except between a successful CreateFfmpeg and the next release; Decode takes null as the
    // sign that a context must be made.
    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    bool complete = false;  // every entry point found
};

// The shared hold on modules is taken before any entry point is looked up and is kept in modules_
// as a member.
StreamDecoder::StreamDecoder(DecoderEnv& env) : env_(env), modules_(std::atomic_load(&env.modules)), ff_(new Ffmpeg) {
    Ffmpeg& f = *ff_;
    // A copy: the library's end may clear it meanwhile.
    std::function<void*(const char*)> symbol;
    {
        std::lock_guard<std::mutex> lock(env_.decoderLock);
        symbol = env_.ffmpegSymbol;
    }
    const char* missing = nullptr;
    auto find = [&](auto& slot, const char* name) {
        void* p = symbol ? symbol(name) : nullptr;
        // Only the first missing name is kept for the log, though the remaining lookups still run.
        if (!p && !missing) missing = name;
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(p);
    };
    find(f.findDecoder, "avcodec_find_decoder");
    find(f.allocContext, "avcodec_alloc_context3");
    find(f.open, "avcodec_open2");
    find(f.sendPacket, "avcodec_send_packet");
    find(f.receiveFrame, "avcodec_receive_frame");
    find(f.freeContext, "avcodec_free_context");
    find(f.frameAlloc, "av_frame_alloc");
    find(f.frameFree, "av_frame_free");
    find(f.frameUnref, "av_frame_unref");
    find(f.packetAlloc, "av_packet_alloc");
    find(f.packetFree, "av_packet_free");
    if (missing) {
        // The exchange lets one instance report for all that share this environment. Testing log
        // first means the flag is not used up while there is nobody to report to.
        if (env_.log && !env_.ffmpegMissingLogged.exchange(true)) {
            std::string text = std::string("FFmpeg entry point missing, no FFmpeg pictures: ") + missing;
            env_.log(text.c_str());
        }
        return;
    }
    f.codec = f.findDecoder(AV_CODEC_ID_H264);
    f.frame = f.frameAlloc();
    f.packet = f.packetAlloc();
    f.complete = f.codec && f.frame && f.packet;
}

StreamDecoder::~StreamDecoder() {
    // Runs before ffLock_ is taken because it locks decoderLock itself; the other way round would
    // reverse the order used by Decode and could deadlock.
    DestroyKitDecoder();
    std::lock_guard<std::mutex> lock(ffLock_);
    ReleaseFfmpegContext();
    if (ff_->frame) ff_->frameFree(&ff_->frame);
    if (ff_->packet) ff_->packetFree(&ff_->packet);
}

bool StreamDecoder::hasFfmpegContext() const {
    std::lock_guard<std::mutex> lock(ffLock_);
    return ff_->context != nullptr;
}

bool StreamDecoder::Decode(const NetFrameHeader& header, const uint8_t* payload, uint32_t length,
                           PictureDesc* picture) {
    if (!picture || (!payload && length)) return false;
    bool ffmpeg = header.codec == 2;
    bool changed = std::memcmp(header.magic, magic_, 4) != 0 || header.width != width_ || header.height != height_;
    // A decoder of the kind this frame needs is also made when the other kind created the
    // current identity.
    bool missing = ffmpeg ? !hasFfmpegContext() : handle_ == nullptr;
    if (changed || missing) {
        // Must come before decoderLock is taken, since DestroyKitDecoder locks that same
        // non-recursive mutex.
        if (!ffmpeg) DestroyKitDecoder();
        std::lock_guard<std::mutex> lock(env_.decoderLock);
        // On failure the new identity is not recorded and no decoder of this kind is in place, so
        // the next frame tries again.
        if (!CreateFor(header)) return false;
        std::memcpy(magic_, header.magic, 4);
        width_ = header.width;
        height_ = header.height;
    }
    return ffmpeg ? DecodeFfmpeg(payload, length, picture) : DecodeKit(payload, length, picture);
}

bool StreamDecoder::CreateFor(const NetFrameHeader& header) {
    return header.codec == 2 ? CreateFfmpeg(header) : CreateKit(header);
}

bool StreamDecoder::CreateFfmpeg(const NetFrameHeader& header) {
    std::lock_guard<std::mutex> lock(ffLock_);
    ReleaseFfmpegContext();
    Ffmpeg& f = *ff_;
    if (!f.complete) return true;  // the decode call then gives nothing
    f.context = f.allocContext(f.codec);
    if (!f.context) return false;
    f.context->width = header.width;
    f.context->height = header.height;
    f.context->thread_count = 1;  // no frame-threading delay: each payload gives its own picture
    // A context that failed to open is freed at once, which also nulls the pointer;
    // hasFfmpegContext would otherwise report a usable decoder.
    if (f.open(f.context, f.codec, nullptr) < 0) {
        f.freeContext(&f.context);
        return false;
    }
    return true;
}

void StreamDecoder::ReleaseFfmpegContext() {
    if (ff_->context) ff_->freeContext(&ff_->context);
}

bool StreamDecoder::CreateKit(const NetFrameHeader& header) {
    // The hold is read before the kit: the library's end clears the kit before it lets go.
    std::shared_ptr<void> modules = std::atomic_load(&env_.modules);
    bool watermark = env_.watermarkMode.load() != 0;
    // The kit is copied, so later calls and the final destroy use the same functions that created
    // the handle, even if the environment's kit or watermark mode changes meanwhile. A mode change
    // therefore takes effect only when a decoder is next created.
    const HiKit kit = watermark ? env_.watermark : env_.plain;
    if (!kit.create) return false;
    static const char kKeyPad[8] = {};
    char key[8];
    std::memcpy(key, kKeyPad, sizeof key);
    // At most six characters are copied, and reading stops at a terminator, so the rest of the
    // eight-byte key keeps its padding.
    std::memcpy(key, env_.watermarkKey, std::min<size_t>(strnlen(env_.watermarkKey, 6), 6));
    Hi264UserKey userKey = {0, 8, key, 0};
    Hi264DecAttr attr = {};
    // The kit takes its size in 16-pixel blocks: 1920 x 1080 becomes 120 x 68.
    attr.widthMbs = Units16(header.width);
    attr.heightMbs = Units16(header.height);
    attr.bufferCount = watermark ? 16 : 6;
    attr.userDataMode = watermark ? 3 : 0;
    attr.userKey = watermark ? &userKey : nullptr;
    HI_HDL handle = kit.create(&attr);
    if (!handle) return false;
    if (!kit.frame) {  // creation counts as failed; the handle is not kept
        if (kit.destroy) kit.destroy(handle);
        return false;
    }
    handle_ = handle;
    kit_ = kit;
    kitModules_ = std::move(modules);
    return true;
}

void StreamDecoder::DestroyKitDecoder() {
    if (!handle_) return;
    // Locals are destroyed in reverse order, so declaring this ahead of the lock makes it outlive
    // the lock. If it is the last hold, its release then runs with decoderLock free.
    std::shared_ptr<void> modules;  // let go after the lock
    std::lock_guard<std::mutex> lock(env_.decoderLock);
    if (!kit_.destroy) return;  // the handle is kept
    kit_.destroy(handle_);
    handle_ = nullptr;
    kit_ = HiKit{};
    modules = std::move(kitModules_);
    // With the size zeroed, the next frame of a real size counts as changed.
    width_ = height_ = 0;
    filter_.reset();
    filterOut_.reset();
}

bool StreamDecoder::DecodeFfmpeg(const uint8_t* payload, uint32_t length, PictureDesc* picture) {
    std::lock_guard<std::mutex> lock(ffLock_);
    Ffmpeg& f = *ff_;
    // Decode lets a null payload of length 0 through; FFmpeg would take such a packet as the end
    // of the stream and accept no further input.
    if (!f.complete || !f.context || length == 0) return false;
    f.packet->data = const_cast<uint8_t*>(payload);
    f.packet->size = int(length);
    if (f.sendPacket(f.context, f.packet) < 0) return false;
    // The planes of an earlier picture belong to this frame, so a PictureDesc filled by the
    // previous call must not be used any more.
    f.frameUnref(f.frame);
    // A negative result also covers FFmpeg asking for more input, which here simply means no
    // picture for this payload.
    if (f.receiveFrame(f.context, f.frame) < 0) return false;
    // PictureDesc has a single chroma stride, so U and V must agree. The minimum chroma stride
    // rounds up: a width of 101 needs at least 51. Negative strides fail the same comparisons.
    const AVFrame* fr = f.frame;
    // Sizes come from the decoded frame; only 8-bit 4:2:0 is shown.
    if ((fr->format != AV_PIX_FMT_YUV420P && fr->format != AV_PIX_FMT_YUVJ420P) || fr->width <= 0 ||
        fr->height <= 0 || uint32_t(fr->width) > kMaxPictureSide || uint32_t(fr->height) > kMaxPictureSide ||
        fr->linesize[0] < fr->width || fr->linesize[1] < (fr->width + 1) / 2 || fr->linesize[2] != fr->linesize[1])
        return false;
    std::memset(picture, 0, sizeof *picture);
    picture->y = fr->data[0];
    picture->u = fr->data[1];
    picture->v = fr->data[2];
    picture->width = uint32_t(fr->width);
    picture->height = uint32_t(fr->height);
    picture->yStride = uint32_t(fr->linesize[0]);
    picture->uvStride = uint32_t(fr->linesize[1]);
    return true;
}

// Fetches one picture. Null data with length 0 asks for further output from input already given. A
// need for more data returns false and keeps the decoder, whereas an error, an oversized picture
// or a missing plane also destroys it, so handle_ may be null after a false result.
bool StreamDecoder::KitFrame(const uint8_t* data, uint32_t length, PictureDesc* out) {
    if (!handle_ || !kit_.frame) return false;
    // Cleared first so that planes the kit leaves unset read as null and are caught by the check
    // below.
    std::memset(out, 0, sizeof *out);
    int32_t r = kit_.frame(handle_, data, length, 0, out, 0);
    if (r == HI_H264DEC_NEED_MORE) return false;
    if (r != HI_H264DEC_OK || out->width > kMaxPictureSide || out->height > kMaxPictureSide || !out->y ||
        !out->u || !out->v) {
        DestroyKitDecoder();
        return false;
    }
    return true;
}

bool StreamDecoder::DecodeKit(const uint8_t* payload, uint32_t length, PictureDesc* picture) {
    PictureDesc out;
    if (!KitFrame(payload, length, &out)) return false;
    // A payload may yield several pictures. Each one replaces the last, so the caller gets only
    // the newest.
    if (out.pictureFlag == HI_PICTURE_FRAME) {
        *picture = out;
        while (KitFrame(nullptr, 0, &out)) *picture = out;
        return true;
    }
    bool completed = false;
    do {
        if (out.pictureFlag != HI_PICTURE_TOP_FIELD && out.pictureFlag != HI_PICTURE_BOTTOM_FIELD) {
            *picture = out;  // a frame after a field
            completed = true;
            // In a do-while loop this jumps to the condition, so the next picture is still
            // fetched.
            continue;
        }
        if (!FilterField(out)) return completed;
        // A top field only feeds the filter; the bottom field publishes the frame. The filter and
        // its buffer outlive the call, so the two fields may come in separate payloads, the first
        // of which returns false.
        if (out.pictureFlag == HI_PICTURE_BOTTOM_FIELD) {
            *picture = out;
            picture->y = outY_;
            picture->u = outU_;
            picture->v = outV_;
            // Two fields of 288 lines make a frame of 576. The strides are those of the output
            // buffer, not of the field.
            picture->height = out.height * 2;
            picture->yStride = uint32_t(outYStride_);
            picture->uvStride = uint32_t(outUvStride_);
            completed = true;
        }
    } while (KitFrame(nullptr, 0, &out));
    return completed;
}

// Gives a field to the filter, making it (again) when the field's sizes differ from its own.
bool StreamDecoder::FilterField(const PictureDesc& field) {
    int width = int(field.width), fieldHeight = int(field.height);
    if (filter_ && (filter_->width() != width || filter_->fieldHeight() != fieldHeight ||
                    filterYStride_ != int(field.yStride) || filterUvStride_ != int(field.uvStride))) {
        filter_.reset();
        filterOut_.reset();
    }
    if (!filter_) {
        int yStride = Round16(width), uvStride = Round16((width + 1) / 2);
        // The luma plane has two fields of lines, and each chroma plane has fieldHeight lines
        // because 4:2:0 halves the frame height. For a 360 x 288 field the strides are 368 and
        // 192, giving 368 * 576 + 2 * 192 * 288 + 16 = 322576 bytes.
        size_t bytes = size_t(yStride) * 2 * fieldHeight + 2 * size_t(uvStride) * fieldHeight + 16;
        if (FieldFilter::Create(width, fieldHeight, int(field.yStride), int(field.uvStride), yStride, uvStride,
                                &filter_, filterImpl_) != FieldFilter::kOk)
            return false;
        filterOut_.reset(new (std::nothrow) uint8_t[bytes]);
        if (!filterOut_) {
            // A filter left without its buffer would pass the test above on the next field and
            // skip the allocation, so both are dropped together.
            filter_.reset();
            return false;
        }
        std::memset(filterOut_.get(), 0, bytes);
        outYStride_ = yStride;
        outUvStride_ = uvStride;
        outY_ = filterOut_.get();
        outU_ = outY_ + size_t(yStride) * 2 * fieldHeight;
        outV_ = outU_ + size_t(uvStride) * fieldHeight;
        // The field's own strides are remembered because the filter was created for them; a later
        // field with other strides forces a new one.
        filterYStride_ = int(field.yStride);
        filterUvStride_ = int(field.uvStride);
    }
    return filter_->Process(field.y, field.u, field.v, int(field.pictureFlag), outY_, outU_, outV_) ==
           FieldFilter::kOk;
}

}  // namespace qdplay
