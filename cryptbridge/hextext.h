#pragma once

// Hexadecimal texts at the C boundary: every binary value except the raw AES
// pair travels as hexadecimal text.

#include "cryptbridge/cryptoprovider.h"

#include <string>

namespace seal::crypt {

// Decodes a zero-terminated hexadecimal text after trimming surrounding
// blanks. Throws CryptoFailure for a null pointer, an odd digit count or a
// character that is not a hexadecimal digit: a mistyped key or message must
// not turn silently into other bytes that are then signed or compared.
Bytes decodeHex(const char* text);

// Upper case, two digits per byte.
std::string encodeHex(ByteView bytes);

}  // namespace seal::crypt
