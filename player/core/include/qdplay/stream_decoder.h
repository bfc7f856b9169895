// Turns the payload of a video frame into a picture. One StreamDecoder per stream instance,
// used by that instance's decode thread; the DecoderEnv is the library's and outlives every
// decoder. Codec byte 2 goes to FFmpeg's H.264 decoder (entry points looked up by name), every
// other byte to the decoder kit: the plain library, or the watermark library in watermark mode.
// Pictures stay valid until the next Decode or DestroyKitDecoder on the same StreamDecoder.
#pragma once
#include <hisi/hi_h264dec.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "qdplay/field_filter.h"
#include "qdplay/net_frame.h"

namespace qdplay {

// The three calls of one decoder-kit library; a null entry is a call the library lacks.
struct HiKit {
    HI_HDL(HI_CALL* create)(const Hi264DecAttr* attr) = nullptr;
    int32_t(HI_CALL* frame)(HI_HDL handle, const uint8_t* data, uint32_t length, uint64_t timeStamp, PictureDesc* out,
                            uint32_t flags) = nullptr;
    void(HI_CALL* destroy)(HI_HDL handle) = nullptr;
};

struct DecoderEnv {
    HiKit plain;      // hi_h264dec_w.dll, bound when the library loads
    HiKit watermark;  // hi_h264dec_w1.dll; all null when it is missing
    // Looks up an FFmpeg entry point by name in the DLLs loaded at start; null when missing.
    // Replaced under decoderLock (the library's start and end), read under it by each decoder.
    std::function<void*(const char* name)> ffmpegSymbol;
    std::function<void(const char* text)> log;  // optional
    // Keeps the libraries the entry points come from loaded: each decoder takes it when made and
    // with each kit decoder, and lets go once it has freed what they gave it, which may be after
    // the library's end. Published before the entry points it covers, cleared after them.
    // Read and replaced with std::atomic_load / std::atomic_store.
    std::shared_ptr<void> modules;
    std::mutex decoderLock;                     // creation and destruction of kit decoders
    std::atomic<int32_t> watermarkMode{0};
    std::atomic<int32_t> watermarkSeen{0};
    std::atomic<bool> ffmpegMissingLogged{false};
    const char* watermarkKey = "VsMark";      // six characters
    const char* watermarkText = "VistrelMark";  // compared over at most 16 characters
};

// QDShowWaterMark: the seen flag while watermark mode is on, else 0.
int32_t ShowWatermark(const DecoderEnv& env);
// Sets the seen flag from the first two user-data entries of a picture; with fewer entries the
// flag keeps its value. Each entry is read over at most its stated size and 16 bytes.
void CheckWatermark(DecoderEnv& env, const PictureDesc& picture);

constexpr uint32_t kMaxPictureSide = 10000;

class StreamDecoder {
public:
    explicit StreamDecoder(DecoderEnv& env);
    ~StreamDecoder();
    StreamDecoder(const StreamDecoder&) = delete;
    StreamDecoder& operator=(const StreamDecoder&) = delete;

    // Returns true and fills picture when a picture is ready.
    bool Decode(const NetFrameHeader& header, const uint8_t* payload, uint32_t length, PictureDesc* picture);
    // After failures, by StopPlay and flushes: the next kit frame creates a new decoder.
    void DestroyKitDecoder();

    bool hasKitDecoder() const { return handle_ != nullptr; }
    bool hasFfmpegContext() const;
    // Tests: the filter implementation used for field pictures.
    void setFilterImpl(FieldFilter::Impl impl) { filterImpl_ = impl; }

private:
    struct Ffmpeg;
    bool CreateFor(const NetFrameHeader& header);
    bool CreateKit(const NetFrameHeader& header);
    bool CreateFfmpeg(const NetFrameHeader& header);
    void ReleaseFfmpegContext();
    bool DecodeFfmpeg(const uint8_t* payload, uint32_t length, PictureDesc* picture);
    bool DecodeKit(const uint8_t* payload, uint32_t length, PictureDesc* picture);
    // One call of the kit's decode function: true with a picture of sane size in out.
    bool KitFrame(const uint8_t* data, uint32_t length, PictureDesc* out);
    bool FilterField(const PictureDesc& field);

    DecoderEnv& env_;
    const std::shared_ptr<void> modules_;  // env_.modules when made; let go last
    HI_HDL handle_ = nullptr;
    HiKit kit_;                           // the calls of the library handle_ came from
    std::shared_ptr<void> kitModules_;    // env_.modules when handle_ was made; kept until it is freed
    char magic_[4] = {};
    uint16_t width_ = 0, height_ = 0;
    std::unique_ptr<Ffmpeg> ff_;
    mutable std::mutex ffLock_;
    std::unique_ptr<FieldFilter> filter_;
    FieldFilter::Impl filterImpl_ = FieldFilter::Impl::kAuto;
    int filterYStride_ = 0, filterUvStride_ = 0;
    std::unique_ptr<uint8_t[]> filterOut_;
    uint8_t *outY_ = nullptr, *outU_ = nullptr, *outV_ = nullptr;
    int outYStride_ = 0, outUvStride_ = 0;
};

}  // namespace qdplay
