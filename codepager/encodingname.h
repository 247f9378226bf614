#pragma once

#include <string_view>

namespace seal::codepager {

// The iconv name of one of the station's encoding names (see codepager.h for
// the table). Letter case does not matter; a name outside the table, also an
// empty one, means CP1253 because that is what the station's documents use.
std::string_view iconvName(std::string_view name);

}  // namespace seal::codepager
