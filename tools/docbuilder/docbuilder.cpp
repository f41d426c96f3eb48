#include "docbuilder.h"

#include <algorithm>
#include <stdexcept>

namespace mwdoc {

namespace {
void PutWord(Bytes &out, uint16_t word) {
    out.push_back(static_cast<uint8_t>(word >> 8));
    out.push_back(static_cast<uint8_t>(word));
}
} // namespace

TextBody &TextBody::Chars(std::string_view text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return *this;
}

TextBody &TextBody::Byte(uint8_t value) {
    bytes_.push_back(value);
    return *this;
}

TextBody &TextBody::Run(uint16_t font, uint8_t size, uint8_t style, uint8_t last) {
    bytes_.push_back(2);
    PutWord(bytes_, font);
    bytes_.push_back(size);
    bytes_.push_back(style);
    bytes_.push_back(last);
    return *this;
}

TextBody &TextBody::Works1Run(uint16_t font, uint8_t size, uint8_t style) {
    bytes_.push_back(1);
    PutWord(bytes_, font);
    bytes_.push_back(size);
    bytes_.push_back(style);
    return *this;
}

TextBody &TextBody::Item(uint8_t fill) {
    bytes_.push_back(5);
    bytes_.insert(bytes_.end(), 67, fill);
    return *this;
}

Bytes ParaBody::Encode() const {
    Bytes out;
    out.push_back(static_cast<uint8_t>(alignment));
    out.push_back(spacingCode);
    out.insert(out.end(), 8, 0);
    PutWord(out, static_cast<uint16_t>(rightPosition));
    PutWord(out, static_cast<uint16_t>(leftIndent));
    PutWord(out, static_cast<uint16_t>(firstIndent));
    for (const Tab &tab : tabs) {
        out.push_back(static_cast<uint8_t>((tab.kind << 6) | ((tab.points >> 8) & 0x0F)));
        out.push_back(static_cast<uint8_t>(tab.points));
    }
    return out;
}

Bytes SetupBody::Encode() const {
    if (header.size() > 255 || footer.size() > 255)
        throw std::length_error("setup text longer than 255 bytes");
    Bytes out(28, 0);
    PutWord(out, static_cast<uint16_t>(width));
    out.insert(out.end(), 90, 0);
    PutWord(out, static_cast<uint16_t>(leftMargin));
    PutWord(out, 0);
    PutWord(out, static_cast<uint16_t>(rightMargin));
    PutWord(out, 0);
    PutWord(out, 0);
    // Header field: a length byte and 99 bytes of room. A longer text runs
    // into the footer field, so its byte at offset 230 is what the reader
    // takes as the footer length; such a record carries no footer of its own.
    out.push_back(static_cast<uint8_t>(header.size()));
    out.insert(out.end(), header.begin(), header.end());
    if (header.size() <= 99) {
        out.resize(230, 0);
        out.push_back(static_cast<uint8_t>(footer.size()));
        out.insert(out.end(), footer.begin(), footer.end());
    } else if (!footer.empty()) {
        throw std::invalid_argument("a header text over 99 bytes leaves no room for a footer");
    }
    size_t total = length ? length : std::max<size_t>(240, out.size());
    out.resize(total, 0);
    return out;
}

DocBuilder::DocBuilder() : bytes_(32, 0) {}

DocBuilder DocBuilder::WithPrefix(uint8_t firstByte) {
    DocBuilder builder;
    Bytes prefix(128, 0);
    prefix[0] = firstByte;
    builder.bytes_.insert(builder.bytes_.begin(), prefix.begin(), prefix.end());
    builder.headerAt_ = prefix.size();
    return builder;
}

DocBuilder DocBuilder::Works1() {
    DocBuilder builder;
    builder.Version(kVersionWorks1);
    return builder;
}

DocBuilder &DocBuilder::Version(uint16_t word) {
    bytes_[headerAt_ + 2] = static_cast<uint8_t>(word >> 8);
    bytes_[headerAt_ + 3] = static_cast<uint8_t>(word);
    return *this;
}

DocBuilder &DocBuilder::Header(uint8_t flags, uint8_t byte1, uint8_t byte2, uint8_t byte3,
                               uint16_t length) {
    bytes_.insert(bytes_.end(), {flags, byte1, byte2, byte3});
    PutWord(bytes_, length);
    return *this;
}

DocBuilder &DocBuilder::Record(uint8_t flags, const Bytes &body, uint8_t byte2) {
    if (body.size() >= 0xFFFF)
        throw std::length_error("record body of 65535 bytes or more");
    Header(flags, 0, byte2, 0, static_cast<uint16_t>(body.size()));
    return Raw(body);
}

DocBuilder &DocBuilder::Raw(const Bytes &bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

DocBuilder &DocBuilder::Raw(std::initializer_list<uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

DocBuilder &DocBuilder::Text(const TextBody &body, bool paragraphEnd, uint8_t byte2) {
    return Record(paragraphEnd ? kTextParagraphEnd : kText, body.bytes(), byte2);
}

DocBuilder &DocBuilder::Text(std::string_view chars, bool paragraphEnd) {
    return Text(TextBody().Chars(chars), paragraphEnd);
}

DocBuilder &DocBuilder::Paragraph(const ParaBody &body) { return Record(kParagraph, body.Encode()); }

DocBuilder &DocBuilder::Setup(const SetupBody &body) { return Record(kSetup, body.Encode()); }

DocBuilder &DocBuilder::PageBreak() { return Record(kText, {}, 0x02); }

DocBuilder &DocBuilder::Drawing(const Bytes &body) { return Record(kOther, body); }

} // namespace mwdoc
