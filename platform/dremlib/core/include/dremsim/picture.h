// Decoded live pictures of the stand-in: 4:2:0 planes to 24-bit BGR, the
// per-channel picture adjustment, 24-bit BMP files, and the H.264 units the
// recordings are made of. Pure functions, any thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vistrel {
class IFileSystem;
}

namespace dremsim {

// A picture as 24-bit BGR rows, top row first, width * 3 bytes each.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgr;
};

// One 4:2:0 frame as the decoder hands it: three planes with their strides;
// the chroma planes have (width + 1) / 2 x (height + 1) / 2 samples.
struct Planes {
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    int yStride = 0;
    int uStride = 0;
    int vStride = 0;
    int width = 0;
    int height = 0;
};

// Limited-range BT.601, each chroma sample for its 2 x 2 pixels. out is resized.
void I420ToBgr(const Planes& in, Picture& out);
// The same into rows stride (at least width * 3) bytes apart at bgr: a DIB's pixels, say.
void I420ToBgrRows(const Planes& in, uint8_t* bgr, int stride);
// The same, one pixel at a time: the reference I420ToBgr's eight-pixel groups match byte for byte.
void I420ToBgrPixelwise(const Planes& in, Picture& out);

// Brightness, contrast, saturation and hue, 0-255 each, 128 leaving the picture as it is.
struct Effects {
    int brightness = 128;
    int contrast = 128;
    int saturation = 128;
    int hue = 128;
    bool Neutral() const { return brightness == 128 && contrast == 128 && saturation == 128 && hue == 128; }
};
void ApplyEffects(const Effects& e, Picture& picture);
// The same on width x height pixels of pixelBytes (3: BGR, 4: BGRX, the fourth left as it is)
// in rows stride bytes apart. Each pixel on its own: adjusting scaled pixels gives the
// pixels of the adjusted picture scaled.
void ApplyEffectsRows(const Effects& e, uint8_t* rows, int stride, int width, int height, int pixelBytes);

// The picture scaled to width x height (nearest pixel); the same when it has that size.
Picture Resized(const Picture& picture, int width, int height);

// Scales part of a picture of 24-bit BGR rows into 32-bit BGRX pixels (X 0), nearest pixel as
// Resized picks it: output pixel (x, y) takes source pixel (left + x * partWidth / width,
// top + y * partHeight / height). Keeps its column and row tables while the geometry holds.
// One per back buffer; not shared between threads.
class BgrxScaler {
public:
    struct Source {
        const uint8_t* bgr = nullptr;
        int stride = 0;    // bytes from one row to the next
        size_t bytes = 0;  // readable bytes from bgr on (the pixels are never read past it)
        // The part, inside the picture.
        int left = 0, top = 0, width = 0, height = 0;
    };
    // Writes width x height pixels to bgrx, rows stride bytes apart. Nothing for an empty part
    // or output.
    void Scale(const Source& in, uint8_t* bgrx, int stride, int width, int height);

private:
    std::vector<uint32_t> columns_;  // byte offset of each output column's source pixel in a row
    std::vector<int> rows_;          // source row of each output row
    int key_[6] = {};
};

// Converts part of a 4:2:0 frame and scales it into 32-bit BGRX pixels (X 0) in one pass,
// converting only the pixels picked: byte for byte what I420ToBgr, then Resized to the
// picture's size (when that is not the frame's), then BgrxScaler over the part give. Keeps
// its tables while the geometry holds. One per back buffer; not shared between threads.
class I420Scaler {
public:
    struct Part {
        int pictureWidth = 0, pictureHeight = 0;  // the frame resized to this first
        int left = 0, top = 0, width = 0, height = 0;  // inside the picture
    };
    // Writes width x height pixels to bgrx, rows stride bytes apart. Nothing for an empty
    // frame, part or output.
    void Scale(const Planes& in, const Part& part, uint8_t* bgrx, int stride, int width, int height);

private:
    std::vector<int> columns_;  // the frame's luma column of each output column
    std::vector<int> rows_;     // the frame's luma row of each output row
    std::vector<uint8_t> y_, u_, v_;  // one output row's samples, gathered
    int key_[10] = {};
};

// The picture as a bottom-up 24-bit BMP file.
std::vector<uint8_t> BmpFile(const Picture& picture);
// Writes a picture file (created or truncated); false when it cannot be written whole,
// and then no file is left under the name.
bool WritePictureFile(vistrel::IFileSystem& fs, const std::string& path, const std::vector<uint8_t>& bytes);

// ---- H.264 (Annex B) ------------------------------------------------------

// True when the access unit holds an IDR slice (a recording may start there).
bool IsKeyFrame(const uint8_t* unit, size_t size);
// The family record leading a recording: an SEI user-data unit (type 5, the
// 16-byte identifier below) carrying "DevType=<t> channels=<a>,<b>,...".
extern const uint8_t kFamilyRecordId[16];
std::vector<uint8_t> FamilyRecord(int devType, const std::vector<int>& channels);
// The text a family record carries, empty when the unit is not one.
std::string ReadFamilyRecord(const uint8_t* unit, size_t size);
// A filler-data unit (type 12) of exactly size bytes (at least 6), start code included.
std::vector<uint8_t> FillerUnit(size_t size);

}  // namespace dremsim
