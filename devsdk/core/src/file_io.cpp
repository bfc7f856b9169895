/*
 * Provides byte-offset reads and writes over two stores: disk files through std::filebuf, and a
 * map of byte vectors held in memory. Open on either file system hands back an IFile, or null on
 * failure, and the caller then names an offset with each ReadAt and WriteAt. The disk file tracks
 * its own position and size and takes no lock. Memory files share one Store, whose mutex guards
 * the map, the bytes and the write budget that FailWritesAfter sets to make writes fail at a
 * chosen point.
 */
#include "sorvik/file_io.h"

#include <cstdio>
#include <cstring>
#include <fstream>

namespace sorvik {

// The size is checked against maxSize before the buffer grows, so an oversized file costs no
// allocation and leaves out untouched. A short read also returns false, but by then out has been
// resized.
bool ReadWholeFile(IFileSystem& fs, const std::string& path, uint64_t maxSize,
                   std::vector<uint8_t>* out) {
    auto f = fs.Open(path, FileMode::Read);
    if (!f) return false;
    const uint64_t size = f->Size();
    if (size > maxSize) return false;
    out->resize(size_t(size));
    return f->ReadAt(0, out->data(), out->size()) == out->size();
}

namespace {

// A std::filebuf that remembers its position and size, so sequential reads and writes
// cost no seek. A switch between reading and writing always seeks, as the stream needs.
class StdFile : public IFile {
public:
    bool Open(const std::string& path, FileMode mode) {
        // The buffer goes in before the open, because a filebuf that already has a file open may
        // ignore it.
        buf_.pubsetbuf(area_, sizeof area_);
        auto m = std::ios::binary | std::ios::in;
        if (mode == FileMode::CreateReadWrite) m |= std::ios::out | std::ios::trunc;
        if (!buf_.open(path, m)) return false;
        const auto end = buf_.pubseekoff(0, std::ios::end, std::ios::in | std::ios::out);
        if (end < 0) return false;
        size_ = uint64_t(std::streamoff(end));
        // Measuring the size left the stream at the end, so pos_ starts there and a first read at
        // offset 0 seeks.
        pos_ = size_;
        known_ = true;
        return true;
    }

    size_t ReadAt(uint64_t off, void* buf, size_t n) override {
        if (!Seek(off, false)) return 0;
        size_t done = 0;
        while (done < n) {
            const std::streamsize want = std::streamsize(std::min<size_t>(n - done, 1u << 30));
            const std::streamsize got = buf_.sgetn(static_cast<char*>(buf) + done, want);
            if (got <= 0) break;
            done += size_t(got);
        }
        pos_ += done;
        // After a short transfer the stream's place is uncertain, so the next call must seek even
        // if its offset equals pos_.
        if (done != n) known_ = false;
        return done;
    }

    bool WriteAt(uint64_t off, const void* buf, size_t n) override {
        if (off > size_) {
            // Fill the gap so the file never has holes of unknown content.
            if (!Seek(size_, true)) return false;
            static const char zeros[4096] = {};
            // left is fixed before the loop because Put moves size_ as it goes. With size_ 10000
            // and off 20000 the writes are 4096, 4096 and 1808 bytes.
            for (uint64_t left = off - size_; left;) {
                const size_t k = size_t(std::min<uint64_t>(left, sizeof zeros));
                if (!Put(zeros, k)) return false;
                left -= k;
            }
        }
        return Seek(off, true) && Put(buf, n);
    }

    uint64_t Size() override { return size_; }

private:
    bool Seek(uint64_t off, bool write) {
        if (known_ && pos_ == off && writing_ == write) return true;
        writing_ = write;
        // A larger offset would turn negative as a streamoff, so it fails here and the position
        // counts as unknown.
        if (off > uint64_t(INT64_MAX)) return known_ = false;
        known_ = buf_.pubseekpos(std::streamoff(off), std::ios::in | std::ios::out) ==
                 std::streampos(std::streamoff(off));
        pos_ = off;
        return known_;
    }

    bool Put(const void* p, size_t n) {
        size_t done = 0;
        while (done < n) {
            const std::streamsize want = std::streamsize(std::min<size_t>(n - done, 1u << 30));
            const std::streamsize put = buf_.sputn(static_cast<const char*>(p) + done, want);
            if (put <= 0) break;
            done += size_t(put);
        }
        pos_ += done;
        // Overwriting the middle of the file leaves size_ alone; it grows when the write ends past
        // it, even after a partial write.
        if (pos_ > size_) size_ = pos_;
        if (done != n) known_ = false;
        return done == n;
    }

    std::filebuf buf_;
    char area_[1 << 16];
    uint64_t pos_ = 0;
    uint64_t size_ = 0;
    bool known_ = false;
    bool writing_ = false;
};

}  // namespace

std::unique_ptr<IFile> StdFileSystem::Open(const std::string& path, FileMode mode) {
    auto f = std::make_unique<StdFile>();
    if (!f->Open(path, mode)) return nullptr;
    return f;
}

bool StdFileSystem::Remove(const std::string& path) { return std::remove(path.c_str()) == 0; }

// Shares ownership of the store and of its own byte vector, so an open file stays usable after its
// path is removed or replaced.
class MemoryFileSystem::File : public IFile {
public:
    File(std::shared_ptr<Store> store, std::shared_ptr<std::vector<uint8_t>> bytes, bool writable)
        : store_(std::move(store)), bytes_(std::move(bytes)), writable_(writable) {}

    size_t ReadAt(uint64_t off, void* buf, size_t n) override {
        std::lock_guard<std::mutex> lock(store_->mutex);
        if (off >= bytes_->size()) return 0;
        const size_t k = std::min<size_t>(n, bytes_->size() - size_t(off));
        std::memcpy(buf, bytes_->data() + off, k);
        return k;
    }

    bool WriteAt(uint64_t off, const void* buf, size_t n) override {
        std::lock_guard<std::mutex> lock(store_->mutex);
        // The second test keeps off + n from wrapping round in the size computation below.
        if (!writable_ || off > SIZE_MAX - n) return false;
        // A write that does not fit changes no bytes and uses up the budget, so later non-empty
        // writes fail too. With 40 bytes left, a write of 50 fails, and so does a following write
        // of 1.
        if (n > store_->budget - std::min(store_->budget, store_->written)) {
            store_->written = store_->budget;
            return false;
        }
        store_->written += n;
        // Growing the vector fills any gap before off with zeros.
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
    // Creating over an existing path installs a new vector instead of clearing the old one, so
    // files already open keep their contents.
    auto bytes = std::make_shared<std::vector<uint8_t>>();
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

// Returns a copy made under the lock. A missing path and an empty file give the same result;
// Exists tells them apart.
std::vector<uint8_t> MemoryFileSystem::Get(const std::string& path) const {
    std::lock_guard<std::mutex> lock(store_->mutex);
    auto it = store_->files.find(path);
    return it == store_->files.end() ? std::vector<uint8_t>() : *it->second;
}

void MemoryFileSystem::FailWritesAfter(uint64_t budget) {
    std::lock_guard<std::mutex> lock(store_->mutex);
    // The limit is stored as a running total: with 50 bytes already written, a budget of 100
    // becomes 150. The sum stops at UINT64_MAX instead of wrapping.
    store_->budget = budget > UINT64_MAX - store_->written ? UINT64_MAX : store_->written + budget;
}

}  // namespace sorvik
