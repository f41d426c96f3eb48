// Byte sources the host reads documents from, and the filter's file object
// over them.
#ifndef MWMAC_HOST_SOURCE_H
#define MWMAC_HOST_SOURCE_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "mwmac.h"

namespace mwhost {

// Random access to a sequence of bytes. ReadAt never moves anything another
// reader depends on, so the host can look at bytes while the filter reads.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t Size() const = 0;
    // Copies up to count bytes from offset; returns how many (0 at the end).
    // Returns -1 on a read error.
    virtual int64_t ReadAt(uint64_t offset, void *buffer, size_t count) = 0;
    // Reads exactly count bytes; false when they are not all there.
    bool ReadExact(uint64_t offset, void *buffer, size_t count);
    // True when the bytes behind the source no longer have the size it
    // announced (a file cut or grown by someone else while it is read).
    virtual bool SizeChanged() { return false; }
};

// A file on disk, read from disk once: a small file whole into memory with
// one read, a bigger one mapped, for as many bytes as it had when it was
// opened; the document map, the container checks and the filter all read
// those bytes. Pages far behind the last read of a big file are given back,
// so memory stays flat however big it is. A file cut while it is mapped
// reads as ending where its pages ran out (SizeChanged then says so)
// rather than ending the process. A file that cannot be mapped is read
// through a small cache of one block.
class FileSource final : public ByteSource {
public:
    // Opens path for reading; on failure returns null and sets *error.
    static std::unique_ptr<FileSource> Open(const std::string &path, std::string *error);
    // Takes over an open stdio file (for example a temporary one).
    explicit FileSource(std::FILE *file);
    // The same with its size known already (from fstat), asking nothing more.
    FileSource(std::FILE *file, uint64_t size);
    // Takes over an open descriptor of a regular file of that size.
    FileSource(int fd, uint64_t size);
    ~FileSource() override;
    FileSource(const FileSource &) = delete;
    FileSource &operator=(const FileSource &) = delete;

    uint64_t Size() const override { return size_; }
    int64_t ReadAt(uint64_t offset, void *buffer, size_t count) override;
    bool SizeChanged() override;
    // True when the file's bytes are read from a mapping, or were read
    // whole (tests, tools).
    bool Mapped() const { return map_ != nullptr; }
    bool ReadWhole() const { return whole_ != nullptr; }

    // Files up to this size are read whole: one read instead of mapping,
    // advising and unmapping.
    static constexpr uint64_t kReadWholeUpTo = 256u << 10;
    // How many bytes behind the readers have been given back so far.
    uint64_t Released() const { return released_; }

    // A big file's pages are given back in steps of kReleaseStep, keeping
    // the last kKeepBehind bytes before the read (the host looks back at
    // record headers and pictures near where the filter stands).
    static constexpr uint64_t kReleaseStep = 1u << 20;
    static constexpr uint64_t kKeepBehind = 256u << 10;

private:
    void Map();
    int64_t ReadMapped(uint64_t offset, uint8_t *out, size_t count);
    void ReleaseBehind(uint64_t offset);
    // Reads straight from the file at offset, bypassing the cache.
    int64_t ReadFile(uint64_t offset, void *buffer, size_t count);

    static constexpr size_t kBlock = 65536;
    std::FILE *file_ = nullptr; // when made from one
    int fd_ = -1;
    uint64_t size_ = 0;
    // The mapping, when there is one: size_ bytes, of which the first
    // readable_ can still be read (less once a read ran off a cut file).
    const uint8_t *map_ = nullptr;
    uint64_t readable_ = 0;
    // A small file's bytes, the first readable_ of them read.
    std::unique_ptr<uint8_t[]> whole_;
    bool wholeFailed_ = false; // the read of it failed before its end
    bool grown_ = false;       // it held more than its size when it was read
    uint64_t releaseFrom_ = 0; // pages from here on may be resident
    uint64_t released_ = 0;
    // The block last read: the filter's small reads and the host's looks
    // back at record headers are served from it without a system call.
    std::unique_ptr<uint8_t[]> cache_;
    uint64_t cacheOffset_ = 0;
    size_t cacheLength_ = 0;
};

// Bytes held in memory (owned or borrowed).
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::vector<uint8_t> bytes) : owned_(std::move(bytes)), data_(owned_.data()), size_(owned_.size()) {}
    MemorySource(const void *data, size_t size) : data_(static_cast<const uint8_t *>(data)), size_(size) {}
    uint64_t Size() const override { return size_; }
    int64_t ReadAt(uint64_t offset, void *buffer, size_t count) override;

private:
    std::vector<uint8_t> owned_;
    const uint8_t *data_;
    size_t size_;
};

// A window [offset, offset + length) of another source, seen as a whole
// file of its own.
class SliceSource final : public ByteSource {
public:
    SliceSource(std::shared_ptr<ByteSource> base, uint64_t offset, uint64_t length);
    uint64_t Size() const override { return length_; }
    int64_t ReadAt(uint64_t offset, void *buffer, size_t count) override;
    bool SizeChanged() override { return base_->SizeChanged(); }

private:
    std::shared_ptr<ByteSource> base_;
    uint64_t offset_;
    uint64_t length_;
};

// The filter's HostFile over a ByteSource: read, seek (modes 0 and 2) and
// tell, with a position of its own; the record's first host word leads
// back to the view. Sources must be below 4 GiB (the filter's positions are
// 32-bit).
class HostFileView {
public:
    explicit HostFileView(ByteSource &source);
    HostFileView(const HostFileView &) = delete;
    HostFileView &operator=(const HostFileView &) = delete;

    HostFile *file() { return &record_; }
    ByteSource &source() { return source_; }
    uint64_t position() const { return position_; }
    // Set by a failed read of the source: the filter sees the end of data.
    bool readError() const { return readError_; }
    // Empty while the source has kept its word; otherwise why not: it
    // delivered fewer bytes than it announced, or its size changed while it
    // was read. Either way the document read is not the whole one.
    std::string Changed();

private:
    static int32_t MWMAC_CALL Read(HostFile *file, void *buffer, uint32_t count, uint32_t *delivered);
    static int32_t MWMAC_CALL Seek(HostFile *file, uint32_t mode, int32_t offset);
    static int32_t MWMAC_CALL Tell(HostFile *file, uint32_t *position);

    HostFile record_;
    ByteSource &source_;
    uint64_t position_ = 0;
    bool readError_ = false;
    uint64_t cutAt_ = UINT64_MAX; // where the source first ran dry before its size
};

// A new temporary file in the temporary folder (TMPDIR), removed from the
// folder at once: it vanishes with the process, however that ends. Null
// and *error on failure.
std::FILE *MakeTemporaryFile(std::string *error);

// A stream (standard input, a named pipe) copied to a temporary file, which
// the filter can seek. More than bound bytes are refused as soon as they
// arrive, naming the bound (boundName: "the --max-size bound", say), so no
// more than bound bytes ever reach the temporary folder.
std::shared_ptr<ByteSource> SpoolStream(std::FILE *in, uint64_t bound, const std::string &boundName,
                                        std::string *error);

} // namespace mwhost

#endif
