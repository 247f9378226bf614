#pragma once

// The upload record of one S file, shared by the device library (for the
// length of a call) and the station (one database row per S file).

#include <string>

namespace seal {

struct TSRptRec {
    std::string EsdNo;
    std::string ZNo;     // four digits
    std::string Status;  // "Unsend", then "Send OK", "Aes Key error" or "Unknown"
    std::string sFile;   // path of the S file
    std::string iv;      // 32 hexadecimal digits, new for every attempt
    std::string kFile;   // empty in the library
    std::string sDt;     // "yymmddhhmmss" when prepared
    std::string Reply;   // the tax server's reply text after an attempt
};

}  // namespace seal
