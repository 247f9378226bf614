#pragma once

#include <string_view>

namespace seal::codepager {

// The encodings the library converts between; each system's transcoder knows
// its own name or number for them.
enum class Encoding { Cp1253, Cp737, Utf8, Utf7, Utf16le, Ascii };

// The encoding of one of the station's encoding names (see codepager.h for
// the table). Letter case does not matter; a name outside the table, also an
// empty one, means CP1253 because that is what the station's documents use.
Encoding encodingOf(std::string_view name);

}  // namespace seal::codepager
