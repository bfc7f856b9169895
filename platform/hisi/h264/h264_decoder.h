// The decoder kit's insides: one H.264 decoder over FFmpeg's send/receive API (H264Decoder)
// and the kit's handle table with its test controls (DecoderKit), which the two decoder DLLs
// wrap in the Hi264Dec* calls. Portable: the same code runs natively under the sanitizers.
//
// A DecoderKit is safe to call from any thread; one H264Decoder is used by one thread at a
// time. Pictures point into frames the decoder owns until its next Decode or its end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "hisi/hi_h264dec.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace hisi {

class H264Decoder {
public:
    // Null when FFmpeg has no H.264 decoder or memory runs out.
    static std::unique_ptr<H264Decoder> Open(bool reportUserData);
    ~H264Decoder();
    H264Decoder(const H264Decoder&) = delete;
    H264Decoder& operator=(const H264Decoder&) = delete;

    // Hi264DecFrame's contract for one decoder: clears out, then HI_H264DEC_OK with a picture,
    // HI_H264DEC_NEED_MORE, or HI_H264DEC_ERR_DATA (the decoder stays usable).
    int32_t Decode(const uint8_t* data, size_t length, PictureDesc* out);

    // Replaces a reported picture by a grey one of the given size (planes of that size, owned
    // by the decoder until its next call), for tests of callers' size checks.
    void RestateSize(PictureDesc* out, uint32_t width, uint32_t height);

private:
    H264Decoder() = default;
    int32_t Send(const uint8_t* data, size_t length);
    void Report(PictureDesc* out, int flag);

    AVCodecContext* ctx_ = nullptr;
    AVFrame* shown_ = nullptr;        // the picture last reported, kept until the next call
    std::deque<AVFrame*> ready_;      // decoded, not yet reported
    bool bottomPending_ = false;      // shown_'s second field comes with the next call
    bool reportUserData_ = false;
    std::vector<uint8_t> input_;      // the call's data with FFmpeg's zero padding behind it
    std::vector<Hi264UserData> userData_;
    std::vector<uint8_t> greyPlanes_;
};

enum class KitVariant { Plain, Watermark };

class DecoderKit {
public:
    explicit DecoderKit(KitVariant variant) : variant_(variant) {}
    ~DecoderKit();

    HI_HDL Create(const Hi264DecAttr* attr);
    int32_t Frame(HI_HDL handle, const uint8_t* data, uint32_t length, PictureDesc* out);
    void Destroy(HI_HDL handle);
    int32_t Control(int32_t operation, int32_t value, int32_t value2, Hi264DecCounts* counts);

    // True when the watermark decoder's user key has the expected form.
    static bool UserKeyWellFormed(const Hi264UserKey* key);

private:
    std::shared_ptr<H264Decoder> Find(HI_HDL handle);

    const KitVariant variant_;
    std::mutex lock_;
    std::map<uint32_t, std::shared_ptr<H264Decoder>> decoders_;
    uint32_t nextId_ = 1;
    Hi264DecCounts counts_{};
    bool failNextCreate_ = false;
    bool forceResult_ = false;
    int32_t forcedResult_ = 0;
    uint32_t forcedWidth_ = 0, forcedHeight_ = 0;
};

}  // namespace hisi
