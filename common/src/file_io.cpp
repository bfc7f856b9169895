/*
 * Reads whole files and implements IFile twice, once over a disk file and once over memory. The
 * disk version passes data through a single block that serves either reading or writing at a given
 * time, so each change of direction first flushes or drops it. The memory version keeps its bytes
 * in a store shared by the file system and its open files, under one mutex, and can be told to
 * fail chosen writes or to run out of room.
 */
#include "vistrel/file_io.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace vistrel {

bool ReadWholeFile(IFileSystem& fs, const std::string& path, uint64_t maxSize, std::vector<uint8_t>* out) {
    auto f = fs.Open(path, FileMode::Read);
    if (!f) return false;
    const uint64_t size = f->Size();
    if (size > maxSize) return false;
    out->resize(size_t(size));
    // A short read counts as failure, and out then stays resized with whatever was read.
    return f->ReadAt(0, out->data(), out->size()) == out->size();
}

namespace {

// A file on disk with one block of buffer, used for read-ahead while reading and for
// write-behind while writing sequentially, so that small packets cost no system call
// each. Data that the buffer held and could not write is lost, so from then on every
// write fails: what reached the disk before stays consistent.
class StdFile : public IFile {
public:
    // Requests of at least this size go past the block straight to the stream.
    static constexpr size_t kBlock = 1 << 20;

    // The result of this last flush is lost, so a caller that must know whether its data was
    // written calls Flush itself first.
    ~StdFile() override { Flush(); }

    bool Open(const std::string& path, FileMode mode) {
        // Has to come before the file is opened and used, or the stream may keep a buffer of its
        // own.
        fb_.pubsetbuf(nullptr, 0);  // the block below is the only buffer
        auto m = std::ios::binary | std::ios::in;
        if (mode == FileMode::CreateReadWrite) m |= std::ios::out | std::ios::trunc;
        if (!fb_.open(path, m)) return false;
        writable_ = mode == FileMode::CreateReadWrite;
        const auto end = fb_.pubseekoff(0, std::ios::end, std::ios::in | std::ios::out);
        if (end < 0) return false;
        size_ = uint64_t(std::streamoff(end));
        block_.reset(new char[kBlock]);
        return true;
    }

    // Returns the number of bytes read, which is less than n at the end of the file or on an
    // error. Held writes go to disk first, because the reads below see only what the stream has;
    // if that flush fails, nothing is read.
    size_t ReadAt(uint64_t off, void* buf, size_t n) override {
        if (mode_ == Mode::Writing && !Flush()) return 0;
        auto* out = static_cast<char*>(buf);
        size_t done = 0;
        while (done < n) {
            const uint64_t at = off + done;
            if (mode_ == Mode::Reading && at >= start_ && at < start_ + len_) {
                const size_t k = std::min<size_t>(n - done, size_t(start_ + len_ - at));
                std::memcpy(out + done, block_.get() + (at - start_), k);
                done += k;
                continue;
            }
            // What is left fills at least a block, so it goes directly into the caller's buffer
            // and the block keeps its content.
            if (n - done >= kBlock) return done + RawRead(at, out + done, n - done);
            mode_ = Mode::Reading;
            // The block is refilled from the wanted offset, and the next round copies from it. An
            // empty refill means the end of the file or an error, and ends the loop.
            start_ = at;
            len_ = RawRead(at, block_.get(), kBlock);
            if (len_ == 0) break;
        }
        return done;
    }

    bool WriteAt(uint64_t off, const void* buf, size_t n) override {
        if (failed_ || !writable_) return false;
        // The write could make the read-ahead bytes stale, and Append needs the block for itself.
        if (mode_ == Mode::Reading) Drop();
        // Fill a gap so the file never has holes of unknown content.
        static const char zeros[4096] = {};
        // Append moves size_ forward, which ends the loop. With size_ at 100 and off at 10000, the
        // zeros go out as 4096, 4096 and 1708 bytes.
        while (off > size_) {
            const size_t k = size_t(std::min<uint64_t>(off - size_, sizeof zeros));
            if (!Append(size_, zeros, k)) return false;
        }
        return Append(off, buf, n);
    }

    // With nothing held, this only reports whether an earlier flush failed. After a successful
    // write the mode stays Writing with an empty block, and the next small Append starts a fresh
    // one.
    bool Flush() override {
        if (mode_ != Mode::Writing || len_ == 0) return !failed_;
        const bool ok = RawWrite(start_, block_.get(), len_);
        if (!ok) {
            failed_ = true;
            Drop();
            return false;
        }
        start_ += len_;
        len_ = 0;
        return true;
    }

    uint64_t Size() override { return size_; }

private:
    enum class Mode { None, Reading, Writing };

    // Adds to the held block when the data follows it directly; otherwise the block is flushed
    // first, so writes reach the disk in the order they were made. With 1,048,000 bytes held, a
    // write of 1000 adds 576, flushes the full block and starts a new one with the other 424.
    bool Append(uint64_t off, const void* p, size_t n) {
        if (n == 0) return true;
        auto* bytes = static_cast<const char*>(p);
        if (mode_ == Mode::Writing && off == start_ + len_ && len_ > 0) {
            // Continue the block: fill it up and hand it over whole.
            const size_t k = std::min(n, kBlock - len_);
            std::memcpy(block_.get() + len_, bytes, k);
            len_ += k;
            size_ = std::max<uint64_t>(size_, off + k);
            if (len_ == kBlock && !Flush()) return false;
            off += k;
            bytes += k;
            n -= k;
            if (n == 0) return true;
        } else if (!Flush()) {
            return false;
        }
        // The block is empty by this point, so a direct write cannot overtake held data.
        if (n >= kBlock) {
            if (!RawWrite(off, bytes, n)) return false;
        } else {
            mode_ = Mode::Writing;
            start_ = off;
            len_ = n;
            std::memcpy(block_.get(), bytes, n);
        }
        size_ = std::max<uint64_t>(size_, off + n);
        return true;
    }

    // Forgets the block without writing it. That is right for read-ahead data, and for held bytes
    // whose write has already failed.
    void Drop() {
        mode_ = Mode::None;
        len_ = 0;
    }

    // Skips the reposition when the stream is already there and moving in the same direction. A
    // file stream needs a reposition between reading and writing, so a change of direction seeks
    // even at the same offset.
    bool Seek(uint64_t off, bool write) {
        if (known_ && pos_ == off && writing_ == write) return true;
        writing_ = write;
        // Such an offset does not fit the signed stream offset.
        if (off > uint64_t(INT64_MAX)) return known_ = false;
        known_ =
            fb_.pubseekpos(std::streamoff(off), std::ios::in | std::ios::out) == std::streampos(std::streamoff(off));
        pos_ = off;
        return known_;
    }

    size_t RawRead(uint64_t off, char* p, size_t n) {
        if (!Seek(off, false)) return 0;
        size_t done = 0;
        while (done < n) {
            const std::streamsize got = fb_.sgetn(p + done, std::streamsize(std::min<size_t>(n - done, 1u << 30)));
            if (got <= 0) break;
            done += size_t(got);
        }
        pos_ += done;
        // After a short transfer the stream's real position is in doubt, so the next Seek must
        // reposition.
        if (done != n) known_ = false;
        return done;
    }

    bool RawWrite(uint64_t off, const void* p, size_t n) {
        if (!Seek(off, true)) return false;
        size_t done = 0;
        // Goes on after partial writes, in pieces of at most 1 GiB; a piece that writes nothing
        // ends the loop and makes the result false.
        while (done < n) {
            const std::streamsize put =
                fb_.sputn(static_cast<const char*>(p) + done, std::streamsize(std::min<size_t>(n - done, 1u << 30)));
            if (put <= 0) break;
            done += size_t(put);
        }
        pos_ += done;
        if (done != n) known_ = false;
        return done == n;
    }

    std::filebuf fb_;
    std::unique_ptr<char[]> block_;
    // Says what the block holds; start_ and len_ describe it in both directions.
    Mode mode_ = Mode::None;
    uint64_t start_ = 0;  // file offset of the block's first byte
    size_t len_ = 0;      // bytes held
    uint64_t size_ = 0;   // including bytes still held
    uint64_t pos_ = 0;    // position of the stream
    // True while pos_ can be relied on; cleared after a failed seek or a short transfer.
    bool known_ = false;
    bool writing_ = false;
    // Set when held data could not be written, and not cleared again.
    bool failed_ = false;
    bool writable_ = false;
};

}  // namespace

std::unique_ptr<IFile> StdFileSystem::Open(const std::string& path, FileMode mode) {
    auto f = std::make_unique<StdFile>();
    if (!f->Open(path, mode)) return nullptr;
    return f;
}

bool StdFileSystem::Remove(const std::string& path) { return std::remove(path.c_str()) == 0; }

// Shares ownership of its bytes and of the store, so an open file still works after its path is
// removed or replaced.
class MemoryFileSystem::File : public IFile {
public:
    File(std::shared_ptr<Store> store, std::shared_ptr<std::vector<uint8_t>> bytes, bool writable)
        : store_(std::move(store)), bytes_(std::move(bytes)), writable_(writable) {}

    size_t ReadAt(uint64_t off, void* buf, size_t n) override {
        std::lock_guard<std::mutex> lock(store_->mutex);
        if (n == 0 || off >= bytes_->size()) return 0;
        const size_t k = std::min<size_t>(n, bytes_->size() - size_t(off));
        std::memcpy(buf, bytes_->data() + off, k);
        return k;
    }

    bool WriteAt(uint64_t off, const void* buf, size_t n) override {
        std::lock_guard<std::mutex> lock(store_->mutex);
        // Keeps off + n from wrapping around. A write refused here is not counted in writes.
        if (!writable_ || off > SIZE_MAX - n) return false;
        const uint64_t call = ++store_->writes;
        // failAt of 0 means no planned failure. With failAt at 3, the third write fails, and with
        // failAfter set so does each later one.
        if (store_->failAt && (call == store_->failAt || (store_->failAfter && call > store_->failAt))) return false;
        // A write that does not fit stores nothing and uses up the rest of the budget. With a
        // budget of 100 and 90 written, a write of 20 fails, and then so does one of 5, though 5
        // would have fitted before.
        if (n > store_->budget - std::min(store_->budget, store_->written)) {
            store_->written = store_->budget;
            return false;
        }
        store_->written += n;
        // Growing the vector fills a gap before off with zeros, as the disk version does.
        if (bytes_->size() < off + n) bytes_->resize(size_t(off + n));
        if (n) std::memcpy(bytes_->data() + off, buf, n);
        return true;
    }

    uint64_t Size() override {
        std::lock_guard<std::mutex> lock(store_->mutex);
        return bytes_->size();
    }

private:
    std::shared_ptr<Store> store_;
    std::shared_ptr<std::vector<uint8_t>> bytes_;
    bool writable_;
};

std::unique_ptr<IFile> MemoryFileSystem::Open(const std::string& path, FileMode mode) {
    std::lock_guard<std::mutex> lock(store_->mutex);
    auto it = store_->files.find(path);
    if (mode == FileMode::Read) {
        if (it == store_->files.end()) return nullptr;
        return std::make_unique<File>(store_, it->second, false);
    }
    if (failCreate_) return nullptr;
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    // Puts in a new vector instead of clearing the old one, so files already open on this path
    // keep their content.
    store_->files[path] = bytes;
    return std::make_unique<File>(store_, bytes, true);
}

bool MemoryFileSystem::Remove(const std::string& path) {
    std::lock_guard<std::mutex> lock(store_->mutex);
    return store_->files.erase(path) != 0;
}

void MemoryFileSystem::Put(const std::string& path, std::vector<uint8_t> bytes) {
    std::lock_guard<std::mutex> lock(store_->mutex);
    store_->files[path] = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
}

bool MemoryFileSystem::Exists(const std::string& path) const {
    std::lock_guard<std::mutex> lock(store_->mutex);
    return store_->files.count(path) != 0;
}

std::vector<uint8_t> MemoryFileSystem::Get(const std::string& path) const {
    std::lock_guard<std::mutex> lock(store_->mutex);
    auto it = store_->files.find(path);
    // Returns a copy, and an empty one for a missing file; Exists tells that apart from an empty
    // file.
    return it == store_->files.end() ? std::vector<uint8_t>() : *it->second;
}

uint64_t MemoryFileSystem::WriteCount() const {
    std::lock_guard<std::mutex> lock(store_->mutex);
    return store_->writes;
}

// k counts from the store's first write, not from this call, so add WriteCount() to aim at a
// coming write.
void MemoryFileSystem::FailWrite(uint64_t k, bool andAfter) {
    std::lock_guard<std::mutex> lock(store_->mutex);
    store_->failAt = k;
    store_->failAfter = andAfter;
}

void MemoryFileSystem::FailWritesAfter(uint64_t budget) {
    std::lock_guard<std::mutex> lock(store_->mutex);
    // The budget is relative to what has been written so far, and stops at the maximum instead of
    // wrapping.
    store_->budget = budget > UINT64_MAX - store_->written ? UINT64_MAX : store_->written + budget;
}

}  // namespace vistrel
