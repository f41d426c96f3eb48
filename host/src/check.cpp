// The host's look at a document before the filter reads it: the record
// chain walked the way the filter takes it, to warn about files that are
// not Works word-processing documents and about chains that run past the
// end of the file. The filter itself reads every file.
#include <cstdio>

#include "mwmac_host/engine.h"

namespace mwhost {

namespace {
std::string Hex(uint64_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
    return buf;
}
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
    while (pos < size) {
        uint8_t h[6];
        if (pos + 6 > size || !source.ReadExact(pos, h, 6)) {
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
