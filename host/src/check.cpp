// The host's look at a document before the filter reads it: the record
// chain walked the way the filter takes it, to warn about files that are
// not Works word-processing documents and about chains that run past the
// end of the file. The filter itself reads every file.
#include <cstdio>
#include <cstring>
#include <vector>

#include "mwmac_host/engine.h"

namespace mwhost {

namespace {
std::string Hex(uint64_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
    return buf;
}
// Record headers from a block of the source at a time, so that walking the
// chain costs one read per block rather than one per record.
class HeaderReader {
public:
    explicit HeaderReader(ByteSource &source) : source_(source), buffer_(kBlock) {}

    // The six bytes at pos, or null when they cannot all be read.
    const uint8_t *At(uint64_t pos) {
        if (pos < start_ || pos - start_ + 6 > length_) {
            if (!Fill(pos)) return nullptr;
        }
        return buffer_.data() + (pos - start_);
    }

private:
    static constexpr size_t kBlock = 65536;

    bool Fill(uint64_t pos) {
        // A header across the end of the block keeps its first bytes, and
        // the next read continues where the last one ended.
        size_t keep = 0;
        if (pos >= start_ && pos - start_ < length_) {
            keep = length_ - static_cast<size_t>(pos - start_);
            std::memmove(buffer_.data(), buffer_.data() + (pos - start_), keep);
        }
        start_ = pos;
        length_ = keep;
        while (length_ < 6) {
            int64_t got = source_.ReadAt(pos + length_, buffer_.data() + length_, kBlock - length_);
            if (got <= 0) {
                length_ = 0;
                return false;
            }
            length_ += static_cast<size_t>(got);
        }
        return true;
    }

    ByteSource &source_;
    std::vector<uint8_t> buffer_;
    uint64_t start_ = 0;
    size_t length_ = 0;
};
} // namespace

DocumentCheck CheckDocument(ByteSource &source, bool fromMacBinary) {
    DocumentCheck check;
    uint64_t size = source.Size();
    uint8_t first[3] = {0xFF, 0xFF, 0xFF};
    source.ReadExact(0, first, size < 3 ? size_t(size) : 3);
    bool prefix = size < 3 || first[0] || first[1] || first[2];
    uint64_t pos = (prefix ? 128 : 0) + 32;
    if (prefix && !fromMacBinary)
        check.implausible.push_back("its first three bytes are not zero and it has no MacBinary header, so its "
                                    "first 128 bytes are taken as a prefix");
    if (size < pos) {
        check.implausible.push_back("it is " + std::to_string(size) + " bytes long, shorter than a document header (" +
                                    std::to_string(pos) + " bytes)");
        return check;
    }
    uint64_t records = 0, texts = 0, earlyOthers = 0;
    constexpr uint64_t kEarly = 32;
    HeaderReader headers(source);
    while (pos < size) {
        const uint8_t *h = pos + 6 > size ? nullptr : headers.At(pos);
        if (h == nullptr) {
            check.damage = "the record header at offset " + Hex(pos) + " is cut short by the end of the file";
            break;
        }
        uint16_t length = static_cast<uint16_t>((h[4] << 8) | h[5]);
        if (length == 0xFFFF) {
            check.damage = "the record at offset " + Hex(pos) + " has the invalid length 0xFFFF";
            break;
        }
        uint64_t taken = length;
        switch (h[0] & 0x83) {
        case 0x00: ++texts; break;
        case 0x01:
        case 0x03:
            if (records < kEarly) ++earlyOthers;
            break;
        case 0x02: break;
        default: { // a paragraph record takes 16 bytes and two per tab stop
            int count = static_cast<int16_t>(static_cast<uint16_t>(length - 16));
            taken = 16 + (count > 0 ? 2 * uint64_t(count / 2) : 0);
            break;
        }
        }
        uint64_t next = pos + 6 + taken;
        if (next > size) {
            check.damage = "the record at offset " + Hex(pos) + " runs " + std::to_string(next - size) +
                           " bytes past the end of the file";
            break;
        }
        ++records;
        pos = next;
    }
    if (!check.damage.empty() && records == 0)
        check.implausible.push_back("its first record is impossible: " + check.damage);
    uint64_t early = records < kEarly ? records : kEarly;
    if (early >= 4 && earlyOthers * 2 > early)
        check.implausible.push_back(std::to_string(earlyOthers) + " of its first " + std::to_string(early) +
                                    " records are of no kind a word-processing document uses");
    if (records > 0 && texts == 0 && check.damage.empty())
        check.implausible.push_back("it holds no text record");
    return check;
}

} // namespace mwhost
