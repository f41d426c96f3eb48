// Documents wrapped in the containers old Macintosh files travel in, for
// the fuzz seeds and the converter's tests.
#ifndef MWMAC_TEST_CONTAINERS_H
#define MWMAC_TEST_CONTAINERS_H

#include <cstdint>
#include <string>

namespace mwfix {

inline uint16_t Crc16(const std::string &bytes) {
    uint16_t crc = 0;
    for (const char byte : bytes) {
        crc ^= static_cast<uint16_t>(static_cast<unsigned char>(byte) << 8);
        for (int i = 0; i < 8; ++i)
            crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

inline void PutBe(std::string &s, size_t at, uint32_t value, unsigned bytes) {
    for (unsigned i = 0; i < bytes; ++i)
        s[at + i] = static_cast<char>(value >> (8 * (bytes - 1 - i)));
}

// MacBinary II: the 128-byte header with its CRC, the data fork padded.
// dataForkLength, when given, is the length the header states.
inline std::string MacBinary(const std::string &data, int64_t dataForkLength = -1) {
    std::string h(128, '\0');
    const std::string name = "Letter";
    h[1] = static_cast<char>(name.size());
    h.replace(2, name.size(), name);
    h.replace(65, 8, "AWWPAWRK");
    PutBe(h, 83, static_cast<uint32_t>(dataForkLength < 0 ? int64_t(data.size()) : dataForkLength), 4);
    h[122] = static_cast<char>(129);
    h[123] = static_cast<char>(129);
    PutBe(h, 124, Crc16(h.substr(0, 124)), 2);
    std::string out = h + data;
    out.resize((out.size() + 127) / 128 * 128, '\0');
    return out;
}

// The text form of BinHex 4.0: the tag line, then the coded bytes six bits
// a character between colons, in lines of 64 characters.
inline std::string BinHexText(const std::string &coded, const char *newline) {
    static const char kAlphabet[] = "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";
    std::string text = std::string("(This file must be converted with BinHex 4.0)") + newline + ":";
    uint32_t acc = 0;
    int bits = 0;
    size_t column = 1;
    auto put = [&](char c) {
        text += c;
        if (++column == 64) {
            text += newline;
            column = 0;
        }
    };
    for (const char byte : coded) {
        acc = (acc << 8) | static_cast<unsigned char>(byte);
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            put(kAlphabet[(acc >> bits) & 0x3F]);
        }
    }
    if (bits > 0) put(kAlphabet[(acc << (6 - bits)) & 0x3F]);
    text += std::string(":") + newline;
    return text;
}

// BinHex 4.0 without run-length compression (0x90 is written as 0x90 0x00);
// the XOR masks spoil the header or data fork CRC.
inline std::string BinHex(const std::string &data, uint16_t headerCrcXor = 0, uint16_t dataCrcXor = 0) {
    const std::string name = "Letter";
    std::string header(1, static_cast<char>(name.size()));
    header += name;
    header += '\0';
    header += "AWWPAWRK";
    header += std::string(2, '\0');
    std::string sizes(8, '\0');
    PutBe(sizes, 0, static_cast<uint32_t>(data.size()), 4);
    header += sizes;
    std::string plain = header;
    std::string crc(2, '\0');
    PutBe(crc, 0, Crc16(header) ^ headerCrcXor, 2);
    plain += crc;
    plain += data;
    PutBe(crc, 0, Crc16(data) ^ dataCrcXor, 2);
    plain += crc;
    PutBe(crc, 0, 0, 2); // the empty resource fork
    plain += crc;
    std::string rle;
    for (char c : plain) {
        rle += c;
        if (static_cast<unsigned char>(c) == 0x90)
            rle += '\0';
    }
    return BinHexText(rle, "\n");
}

// A file's name and two forks, for the encoders below.
struct MacFile {
    std::string name = "Letter"; // 1 to 63 bytes for MacBinary and BinHex
    std::string data;
    std::string rsrc;
    std::string typeCreator = "AWWPAWRK"; // the Finder type and creator, 8 bytes
};

// MacBinary II, or III (its 'mBIN' signature and version 130): header,
// data fork padded to 128 bytes, resource fork padded.
inline std::string MacBinaryOf(const MacFile &f, bool three = false) {
    std::string h(128, '\0');
    h[1] = static_cast<char>(f.name.size());
    h.replace(2, f.name.size(), f.name);
    h.replace(65, 8, f.typeCreator);
    PutBe(h, 83, static_cast<uint32_t>(f.data.size()), 4);
    PutBe(h, 87, static_cast<uint32_t>(f.rsrc.size()), 4);
    if (three) h.replace(102, 4, "mBIN");
    h[122] = static_cast<char>(three ? 130 : 129);
    h[123] = static_cast<char>(129);
    PutBe(h, 124, Crc16(h.substr(0, 124)), 2);
    auto pad = [](std::string s) {
        s.resize((s.size() + 127) / 128 * 128, '\0');
        return s;
    };
    return h + pad(f.data) + pad(f.rsrc);
}

// BinHex 4.0 with run length coding (runs of three or more, the marker
// byte 0x90 escaped) or without, 64 characters a line.
inline std::string BinHexOf(const MacFile &f, bool runLength = true) {
    std::string plain(1, static_cast<char>(f.name.size()));
    plain += f.name;
    plain += '\0';
    plain += f.typeCreator;
    plain += std::string(2, '\0');
    std::string sizes(8, '\0');
    PutBe(sizes, 0, static_cast<uint32_t>(f.data.size()), 4);
    PutBe(sizes, 4, static_cast<uint32_t>(f.rsrc.size()), 4);
    plain += sizes;
    std::string crc(2, '\0');
    auto withCrc = [&](const std::string &part) {
        PutBe(crc, 0, Crc16(part), 2);
        plain += crc;
    };
    withCrc(plain);
    plain += f.data;
    withCrc(f.data);
    plain += f.rsrc;
    withCrc(f.rsrc);
    std::string coded;
    for (size_t i = 0; i < plain.size();) {
        size_t run = 1;
        while (runLength && i + run < plain.size() && plain[i + run] == plain[i] && run < 255) ++run;
        coded += plain[i];
        if (static_cast<unsigned char>(plain[i]) == 0x90) coded += '\0';
        if (run >= 3) {
            coded += static_cast<char>(0x90);
            coded += static_cast<char>(run);
        } else {
            run = 1;
        }
        i += run;
    }
    return BinHexText(coded, "\r\n");
}

// AppleSingle (0x00051600) or AppleDouble (0x00051607), version 2, with
// the real name, the resource fork and the data fork as entries 3, 2, 1.
inline std::string AppleOf(uint32_t magic, const MacFile &f) {
    const std::string *parts[] = {&f.name, &f.rsrc, &f.data};
    const uint32_t ids[] = {3, 2, 1};
    std::string out(26 + 12 * 3, '\0');
    PutBe(out, 0, magic, 4);
    PutBe(out, 4, 0x00020000u, 4);
    PutBe(out, 24, 3, 2);
    for (size_t i = 0; i < 3; ++i) {
        PutBe(out, 26 + 12 * i, ids[i], 4);
        PutBe(out, 30 + 12 * i, static_cast<uint32_t>(out.size()), 4);
        PutBe(out, 34 + 12 * i, static_cast<uint32_t>(parts[i]->size()), 4);
        out += *parts[i];
    }
    return out;
}

} // namespace mwfix

#endif
