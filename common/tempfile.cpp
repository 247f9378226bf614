/*
 * Names a fresh working file on construction and removes it on destruction, ignoring removal
 * errors so the destructor cannot throw.
 */
#include "common/tempfile.h"

#include <filesystem>
#include <system_error>

#include "common/pubfunc.h"

namespace seal {

TempFile::TempFile(std::string_view prefix) : path_(MakeTempName(TempFolder(), prefix)) {}

TempFile::~TempFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

}  // namespace seal
