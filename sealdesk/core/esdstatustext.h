#pragma once

// The connection status texts of one ESD as the status bar line shows them.

#include <array>
#include <cstdint>
#include <string>

#include "common/locale.h"

namespace seal::station {

// The texts of the second status byte's bits, from 0x80 down to 0x01.
using StatusBitTexts = std::array<std::string, 8>;

// The bit texts of the language (section "EsdStatus", keys chkbFlag17.Caption
// down to chkbFlag10.Caption).
StatusBitTexts LoadStatusBitTexts(const TLanguage& language = Language());

// "  " + serial + ":" + the texts of the set bits of the second status byte
// (the only one the line shows), from 0x80 down; every text but the 0x80 one
// is preceded by ","; bit 0x08 always reads "fatal error is present". Empty
// when no bit is set.
std::string EsdStatusText(const std::string& EsdNo, std::uint8_t sta2, const StatusBitTexts& texts);

// "  " + serial + ":" + the sEsdDisconnect text.
std::string EsdDisconnectText(const std::string& EsdNo, const TLanguage& language = Language());

}  // namespace seal::station
