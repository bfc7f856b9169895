/*
 * Decodes H.264 through FFmpeg and serves the decoders by handle. Frame looks up the decoder and
 * runs Decode, which feeds the bytes through Send into the ready_ queue, moves one picture to
 * shown_ and has Report describe it by pointers into that frame. An interlaced frame can take two
 * calls, so shown_ must outlive the first. The kit's lock covers the handle table, counts and test
 * settings but not decoding, so different handles can decode at once.
 */
#include "h264_decoder.h"

#include <cstring>

#include "hisi/annexb.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace hisi {

namespace {

// Largest grey picture a test may ask for: 16384 x 16384.
constexpr uint32_t kMaxForcedSide = 16384;

bool HasStartCode(const uint8_t* data, size_t length) {
    for (size_t i = 0; i + 3 <= length; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) return true;
    }
    return false;
}

// Takes the pointer by reference so that av_frame_free leaves the caller's variable null and a
// repeated call does nothing.
void FreeFrame(AVFrame*& frame) {
    if (frame) av_frame_free(&frame);
}

}  // namespace

std::unique_ptr<H264Decoder> H264Decoder::Open(bool reportUserData) {
    static std::once_flag quiet;
    // The log level is global to FFmpeg, so setting it once serves all decoders in the process.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!codec) return nullptr;
    std::unique_ptr<H264Decoder> d(new H264Decoder);
    d->reportUserData_ = reportUserData;
    d->ctx_ = avcodec_alloc_context3(codec);
    if (!d->ctx_) return nullptr;
    // One thread and no output delay: a picture comes out of the call that completes it.
    d->ctx_->thread_count = 1;
    d->ctx_->flags |= AV_CODEC_FLAG_LOW_DELAY;
    // Calls may carry whole NAL units of an access unit rather than the whole unit.
    d->ctx_->flags2 |= AV_CODEC_FLAG2_CHUNKS;
    // Damaged data is a failure of the call, not a concealed picture.
    d->ctx_->err_recognition |= AV_EF_EXPLODE;
    // Returning here destroys d, and its destructor frees the context.
    if (avcodec_open2(d->ctx_, codec, nullptr) < 0) return nullptr;
    return d;
}

H264Decoder::~H264Decoder() {
    FreeFrame(shown_);
    for (AVFrame* f : ready_) av_frame_free(&f);
    if (ctx_) avcodec_free_context(&ctx_);
}

// Feeds one call's bytes to FFmpeg and moves every picture that comes out to ready_. On failure it
// may leave pictures queued there; Decode discards them.
int32_t H264Decoder::Send(const uint8_t* data, size_t length) {
    // The packet size is an int, so the length and its padding together must stay within
    // INT32_MAX.
    if (!HasStartCode(data, length) || length > size_t(INT32_MAX) - AV_INPUT_BUFFER_PADDING_SIZE) {
        return HI_H264DEC_ERR_DATA;
    }
    // FFmpeg's bit readers may look past the end: give them zeroed padding of our own.
    input_.assign(data, data + length);
    input_.resize(length + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    AVPacket* packet = av_packet_alloc();
    if (!packet) return HI_H264DEC_ERR_DATA;
    packet->data = input_.data();
    // The padding is readable but not counted as data.
    packet->size = int(length);
    int r = avcodec_send_packet(ctx_, packet);
    av_packet_free(&packet);
    int32_t result = r < 0 ? HI_H264DEC_ERR_DATA : HI_H264DEC_OK;
    // Drains until FFmpeg asks for more input, since one packet may release several pictures. It
    // runs after a failed send too, and result keeps that failure.
    for (;;) {
        AVFrame* frame = av_frame_alloc();
        if (!frame) return HI_H264DEC_ERR_DATA;
        r = avcodec_receive_frame(ctx_, frame);
        if (r < 0) {
            av_frame_free(&frame);
            if (r != AVERROR(EAGAIN) && r != AVERROR_EOF) result = HI_H264DEC_ERR_DATA;
            break;
        }
        // Only 8-bit 4:2:0 pictures are ours to report; others count as undecodable data.
        if ((frame->format != AV_PIX_FMT_YUV420P && frame->format != AV_PIX_FMT_YUVJ420P) ||
            frame->width <= 0 || frame->height <= 0) {
            av_frame_free(&frame);
            result = HI_H264DEC_ERR_DATA;
            continue;
        }
        ready_.push_back(frame);
    }
    // Slices before any sequence parameter set cannot be decoded: FFmpeg passes over them.
    if (result == HI_H264DEC_OK && ctx_->width == 0) {
        for (const NalUnit& nal : FindNalUnits(data, length)) {
            // Types 1 to 5 are slice data. Parameter sets sent on their own pass, and the caller
            // gets HI_H264DEC_NEED_MORE.
            if (nal.type >= 1 && nal.type <= 5) return HI_H264DEC_ERR_DATA;
        }
    }
    return result;
}

// Hands out at most one picture or field per call; further ones wait in ready_.
int32_t H264Decoder::Decode(const uint8_t* data, size_t length, PictureDesc* out) {
    std::memset(out, 0, sizeof(*out));
    // While a bottom field is owed, its frame must stay, because Report reads shown_ again below.
    if (!bottomPending_) FreeFrame(shown_);
    if (length > 0) {
        int32_t r = Send(data, length);
        if (r != HI_H264DEC_OK) {
            // Start over at the next data: a half-decoded picture would spoil the next one.
            avcodec_flush_buffers(ctx_);
            for (AVFrame* f : ready_) av_frame_free(&f);
            ready_.clear();
            bottomPending_ = false;
            FreeFrame(shown_);
            return r;
        }
    }
    // The owed field goes out before anything Send has just queued, which keeps pictures in order.
    // The new pictures wait for later calls.
    if (bottomPending_) {
        bottomPending_ = false;
        Report(out, HI_PICTURE_BOTTOM_FIELD);
        return HI_H264DEC_OK;
    }
    if (ready_.empty()) return HI_H264DEC_NEED_MORE;
    // Ownership passes from the queue to shown_, so each frame is freed from one place.
    shown_ = ready_.front();
    ready_.pop_front();
    // Fields only where both have whole 4:2:0 lines, i.e. a height divisible by 4.
    if (shown_->interlaced_frame && shown_->height % 4 == 0) {
        // A 576-line frame gives two fields of 288 luma and 144 chroma lines. At 578 lines a field
        // would have 289 luma lines, so that frame goes out whole.
        bottomPending_ = true;
        Report(out, HI_PICTURE_TOP_FIELD);
    } else {
        Report(out, HI_PICTURE_FRAME);
    }
    return HI_H264DEC_OK;
}

// Describes shown_ without copying pixels. A field is every second line of the frame: with a line
// size of 768 and height 576, the bottom field starts 768 bytes in, steps 1536 and states 288
// lines.
void H264Decoder::Report(PictureDesc* out, int flag) {
    const AVFrame* f = shown_;
    out->y = f->data[0];
    out->u = f->data[1];
    out->v = f->data[2];
    out->width = uint32_t(f->width);
    out->height = uint32_t(f->height);
    out->yStride = uint32_t(f->linesize[0]);
    out->uvStride = uint32_t(f->linesize[1]);
    out->pictureFlag = uint32_t(flag);
    if (flag != HI_PICTURE_FRAME) {
        out->height /= 2;
        out->yStride *= 2;
        out->uvStride *= 2;
        if (flag == HI_PICTURE_BOTTOM_FIELD) {
            out->y += f->linesize[0];
            out->u += f->linesize[1];
            out->v += f->linesize[2];
        }
    }
    if (!reportUserData_) return;
    // User data unregistered, in stream order: the payload after the 16-byte UUID.
    userData_.clear();
    for (int i = 0; i < f->nb_side_data; ++i) {
        const AVFrameSideData* sd = f->side_data[i];
        // Entries under 16 bytes are skipped, as the unsigned subtraction below would wrap.
        if (sd->type != AV_FRAME_DATA_SEI_UNREGISTERED || sd->size < 16) continue;
        userData_.push_back({HI_USERDATA_UNREGISTERED, uint32_t(sd->size - 16), sd->data + 16, nullptr});
    }
    // Linked only once the list is complete: push_back may move the entries and leave earlier next
    // pointers dangling.
    for (size_t i = 0; i + 1 < userData_.size(); ++i) userData_[i].next = &userData_[i + 1];
    out->userData = userData_.empty() ? nullptr : userData_.data();
}

// Runs after Report, whose sizes stand in for a zero side; for a field that is the field's height.
// The picture flag and user data stay as reported.
void H264Decoder::RestateSize(PictureDesc* out, uint32_t width, uint32_t height) {
    if (width == 0) width = out->width;
    if (height == 0) height = out->height;
    if (width == 0 || height == 0 || width > kMaxForcedSide || height > kMaxForcedSide) return;
    // Chroma sides round up: 5 x 3 gives 3 x 2, so the buffer holds 15 + 2 * 6 = 27 bytes, Y then
    // U then V.
    uint32_t cw = (width + 1) / 2, ch = (height + 1) / 2;
    size_t ySize = size_t(width) * height, cSize = size_t(cw) * ch;
    greyPlanes_.assign(ySize + 2 * cSize, 0x80);
    out->y = greyPlanes_.data();
    out->u = out->y + ySize;
    out->v = out->u + cSize;
    out->width = width;
    out->height = height;
    out->yStride = width;
    out->uvStride = cw;
}

// ---------------------------------------------------------------------------

namespace {

HI_HDL HandleOf(uint32_t id) { return reinterpret_cast<HI_HDL>(uintptr_t(id)); }

}  // namespace

DecoderKit::~DecoderKit() = default;

bool DecoderKit::UserKeyWellFormed(const Hi264UserKey* key) {
    // The length is checked before the characters, so eight bytes are read only when the key
    // states eight.
    if (!key || key->keyLength != 8 || !key->key) return false;
    for (int i = 0; i < 6; ++i) {
        if (key->key[i] == 0) return false;
    }
    return key->key[6] == 0 && key->key[7] == 0;
}

HI_HDL DecoderKit::Create(const Hi264DecAttr* attr) {
    {
        std::lock_guard<std::mutex> g(lock_);
        if (failNextCreate_) {
            // Cleared as it is used, so one request fails one creation, even one with a null
            // record.
            failNextCreate_ = false;
            return nullptr;
        }
    }
    if (!attr) return nullptr;
    if (variant_ == KitVariant::Watermark && !UserKeyWellFormed(attr->userKey)) return nullptr;
    // Opened without the lock, so calls on other handles need not wait for it.
    std::shared_ptr<H264Decoder> d = H264Decoder::Open(variant_ == KitVariant::Watermark);
    if (!d) return nullptr;
    std::lock_guard<std::mutex> g(lock_);
    // Handles are small numbers, so that they fit the 32-bit words callers keep them in.
    while (nextId_ == 0 || decoders_.count(nextId_)) ++nextId_;
    // The loop above matters once the counter wraps: 0 would read as a null handle, and an id
    // still in the table would replace a live decoder.
    uint32_t id = nextId_++;
    decoders_[id] = std::move(d);
    ++counts_.created;
    ++counts_.live;
    return HandleOf(id);
}

// Returns a shared reference, so a decoder removed from the table meanwhile lives until the caller
// lets go.
std::shared_ptr<H264Decoder> DecoderKit::Find(HI_HDL handle) {
    std::lock_guard<std::mutex> g(lock_);
    uintptr_t raw = reinterpret_cast<uintptr_t>(handle);
    // Compared before narrowing: on a 64-bit build 0x100000001 would otherwise match handle 1.
    auto it = raw <= UINT32_MAX ? decoders_.find(uint32_t(raw)) : decoders_.end();
    if (it == decoders_.end()) {
        ++counts_.badHandles;
        return nullptr;
    }
    return it->second;
}

int32_t DecoderKit::Frame(HI_HDL handle, const uint8_t* data, uint32_t length, PictureDesc* out) {
    std::shared_ptr<H264Decoder> d = Find(handle);
    if (!d) return HI_H264DEC_ERR_HANDLE;
    if (!out || (!data && length > 0)) return HI_H264DEC_ERR_ARG;
    uint32_t width = 0, height = 0;
    bool restate = false;
    {
        std::lock_guard<std::mutex> g(lock_);
        // A forced result skips Decode, so this call's data never reaches the decoder and its
        // previous picture is kept.
        if (forceResult_) {
            forceResult_ = false;
            std::memset(out, 0, sizeof(*out));
            return forcedResult_;
        }
        restate = forcedWidth_ || forcedHeight_;
        width = forcedWidth_;
        height = forcedHeight_;
    }
    int32_t r = d->Decode(data, length, out);
    // Without a picture the forced size stays set and applies to a later call.
    if (r == HI_H264DEC_OK && restate) {
        d->RestateSize(out, width, height);
        std::lock_guard<std::mutex> g(lock_);
        forcedWidth_ = forcedHeight_ = 0;
    }
    return r;
}

void DecoderKit::Destroy(HI_HDL handle) {
    // Declared before the guard because locals are destroyed in reverse order: the lock is
    // released first, then the decoder.
    std::shared_ptr<H264Decoder> d;
    std::lock_guard<std::mutex> g(lock_);
    uintptr_t raw = reinterpret_cast<uintptr_t>(handle);
    auto it = raw <= UINT32_MAX ? decoders_.find(uint32_t(raw)) : decoders_.end();
    if (it == decoders_.end()) {
        ++counts_.badHandles;
        return;
    }
    d = std::move(it->second);  // freed after the lock is left
    decoders_.erase(it);
    ++counts_.destroyed;
    --counts_.live;
}

// Settings belong to the kit, not to a handle: whichever call comes next uses them up.
int32_t DecoderKit::Control(int32_t operation, int32_t value, int32_t value2, Hi264DecCounts* counts) {
    std::lock_guard<std::mutex> g(lock_);
    switch (operation) {
    case HI_TEST_FORCE_RESULT:
        forceResult_ = true;
        forcedResult_ = value;
        return 0;
    case HI_TEST_FORCE_SIZE:
        // Negative values are refused before the casts would turn them into huge sides. Passing 0
        // for both cancels a pending size.
        if (value < 0 || value2 < 0 || uint32_t(value) > kMaxForcedSide || uint32_t(value2) > kMaxForcedSide) {
            return -1;
        }
        forcedWidth_ = uint32_t(value);
        forcedHeight_ = uint32_t(value2);
        return 0;
    case HI_TEST_FAIL_CREATE:
        failNextCreate_ = true;
        return 0;
    case HI_TEST_READ_COUNTS:
        if (!counts) return -1;
        *counts = counts_;
        return 0;
    case HI_TEST_RESET: {
        forceResult_ = failNextCreate_ = false;
        forcedWidth_ = forcedHeight_ = 0;
        // Kept because the decoders stay in the table; from zero, the next Destroy would wrap the
        // count.
        uint32_t live = counts_.live;
        counts_ = Hi264DecCounts{};
        counts_.live = live;
        return 0;
    }
    default:
        return -1;
    }
}

}  // namespace hisi
