#pragma once

#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

#include "codepager/encodingname.h"

namespace seal::codepager {

// The system has no converter between the two encodings (or one of them).
class TranscodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Re-encodes input from one encoding to another. Bytes the source
// encoding does not define and characters the destination cannot hold each
// become '?' in the destination encoding, and conversion goes on, so only a
// missing converter (TranscodeError) or memory stops it.
//
// At most `limit` bytes are returned; conversion stops as soon as that many
// exist, so a caller that keeps a short prefix of a long text does not pay
// for the rest.
std::string transcode(Encoding from, Encoding to, std::string_view input,
                      std::size_t limit = std::numeric_limits<std::size_t>::max());

}  // namespace seal::codepager
