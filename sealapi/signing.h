#pragma once

// Signing documents: the plain device call (GetSign) and the whole job for a
// caller that has only the finished document file (GetSignEx): cut it into
// body and E data, check the E data, sign with retries while the ESD is busy,
// and file the A, B and E records in both record trees.

#include <optional>
#include <string>
#include <vector>

#include "common/erule.h"
#include "common/esdserial.h"

namespace seal {

// GetSign's device call: signature (or the ESD's text) into output; the codes
// of the export.
int SignDocument(const EsdSerial& serial, const std::string& aFile, const std::string& eFile, bool mode,
                 std::string& output);

// GetSign up to five times while the ESD answers busy, 3 s apart; the last
// result (1 when it stayed busy).
int SignWithRetries(const EsdSerial& serial, const std::string& aFile, const std::string& eFile, bool mode,
                    std::string& output);

// The cut of a document: its body without control bytes, the E record filled
// from the E data, and the result code (0, 6 or 7 here; the check's 1-5 come
// from CheckEData).
struct DocumentCut {
    int code = 0;
    std::string body;
    TeFileRec eRecord;
};

// Splits a document at the last occurrence of the separator bytes. The E data
// must hold at least 17 ";"-separated fields; amounts take the given separator.
DocumentCut CutDocument(const std::string& document, const std::string& separator, char decimalSeparator);

// Decodes the separator text (pairs of hexadecimal digits; an odd last digit
// is ignored). Nothing when a pair is not hexadecimal.
std::optional<std::string> DecodeSeparator(const std::string& hexText);

// Maps the E data pieces onto the 23-field record.
TeFileRec EDataRecord(const std::vector<std::string>& pieces, char decimalSeparator);

// The whole GetSignEx. output receives the last GetSign output (1024 bytes).
int SignAndFile(const EsdSerial& serial, const std::string& documentPath, const std::string& separatorHex,
                bool mode, std::string& output);

}  // namespace seal
