#pragma once

// A signature text as the ESD returns it:
//   "<signature line>/<E line>/<six hexadecimal status digits>"
// with a signature line of at least five blank-separated tokens (signature,
// daily number, total number, "yymmddhhmm", serial) and an E line of 23
// ";"-separated fields. The library and the station parse it the same way.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace seal {

struct TSignatureRec {
    std::string wholeText;      // the text, trimmed
    std::string signatureLine;  // the B record
    std::string eLine;          // the 23-field E record
    std::string signature;
    std::string dailyNo;   // "%0.4d" of E field dailyRegNo
    std::string totalNo;   // token 3 of the signature line
    std::string dateTime;  // "yymmddhhmm"
    std::string zNo;       // "%0.4d" of E field zno
    std::string date;      // "yymmdd"
    std::string time;      // "hhmm"
    std::string serial;
    std::string counter1 = "0";
    std::string counter2 = "0";
    std::string spare;
    std::array<std::string, 23> eFields;  // amounts (12 to 21) with the given decimal separator
    std::string status;                   // "%0.3d %0.3d %.3d" of the three status bytes
};

// Nothing when a part or token is missing, or when the daily number, the Z
// number or the status digits are not numbers.
std::optional<TSignatureRec> ParseSignature(std::string_view text, char decimalSeparator);

// "%0.3d %0.3d %.3d" of three bytes given as six hexadecimal digits; nothing
// when they are not.
std::optional<std::string> StatusText(std::string_view sixHexDigits);

}  // namespace seal
