#pragma once

// sealapidll.cfg: the library's own configuration for hosts without a
// station, read when the command console opens.

#include <string>

namespace seal {

inline constexpr const char* kDllConfigFile = "sealapidll.cfg";

// Registers every ESD the file lists (always as TCP, each with the one-second
// registration pause), applies its flags and last sent Z number, then the
// record folders, tax-server URL and uncheck list. Nothing happens when the
// file does not exist. An ESD whose Port is not a decimal number is skipped
// (and logged) rather than registered on a port nobody meant.
void LoadDllConfig(const std::string& path);

}  // namespace seal
