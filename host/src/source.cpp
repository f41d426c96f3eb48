#include "mwmac_host/source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <atomic>
#include <csetjmp>
#include <csignal>
#include <filesystem>
#include <mutex>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mwhost {

// All or nothing: an end or an error before count bytes gives false, though the buffer may already
// be partly filled. A count of 0 succeeds without a read.
bool ByteSource::ReadExact(uint64_t offset, void *buffer, size_t count) {
    auto *out = static_cast<uint8_t *>(buffer);
    while (count > 0) {
        int64_t got = ReadAt(offset, out, count);
        if (got <= 0) return false;
        out += got;
        offset += static_cast<uint64_t>(got);
        count -= static_cast<size_t>(got);
    }
    return true;
}

// ------------------------------------------------------------ file

namespace {
uint64_t SizeOf(std::FILE *file) {
    if (fseeko(file, 0, SEEK_END) != 0) return 0;
    off_t end = ftello(file);
    return end < 0 ? 0 : static_cast<uint64_t>(end);
}

// A read from a mapping runs off the file's end when someone cuts the file
// after it was mapped: the kernel then raises SIGBUS. The copy out of the
// mapping is the only code that touches mapped pages, and it runs with a
// landing place set for its thread; the handler jumps back there when the
// fault lies in the range being copied, and leaves every other SIGBUS to
// the handler that was there before (or the default, ending the process).
struct CopyGuard {
    sigjmp_buf landing;
    volatile std::sig_atomic_t active = 0;
    const uint8_t *volatile from = nullptr;
    const uint8_t *volatile to = nullptr;
    const uint8_t *volatile fault = nullptr;
};
thread_local CopyGuard tCopyGuard;
struct sigaction gBusBefore;

void OnBusError(int signal, siginfo_t *info, void *context) {
    CopyGuard &g = tCopyGuard;
    const auto *at = static_cast<const uint8_t *>(info->si_addr);
    if (g.active && at >= g.from && at < g.to) {
        g.active = 0;
        g.fault = at;
        siglongjmp(g.landing, 1);
    }
    if (gBusBefore.sa_flags & SA_SIGINFO) {
        if (gBusBefore.sa_sigaction != nullptr) return gBusBefore.sa_sigaction(signal, info, context);
    } else if (gBusBefore.sa_handler != SIG_DFL && gBusBefore.sa_handler != SIG_IGN) {
        return gBusBefore.sa_handler(signal);
    }
    // Returning runs the faulting instruction again, now with the default.
    std::signal(SIGBUS, SIG_DFL);
}

void InstallBusHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = &OnBusError;
        // Not deferred: the jump back leaves the signal mask as it was, so
        // no mask has to be saved and restored around every copy.
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &gBusBefore);
    });
}

// Copies count bytes from the mapping; false, with *fault where it ran off
// the file, when they are no longer all there.
bool CopyFromMapping(uint8_t *out, const uint8_t *from, size_t count, const uint8_t **fault) {
    CopyGuard &g = tCopyGuard;
    g.from = from;
    g.to = from + count;
    if (sigsetjmp(g.landing, 0) != 0) {
        *fault = g.fault;
        return false;
    }
    g.active = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(out, from, count);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g.active = 0;
    return true;
}

size_t PageSize() {
    static const size_t page = [] {
        long p = ::sysconf(_SC_PAGESIZE);
        return p > 0 ? static_cast<size_t>(p) : size_t(4096);
    }();
    return page;
}

} // namespace

std::unique_ptr<FileSource> FileSource::Open(const std::string &path, std::string *error) {
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        if (error) *error = std::strerror(errno);
        return nullptr;
    }
    return std::make_unique<FileSource>(file);
}

FileSource::FileSource(std::FILE *file) : file_(file), fd_(fileno(file)) {
    size_ = SizeOf(file_);
    Map();
}

FileSource::FileSource(std::FILE *file, uint64_t size) : file_(file), fd_(fileno(file)), size_(size) { Map(); }

FileSource::FileSource(int fd, uint64_t size) : fd_(fd), size_(size) { Map(); }

FileSource::~FileSource() {
    if (map_) ::munmap(const_cast<uint8_t *>(map_), static_cast<size_t>(size_));
    if (file_) std::fclose(file_);
    else if (fd_ >= 0) ::close(fd_);
}

void FileSource::Map() {
    // Only the size the file had when it was measured is mapped; an empty
    // file, or one bigger than the address space, is read as before.
    if (size_ == 0 || size_ > SIZE_MAX / 2) return;
    if (size_ <= kReadWholeUpTo) {
        // One byte more than the size is asked for, so that a file grown
        // since it was measured shows so, as fewer bytes show one cut
        // since (SizeChanged says both). After this one read nothing the
        // file does changes what is read of it.
        const size_t ask = static_cast<size_t>(size_) + 1;
        whole_.reset(new uint8_t[ask]);
        uint64_t got = 0;
        // A regular file's read comes back short only at its end.
        while (got < size_) {
            const int64_t n = ReadFile(got, whole_.get() + got, ask - static_cast<size_t>(got));
            if (n <= 0) {
                wholeFailed_ = n < 0;
                break;
            }
            got += static_cast<uint64_t>(n);
        }
        grown_ = got > size_;
        readable_ = std::min(got, size_);
        return;
    }
    InstallBusHandler();
    void *p = ::mmap(nullptr, static_cast<size_t>(size_), PROT_READ, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED) return;
    (void)::madvise(p, static_cast<size_t>(size_), MADV_SEQUENTIAL);
    map_ = static_cast<const uint8_t *>(p);
    readable_ = size_;
}

int64_t FileSource::ReadMapped(uint64_t offset, uint8_t *out, size_t count) {
    for (;;) {
        if (offset >= readable_) return 0;
        const size_t n = static_cast<size_t>(std::min<uint64_t>(count, readable_ - offset));
        const uint8_t *fault = nullptr;
        if (CopyFromMapping(out, map_ + offset, n, &fault)) {
            ReleaseBehind(offset);
            return static_cast<int64_t>(n);
        }
        // The file was cut: nothing from the faulting page on is there.
        const uint64_t cut = static_cast<uint64_t>(fault - map_);
        readable_ = std::min<uint64_t>(readable_, cut - cut % PageSize());
    }
}

void FileSource::ReleaseBehind(uint64_t offset) {
    if (offset < releaseFrom_) {
        // A reader went back: those pages are in memory again.
        releaseFrom_ = offset - offset % PageSize();
        return;
    }
    if (offset - releaseFrom_ < kReleaseStep + kKeepBehind) return;
    uint64_t end = offset - kKeepBehind;
    end -= end % PageSize();
    (void)::madvise(const_cast<uint8_t *>(map_ + releaseFrom_), static_cast<size_t>(end - releaseFrom_), MADV_DONTNEED);
    released_ += end - releaseFrom_;
    releaseFrom_ = end;
}

int64_t FileSource::ReadFile(uint64_t offset, void *buffer, size_t count) {
    // pread: no seek, whatever the order of the reads.
    for (;;) {
        ssize_t got = ::pread(fd_, buffer, count, static_cast<off_t>(offset));
        if (got >= 0) return static_cast<int64_t>(got);
        if (errno != EINTR) return -1;
    }
}

int64_t FileSource::ReadAt(uint64_t offset, void *buffer, size_t count) {
    if (offset >= size_ || count == 0) return 0;
    if (count > size_ - offset) count = static_cast<size_t>(size_ - offset);
    auto *out = static_cast<uint8_t *>(buffer);
    if (whole_) {
        if (offset >= readable_) return wholeFailed_ ? -1 : 0;
        const size_t n = static_cast<size_t>(std::min<uint64_t>(count, readable_ - offset));
        std::memcpy(out, whole_.get() + offset, n);
        return static_cast<int64_t>(n);
    }
    if (map_) return ReadMapped(offset, out, count);
    size_t done = 0;
    while (done < count) {
        const uint64_t at = offset + done;
        if (at >= cacheOffset_ && at - cacheOffset_ < cacheLength_) {
            size_t n = std::min<size_t>(count - done, cacheLength_ - static_cast<size_t>(at - cacheOffset_));
            std::memcpy(out + done, cache_.get() + (at - cacheOffset_), n);
            done += n;
            continue;
        }
        if (count - done >= kBlock / 4) { // a large read gains nothing from the cache
            int64_t got = ReadFile(at, out + done, count - done);
            if (got <= 0) return done > 0 ? static_cast<int64_t>(done) : got;
            done += static_cast<size_t>(got);
            continue;
        }
        if (!cache_) cache_ = std::make_unique<uint8_t[]>(kBlock);
        const uint64_t start = at - at % kBlock;
        int64_t got = ReadFile(start, cache_.get(), kBlock);
        if (got <= static_cast<int64_t>(at - start)) {
            cacheLength_ = 0;
            if (done > 0) return static_cast<int64_t>(done);
            return got < 0 ? -1 : 0;
        }
        cacheOffset_ = start;
        cacheLength_ = static_cast<size_t>(got);
    }
    return static_cast<int64_t>(done);
}

bool FileSource::SizeChanged() {
    if (whole_) return readable_ < size_ || grown_;
    if (map_ && readable_ < size_) return true;
    struct stat st;
    if (::fstat(fd_, &st) != 0) return false;
    return static_cast<uint64_t>(st.st_size) != size_;
}

// ------------------------------------------------------------ memory

int64_t MemorySource::ReadAt(uint64_t offset, void *buffer, size_t count) {
    if (offset >= size_) return 0;
    size_t n = static_cast<size_t>(std::min<uint64_t>(count, size_ - offset));
    std::memcpy(buffer, data_ + offset, n);
    return static_cast<int64_t>(n);
}

// ------------------------------------------------------------ slice

SliceSource::SliceSource(std::shared_ptr<ByteSource> base, uint64_t offset, uint64_t length)
    : base_(std::move(base)), offset_(offset), length_(length) {
    // Clamps the window to the base: offset 90 and length 50 on a base of 100 bytes leave a length
    // of 10. An offset past the end leaves an empty slice.
    uint64_t size = base_->Size();
    if (offset_ > size) offset_ = size;
    if (length_ > size - offset_) length_ = size - offset_;
}

int64_t SliceSource::ReadAt(uint64_t offset, void *buffer, size_t count) {
    if (offset >= length_) return 0;
    uint64_t n = std::min<uint64_t>(count, length_ - offset);
    return base_->ReadAt(offset_ + offset, buffer, static_cast<size_t>(n));
}

// ------------------------------------------------------------ HostFile

HostFileView::HostFileView(ByteSource &source) : source_(source) {
    // The callbacks get only the record and find the view through this pointer, so the view must
    // stay at its address while the record is in use.
    record_.hostWord0 = this;
    record_.read = &HostFileView::Read;
    record_.hostWord2 = nullptr;
    record_.seek = &HostFileView::Seek;
    record_.tell = &HostFileView::Tell;
}

namespace {
HostFileView *ViewOf(HostFile *file) {
    return static_cast<HostFileView *>(file->hostWord0);
}
} // namespace

int32_t MWMAC_CALL HostFileView::Read(HostFile *file, void *buffer, uint32_t count, uint32_t *delivered) {
    HostFileView *view = ViewOf(file);
    *delivered = 0;
    if (count == 0) return 0;
    // A source may hand out fewer bytes than asked; what it has up to its
    // size is gathered, so a read is short only at the end.
    auto *out = static_cast<uint8_t *>(buffer);
    uint32_t done = 0;
    while (done < count) {
        int64_t got = view->source_.ReadAt(view->position_, out + done, count - done);
        if (got < 0) {
            view->readError_ = true;
            return 1;
        }
        if (got == 0) {
            // The source ended before its stated size, so the file shrank. The first such position
            // is kept for Changed, while the read itself still succeeds with fewer bytes.
            if (view->position_ < view->source_.Size() && view->cutAt_ == UINT64_MAX)
                view->cutAt_ = view->position_;
            break;
        }
        view->position_ += static_cast<uint64_t>(got);
        done += static_cast<uint32_t>(got);
    }
    *delivered = done;
    return 0;
}

std::string HostFileView::Changed() {
    if (cutAt_ != UINT64_MAX)
        return "the file changed or was cut while being read: it ended after " + std::to_string(cutAt_) + " of " +
               std::to_string(source_.Size()) + " bytes";
    if (source_.SizeChanged())
        return "the file changed while being read: its size is no longer the " + std::to_string(source_.Size()) +
               " bytes it had at the start";
    return {};
}

int32_t MWMAC_CALL HostFileView::Seek(HostFile *file, uint32_t mode, int32_t offset) {
    HostFileView *view = ViewOf(file);
    int64_t target;
    if (mode == 0) {
        // The filter's positions are unsigned 32-bit.
        target = static_cast<int64_t>(static_cast<uint32_t>(offset));
    } else if (mode == 2) {
        // Counted from the end, with a signed offset: -4 on 100 bytes gives 96.
        target = static_cast<int64_t>(view->source_.Size()) + offset;
    } else {
        return 1;
    }
    if (target < 0) return 1;
    view->position_ = static_cast<uint64_t>(target); // past the end reads nothing
    return 0;
}

int32_t MWMAC_CALL HostFileView::Tell(HostFile *file, uint32_t *position) {
    HostFileView *view = ViewOf(file);
    // The answer has 32 bits; a position beyond that fails and is not cut down.
    if (view->position_ > UINT32_MAX) return 1;
    *position = static_cast<uint32_t>(view->position_);
    return 0;
}

// ------------------------------------------------------------ temporary

std::FILE *MakeTemporaryFile(std::string *error) {
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    if (ec) dir = "/tmp";
    std::string pattern = (dir / "mwmac-XXXXXX").string();
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        *error = "cannot make a temporary file in " + dir.string() + ": " + std::strerror(errno);
        return nullptr;
    }
    ::unlink(pattern.c_str());
    // The name is already removed, so the file lives as long as this handle and vanishes when it
    // is closed.
    std::FILE *file = ::fdopen(fd, "w+b");
    if (file == nullptr) {
        *error = std::string("cannot make a temporary file: ") + std::strerror(errno);
        ::close(fd);
    }
    return file;
}

std::shared_ptr<ByteSource> SpoolStream(std::FILE *in, uint64_t bound, const std::string &boundName,
                                        std::string *error) {
    std::FILE *tmp = MakeTemporaryFile(error);
    if (tmp == nullptr) return nullptr;
    // Closes the temporary file on each early return below, until release hands it to the
    // FileSource.
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> hold(tmp, &std::fclose);
    std::unique_ptr<char[]> buf = std::make_unique<char[]>(65536);
    uint64_t total = 0;
    size_t got;
    while ((got = std::fread(buf.get(), 1, 65536, in)) > 0) {
        // total never exceeds bound, so the subtraction cannot wrap. With a bound of 100 and 90
        // taken, a further 20 is refused before it is written, while exactly 10 passes.
        if (got > bound - total) {
            *error = "refused: larger than " + boundName + " of " + std::to_string(bound) + " bytes";
            return nullptr;
        }
        total += got;
        if (std::fwrite(buf.get(), 1, got, tmp) != got) {
            *error = "cannot write a temporary file";
            return nullptr;
        }
    }
    if (std::ferror(in)) {
        *error = std::string("cannot read: ") + std::strerror(errno);
        return nullptr;
    }
    // FileSource reads through the descriptor, past the stdio buffer, so the last bytes must be
    // written out first. A full disk may also show only here.
    if (std::fflush(tmp) != 0) {
        *error = "cannot write a temporary file";
        return nullptr;
    }
    return std::make_shared<FileSource>(hold.release());
}

} // namespace mwhost
