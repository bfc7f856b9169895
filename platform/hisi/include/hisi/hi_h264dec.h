// The H.264 decoder kit: hi_h264dec_w.dll and the watermark-capable hi_h264dec_w1.dll.
// One header for both sides: our decoder DLLs (FFmpeg's H.264 decoder inside), the player
// library and the device SDK.
//
// Calling convention: every call is caller-cleans (__cdecl) with an undecorated name.
// A decoder handle belongs to the caller from Hi264DecCreate to Hi264DecDestroy and is used by
// one thread at a time; different handles may be used on different threads at once.
// Pictures and user data returned by Hi264DecFrame belong to the decoder and stay valid until
// the next Hi264DecFrame or Hi264DecDestroy on the same handle.
#pragma once
#include <stddef.h>
#include <stdint.h>

#ifndef HI_CALL
#if defined(_WIN32)
#define HI_CALL __cdecl
#else
#define HI_CALL
#endif
#endif

#ifdef __cplusplus
#define HI_SIZE_CHECK(cond, msg) static_assert(cond, msg)
extern "C" {
#else
#define HI_SIZE_CHECK(cond, msg) _Static_assert(cond, msg)
#endif

typedef void* HI_HDL;  // decoder handle, NULL = none; its value fits in 32 bits

// Results of Hi264DecFrame.
#define HI_H264DEC_OK           0   // a picture is in the output record
#define HI_H264DEC_NEED_MORE   -1   // no picture yet, nothing wrong
#define HI_H264DEC_ERR_HANDLE  -2   // unknown or destroyed handle
#define HI_H264DEC_ERR_ARG     -3   // no output record, or data NULL with a length
#define HI_H264DEC_ERR_DATA    -4   // the data cannot be decoded

// Picture flag of the output record.
#define HI_PICTURE_FRAME         0
#define HI_PICTURE_TOP_FIELD     1  // first field of a frame; the second comes with the next call
#define HI_PICTURE_BOTTOM_FIELD  2

// User-data entry types.
#define HI_USERDATA_UNREGISTERED 5  // SEI user data unregistered; data follows its 16-byte UUID

// The user key of the watermark decoder: four 32-bit values.
typedef struct Hi264UserKey {
    uint32_t reserved0;   // 0
    uint32_t keyLength;   // 8
    const char* key;      // six characters followed by two zero bytes
    uint32_t reserved3;   // 0
} Hi264UserKey;

// The creation record: eight 32-bit values.
typedef struct Hi264DecAttr {
    uint32_t reserved0;         // 0
    uint32_t reserved1;         // 0
    uint32_t widthMbs;          // picture width in 16-pixel units, rounded up (a hint)
    uint32_t heightMbs;         // picture height in 16-pixel units, rounded up (a hint)
    uint32_t bufferCount;       // reference buffers: 6 plain, 16 watermark and device SDK
    uint32_t userDataMode;      // 0, or 3 with the watermark decoder
    const Hi264UserKey* userKey;  // watermark decoder: its user key; otherwise NULL
    uint32_t reserved7;         // 0
} Hi264DecAttr;

// One user-data entry; the list ends at a NULL next.
typedef struct Hi264UserData {
    uint32_t type;               // HI_USERDATA_*
    uint32_t size;               // bytes at data
    const uint8_t* data;
    struct Hi264UserData* next;
} Hi264UserData;

// The output record (88 bytes on the 32-bit build). Planes are 4:2:0: U and V have half the
// width and half the height of Y. A field is reported with the field's height and doubled
// strides over the frame's planes.
typedef struct PictureDesc {
    const uint8_t* y;
    const uint8_t* u;
    const uint8_t* v;
    uint32_t width;
    uint32_t height;
    uint32_t yStride;
    uint32_t uvStride;
    uint32_t reserved28[5];
    uint32_t pictureFlag;        // HI_PICTURE_*
    uint32_t reserved52[7];
    const Hi264UserData* userData;  // first entry (watermark decoder only), or NULL
    uint32_t reserved84;
} PictureDesc;

// Creates a decoder. Returns its handle, or NULL when the record is missing or malformed
// (the watermark decoder also refuses a user key not of the form above) or memory runs out.
HI_HDL HI_CALL Hi264DecCreate(const Hi264DecAttr* attr);

// Decodes Annex B bytes: one access unit, or whole NAL units of one. Length 0 asks for a
// picture the decoder still holds (the second field of an interlaced frame) without draining
// it. The output record is cleared, then filled on
// HI_H264DEC_OK. timeStamp and flags are not used (callers pass 0).
int32_t HI_CALL Hi264DecFrame(HI_HDL handle, const uint8_t* data, uint32_t length, uint64_t timeStamp,
                              PictureDesc* out, uint32_t flags);

// Destroys a decoder and frees its pictures. NULL and unknown handles are ignored (and
// counted, see Hi264DecTestControl).
void HI_CALL Hi264DecDestroy(HI_HDL handle);

// Control entry for tests (not part of the kit's interface).
#define HI_TEST_FORCE_RESULT     1  // the next Hi264DecFrame returns value, untouched record
#define HI_TEST_FORCE_SIZE       2  // the next picture states width value, height value2 (0
                                    // keeps the picture's), with grey planes of that size;
                                    // sides above 16384 are refused
#define HI_TEST_FAIL_CREATE      3  // the next Hi264DecCreate fails
#define HI_TEST_READ_COUNTS      4  // fills counts
#define HI_TEST_RESET            5  // clears forced behaviour and counts (not live handles)

typedef struct Hi264DecCounts {
    uint32_t created;
    uint32_t destroyed;
    uint32_t live;          // handles created and not yet destroyed; > 0 at the end is a leak
    uint32_t badHandles;    // calls with unknown or destroyed handles
} Hi264DecCounts;

// Returns 0, or -1 for an unknown operation or a missing counts record.
int32_t HI_CALL Hi264DecTestControl(int32_t operation, int32_t value, int32_t value2, Hi264DecCounts* counts);

#if defined(_WIN32) && !defined(_WIN64)
HI_SIZE_CHECK(sizeof(Hi264UserKey) == 16, "user key: four 32-bit values");
HI_SIZE_CHECK(sizeof(Hi264DecAttr) == 32, "creation record: eight 32-bit values");
HI_SIZE_CHECK(sizeof(Hi264UserData) == 16, "user-data entry: 16 bytes");
HI_SIZE_CHECK(sizeof(PictureDesc) == 88, "output record: 88 bytes");
HI_SIZE_CHECK(offsetof(PictureDesc, width) == 12, "width at 12");
HI_SIZE_CHECK(offsetof(PictureDesc, uvStride) == 24, "U and V stride at 24");
HI_SIZE_CHECK(offsetof(PictureDesc, pictureFlag) == 48, "picture flag at 48");
HI_SIZE_CHECK(offsetof(PictureDesc, userData) == 80, "first user-data entry at 80");
#endif
HI_SIZE_CHECK(sizeof(Hi264DecCounts) == 16, "counts: four 32-bit values");

#ifdef __cplusplus
}
#endif
