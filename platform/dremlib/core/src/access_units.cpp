/*
 * Cuts an H.264 byte stream, fed in pieces of any size, into pictures with the units that lead
 * them. A picture reaches the sink only when the start of the next is seen, so Finish must flush
 * the last.
 */
#include "dremsim/access_units.h"

namespace dremsim {

void AccessUnitSplitter::Feed(const uint8_t* bytes, size_t size, const Sink& sink) {
    buf_.insert(buf_.end(), bytes, bytes + size);
    fed_ += size;
    Scan(false, sink);
}

void AccessUnitSplitter::Finish(const Sink& sink) {
    Scan(true, sink);
    if (slice_) sink(buf_.data(), buf_.size(), key_);
    buf_.clear();
    scan_ = 0;
    slice_ = key_ = false;
}

void AccessUnitSplitter::Scan(bool atEnd, const Sink& sink) {
    const uint8_t* s = buf_.data();
    const size_t n = buf_.size();
    size_t start = 0;  // of the open unit
    size_t i = scan_;
    while (i + 2 < n) {
        // A byte above 1 fits nowhere in 00 00 01, so no start code begins at i, i+1 or i+2.
        if (s[i + 2] > 1) {
            i += 3;
            continue;
        }
        if (s[i + 2] != 1 || s[i + 1] != 0 || s[i] != 0) {
            ++i;
            continue;
        }
        // A start code at i; a slice's first header byte is needed too.
        if (i + 4 >= n && !atEnd) break;
        const int type = i + 3 < n ? s[i + 3] & 0x1F : 0;
        const bool slice = type == 1 || type == 2 || type == 5;
        // 00 00 00 01 is cut before its first zero, which belongs to the unit it opens.
        const size_t at = i > start && s[i - 1] == 0 ? i - 1 : i;
        if (slice && i + 4 >= n) {  // the stream ends inside a slice's header: left out
            buf_.resize(at);
            break;
        }
        // Exp-Golomb codes 0 as a single 1 bit, hence the top bit.
        const bool newPicture = slice && (s[i + 4] & 0x80);  // first_mb_in_slice == 0
        if (slice_ && (newPicture || type == 6 || type == 7 || type == 8 || type == 9)) {
            sink(s + start, at - start, key_);
            start = at;
            slice_ = key_ = false;
        }
        slice_ = slice_ || slice;
        key_ = key_ || type == 5;
        i += 3;
    }
    // Pointers given to the sink are stale from here.
    if (start) buf_.erase(buf_.begin(), buf_.begin() + std::ptrdiff_t(start));
    scan_ = i - start;
}

}  // namespace dremsim
