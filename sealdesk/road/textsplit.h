#pragma once

// Cutting an invoice text, already in CP1253, into the document body and its
// E data by a text-document rule, and reading the E data into an E record.
// Everything here works on bytes in memory: the file road is textdocsplit.h.
//
// The invoice is outside input: any bytes are accepted, nothing reads past the
// text, and the work grows with the text length times the length of the
// rule's signal or delimiters.

#include <string>
#include <string_view>

#include "common/erule.h"
#include "sealdesk/core/signrules.h"

namespace seal::station {

enum class TCutStatus {
    Found,           // body and eData are set
    NoSignal,        // no E data: the whole text is the body
    BadHexSignal,    // the hexadecimal signal has an odd length or a non-hex digit
    OneDelimiter,    // only one of the begin and end delimiters is set
};

struct TTextCut {
    TCutStatus status = TCutStatus::NoSignal;
    std::string body;
    std::string eData;
    std::string separator;  // between the E data items
};

// Finds the E data by the rule's eType:
// - signal (eType other than 2): the last occurrence of eStr (hexadecimal byte
//   pairs with FlageHex 1); body before it, E data after it, items split by ";".
// - delimiters (eType 2 with eFlagStd or eFlagEtd): from last, the last begin
//   delimiter and the first end delimiter after it; from first, the first end
//   delimiter and the last begin delimiter that ends before it (the start of
//   the text when there is none). Body = the text before the begin delimiter
//   and the text after the end delimiter; items split by eFlagSep.
// - separated line (eType 2 without delimiters): the first line with more than
//   16 items at eFlagSep is the E data; the body is every other line with its
//   own line end.
// No E data, a signal or begin delimiter at the first byte, or an empty
// signal give NoSignal with the whole text as the body.
TTextCut CutTextDocument(std::string_view text, const TTextRule& rule);

// The body without the bytes the ESD must not receive: 1-8, 11, 14-31, 127,
// 129-160, 173 and 255.
std::string FilterDocumentBody(std::string_view body);

// The least number of items the E data needs; later items are ignored.
inline constexpr std::size_t kEDataItems = 17;

// Fills rec from the E data items split at separator: issuer and recipient
// tax numbers, customer card, record type, series, number, the nets A-E, the
// VAT A-D, the gross total and the currency, each trimmed, the amounts with a
// decimal comma made a point. False, leaving rec unchanged, when there are
// fewer than 17 items. The fields the ESD fills stay empty.
bool ReadEData(std::string_view eData, std::string_view separator, TeFileRec& rec);

}  // namespace seal::station
