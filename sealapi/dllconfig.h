#pragma once

// sealapidll.cfg: the library's own configuration for hosts without a
// station, read when the command console opens.

#include <string>
#include <string_view>

namespace seal {

inline constexpr const char* kDllConfigFile = "sealapidll.cfg";

// Registers every ESD the file lists (always as TCP, each with the one-second
// registration pause), applies its flags and last sent Z number, then the
// record folders, tax-server URL and uncheck list. Nothing happens when the
// file does not exist. An ESD whose Port is not a decimal number is skipped
// (and logged) rather than registered on a port nobody meant.
void LoadDllConfig(const std::string& path);

// sealapidll.cfg in the host program's folder.
std::string DllConfigPath();

// One remembered value of the console. The file holds AES keys: one made new
// is readable by its owner only, and a rewrite keeps the mode it had.
bool WriteDllConfigValue(std::string_view section, std::string_view key, std::string_view value);

// The whole registry: ESDSET/EsdCnt and the serials in registry order, and per
// ESD its address, port and key.
bool SaveRegistryToDllConfig();

}  // namespace seal
