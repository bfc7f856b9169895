// Bounds-checked reading and writing of little-endian byte records.
// Parsers of outside bytes go through ByteReader: every read checks the
// remaining length, and a failed read leaves the reader failed for good.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace vistrel {

// Little-endian words at a place the caller has checked holds them.
inline uint16_t LoadU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t LoadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t LoadU64(const uint8_t* p) { return LoadU32(p) | uint64_t(LoadU32(p + 4)) << 32; }
inline void StoreU16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void StoreU32(uint8_t* p, uint32_t v) {
    StoreU16(p, uint16_t(v));
    StoreU16(p + 2, uint16_t(v >> 16));
}
inline void StoreU64(uint8_t* p, uint64_t v) {
    StoreU32(p, uint32_t(v));
    StoreU32(p + 4, uint32_t(v >> 32));
}

class ByteReader {
public:
    ByteReader(const void* data, size_t size) : p_(static_cast<const uint8_t*>(data)), size_(data ? size : 0) {}

    size_t size() const { return size_; }
    size_t offset() const { return off_; }
    size_t remaining() const { return ok_ ? size_ - off_ : 0; }
    bool ok() const { return ok_; }

    uint8_t u8() {
        uint8_t v = 0;
        take(&v, 1);
        return v;
    }
    uint16_t u16() {
        uint8_t b[2] = {};
        take(b, 2);
        return LoadU16(b);
    }
    uint32_t u32() {
        uint8_t b[4] = {};
        take(b, 4);
        return LoadU32(b);
    }
    uint64_t u64() {
        uint64_t lo = u32();
        uint64_t hi = u32();
        return lo | hi << 32;
    }
    int32_t i32() { return int32_t(u32()); }

    // Copies n bytes into out; on a short input fills out with zeros and fails.
    bool bytes(void* out, size_t n) { return take(out, n); }
    bool skip(size_t n) { return take(nullptr, n); }
    // Moves to an absolute offset; an offset past the end fails the reader.
    bool seek(size_t off) {
        if (!ok_ || off > size_) return ok_ = false;
        off_ = off;
        return true;
    }
    const uint8_t* here() const { return ok_ ? p_ + off_ : nullptr; }

private:
    bool take(void* out, size_t n) {
        if (!ok_ || n > size_ - off_) {
            ok_ = false;
            if (out) std::memset(out, 0, n);
            return false;
        }
        if (out) std::memcpy(out, p_ + off_, n);
        off_ += n;
        return true;
    }
    const uint8_t* p_;
    size_t size_;
    size_t off_ = 0;
    bool ok_ = true;
};

class ByteWriter {
public:
    void u8(uint8_t v) { buf_.push_back(v); }
    void u16(uint16_t v) {
        u8(uint8_t(v));
        u8(uint8_t(v >> 8));
    }
    void u32(uint32_t v) {
        u16(uint16_t(v));
        u16(uint16_t(v >> 16));
    }
    void u64(uint64_t v) {
        u32(uint32_t(v));
        u32(uint32_t(v >> 32));
    }
    void bytes(const void* p, size_t n) {
        auto b = static_cast<const uint8_t*>(p);
        buf_.insert(buf_.end(), b, b + n);
    }
    void zeros(size_t n) { buf_.insert(buf_.end(), n, 0); }
    // Overwrites 4 bytes at an earlier offset (sizes and counts filled in afterwards).
    void put_u32_at(size_t off, uint32_t v) {
        if (off > buf_.size() || buf_.size() - off < 4) throw std::out_of_range("put_u32_at past the end");
        StoreU32(buf_.data() + off, v);
    }
    size_t size() const { return buf_.size(); }
    const std::vector<uint8_t>& data() const { return buf_; }
    std::vector<uint8_t> take() { return std::move(buf_); }

private:
    std::vector<uint8_t> buf_;
};

}  // namespace vistrel
