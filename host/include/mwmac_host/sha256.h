// SHA-256 (FIPS 180-4), the one implementation of the project: the JSON
// writer's picture digests and any digest of an input use it. Fed in
// pieces of any size; nothing is allocated.
#ifndef MWMAC_HOST_SHA256_H
#define MWMAC_HOST_SHA256_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mwhost {

class Sha256 {
public:
    using Digest = std::array<uint8_t, 32>;

    Sha256();
    void Update(const void *data, size_t size);
    void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
    // The digest of everything given; the object then starts afresh.
    Digest Final();

    // The digest of `size` bytes in 64 lower-case hexadecimal digits.
    static std::string Hex(const void *data, size_t size);
    static std::string Hex(const Digest &digest);

private:
    void Block(const uint8_t *block);
    void Reset();

    std::array<uint32_t, 8> state_{};
    std::array<uint8_t, 64> buffer_{};
    size_t buffered_ = 0;
    uint64_t length_ = 0; // bytes given
};

} // namespace mwhost

#endif
