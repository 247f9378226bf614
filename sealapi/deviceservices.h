#pragma once

// Device calls that the closure and the lost-data routines share with the
// exports, in C++ form: results as the exports report them, texts as strings.

#include <optional>
#include <string>

#include "common/esdinfo.h"

namespace seal {

// The status text rearranged: six status digits, then the text before the
// "/"; characters 13-16 (1-based) are the open day.
int EsdStatusText(const std::string& serial, std::string& status);
// The open day's number out of a rearranged status text; nothing when those
// characters are not a number.
std::optional<int> OpenDayOf(const std::string& status);

// The ESD's information, read through a temporary information file that is
// deleted again. Nothing when the call fails or the serial cannot name a file.
std::optional<TEsdInformation> ReadEsdInformation(const std::string& serial);

int LostBFileText(const std::string& serial, int documentNo, std::string& text);
// -1 without asking for a Z number outside 1-9999 (the request carries four digits).
int LostZReportText(const std::string& serial, int zNo, std::string& text);
int ZReportToFile(const std::string& serial, const std::string& outFile);

}  // namespace seal
