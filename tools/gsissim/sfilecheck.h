#pragma once

// What the simulated tax server checks in one upload, apart from HTTP: the S
// file's name, the decryption with the ESD's key and the shape of the day's
// summary. Kept free of the server so each rule can be tested on its own.

#include <optional>
#include <string>
#include <string_view>

namespace seal::gsissim {

// serial (11 letters or digits) + Z date-time (10 digits) + Z (4 digits, not
// 0000) + "_s.txt", nothing before or after.
struct SFileName {
    std::string serial;
    std::string zDateTime;
    int z = 0;
};
std::optional<SFileName> ParseSFileName(std::string_view name);

// The plain S file inside the uploaded content, or nothing when it is not one.
//
// content: the S_TXT_FILE part as a multipart reader hands it over. The
//   station's body puts one CRLF more before the closing line than the
//   standard delimiter takes, so that reader's content ends in CR LF after the
//   whole cipher blocks; a content of 16n + 2 bytes ending so is taken as the
//   16n bytes before them.
// keyHex: 64 hexadecimal digits; ivHex: 32.
// The cipher must be whole 16-byte blocks (AES-256-CBC, no padding); the
// plain text may end in up to 15 zero bytes, which are dropped.
std::optional<std::string> DecryptSFile(std::string_view content, std::string_view keyHex, std::string_view ivHex);

// An S file: lines ended by CR LF, every line but the last an E line of 23
// ";" fields (an empty piece after a last ";" is no field), the last a D line
// that is not empty and holds no ";". No other control bytes.
bool IsSFileText(std::string_view text);

// What the server keeps of a file instead of its bytes: SHA-256 as 64
// lower-case hexadecimal digits.
std::string Digest(std::string_view bytes);

}  // namespace seal::gsissim
