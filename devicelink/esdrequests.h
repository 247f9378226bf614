#pragma once

// The request frames of the ESD command set, one builder per request. Each
// sets the protocol's CommandCode and returns the whole frame (head + data).
// Both the TCP and the USB client build their requests here.
//
// Field encodings: "text N" writes the characters, one 0x00 after a shorter
// text and the rest of the field zero, a longer text cut to N; numbers are
// big-endian; Z numbers given as integers are "%0.4d"; dates are "DDMMYY".

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/dataconv.h"
#include "devicelink/finrptrec.h"
#include "devicelink/protocol.h"

namespace seal::requests {

inline constexpr std::size_t kSerialWidth = 11;
inline constexpr std::size_t kHeaderDataSize = 198;

// "%0.4d".
std::string ZNo4(int number);
// A Z number given as text, right-aligned in four characters with the
// padding blanks turned into '0' (7 becomes 0007).
std::string ZNoText4(std::string_view number);
// "DDMMYY"; date-time 0 is written as the day it stands for (301299).
std::string DateDDMMYY(const EsdDateTime& date);

// 1: 4-byte A document size, serial text 11, '0' (mode true) or '1', then the E file.
// Throws std::length_error when the E file does not fit a frame.
Frame SignStart(TProtocol& protocol, std::uint32_t aFileSize, std::string_view serial, bool mode,
                std::span<const std::uint8_t> eFile);
// 7: no data.
Frame SignEnd(TProtocol& protocol);
// 4: serial text 11.
Frame Status(TProtocol& protocol, std::string_view serial);
// 5: '0' query or '1' issue, serial text 11.
Frame ZReport(TProtocol& protocol, bool issue, std::string_view serial);
// 6 '2': the lost Z report ZNo (text, padded).
Frame LostZReport(TProtocol& protocol, std::string_view zNo);
// 6 "11" / "10": print the fiscal report by dates or by Z numbers (texts, padded).
Frame PrintFiscalByDate(TProtocol& protocol, const EsdDateTime& from, const EsdDateTime& to);
Frame PrintFiscalByZNo(TProtocol& protocol, std::string_view fromNo, std::string_view toNo);
// 6 "01" / "00": start reading the fiscal report by dates or by Z numbers.
Frame ReadFiscalByDate(TProtocol& protocol, const EsdDateTime& from, const EsdDateTime& to);
Frame ReadFiscalByZNo(TProtocol& protocol, int fromNo, int toNo);
// 10: no data.
Frame Info(TProtocol& protocol);
// 11: the 198 bytes of six header lines.
Frame WriteHeader(TProtocol& protocol, std::span<const std::uint8_t, kHeaderDataSize> header);
// 21: FromNo "%0.4d", ToNo "%0.4d" or "FFFF" from 9999 on.
Frame XReport(TProtocol& protocol, int fromNo, int toNo);
// 22: one byte, the first two characters of options as a hexadecimal number.
// Throws std::invalid_argument when they are not hexadecimal.
Frame Options(TProtocol& protocol, std::string_view options);
// 23: the number of the B file as a 2-byte number.
Frame LostBFile(TProtocol& protocol, std::uint16_t number);
// 24: first and last Z number of a group, "%0.4d" each.
Frame SignatureLines(TProtocol& protocol, int first, int last);
// 25 '0': read the clock.
Frame GetDateTime(TProtocol& protocol);
// 25 '1': set the clock to the 12-character "ssnnhhddmmyy" text.
Frame SetDateTime(TProtocol& protocol, std::string_view dateTime);
// 26: no data.
Frame Refeed(TProtocol& protocol);
// 27 '1' + two dates / '0' + two Z numbers.
Frame ReprintZByDate(TProtocol& protocol, const EsdDateTime& from, const EsdDateTime& to);
Frame ReprintZByZNo(TProtocol& protocol, int fromNo, int toNo);
// 28: text 9 "%d%0.4d%0.4d" of (continuation, first, last).
Frame ReportLines(TProtocol& protocol, bool continuation, int first, int last);
// 29: the 92 bytes of the financial report.
Frame FinancialReport(TProtocol& protocol, const TFinRptRec& record);
// 31: '1' when value is 1, else '0'.
Frame Warn48h(TProtocol& protocol, int value);

}  // namespace seal::requests
