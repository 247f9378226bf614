#pragma once

// Device calls that the closure and the lost-data routines share with the
// exports, in C++ form: results as the exports report them, texts as strings.

#include <optional>
#include <string>

#include "common/esdinfo.h"
#include "common/esdserial.h"

namespace seal {

// The status text rearranged: six status digits, then the text before the
// "/"; characters 13-16 (1-based) are the open day.
int EsdStatusText(const EsdSerial& serial, std::string& status);
// The open day's number out of a rearranged status text; nothing when those
// characters are not a number.
std::optional<int> OpenDayOf(const std::string& status);

// The ESD's information, read through an information file of this call alone
// in the temporary folder, deleted again. Nothing when the call fails.
std::optional<TEsdInformation> ReadEsdInformation(const EsdSerial& serial);

int LostBFileText(const EsdSerial& serial, int documentNo, std::string& text);
// -1 without asking for a Z number outside 1-9999 (the request carries four digits).
int LostZReportText(const EsdSerial& serial, int zNo, std::string& text);
// The Z report; its text goes to outFile unless that is empty. -1 without
// asking the ESD when outFile names something that is no regular file (-99
// first for an unknown serial).
int ZReportToFile(const EsdSerial& serial, const std::string& outFile);

}  // namespace seal
