#pragma once

// The station's S-file build from the day's E files.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "sealdesk/core/dm.h"

namespace seal::station {

// Reads a whole file; nothing when it cannot be read.
using FileReader = std::function<std::optional<std::string>(const std::filesystem::path&)>;

// See TDataMod::BuildSFile. read is the file reader (replaced in tests).
TSFileBuild BuildSFileFromEFiles(const std::string& abcFolder, const std::string& serial, const std::string& zNo,
                                 const std::string& dLine, const std::string& sFile, const FileReader& read);

}  // namespace seal::station
