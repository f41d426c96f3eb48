// SHA-256 of a byte string as 64 hex digits, for the trace digests.
#ifndef MWMAC_TRACE_DIGEST_SHA256_H
#define MWMAC_TRACE_DIGEST_SHA256_H

#include <string>

namespace mwdigest {

std::string Sha256Hex(const std::string &bytes);

} // namespace mwdigest

#endif
