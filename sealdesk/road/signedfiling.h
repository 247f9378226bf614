#pragma once

// What the station keeps of a document the ESD signed: the A, B and E record
// files in the record tree and their copies in the backup tree, the signed
// copy under the Signed folder (the document as sent, then its signature
// line, for preview and reprint), and the answer the business program reads.
// Filing again is harmless: an A file or a copy that exists is kept, B and E
// are written again with the same content.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/signaturerec.h"
#include "sealdesk/core/config.h"

namespace seal::station {

// The A, B and E files and their backup copies, under the station's serial
// of the ESD (never the spelling of its reply). False when the record folder
// or a record could not be written; the reason is logged. A backup copy that
// fails is logged and does not hold the document: the record tree is what
// the answer "0" promises, and the backup tree is its copy.
bool FileSignedDocument(const TConfigRec& config, const std::string& esdNo, const TSignatureRec& signature,
                        std::string_view body);

// The signed copy: Signed folder + serial/yymmdd/ + serial-yymmdd-hhmm-daily-
// Z-<invoice name up to its first ".">.txt, never replacing a file. The name
// (the SignList docName), or none when it could not be written.
std::optional<std::string> FileSignedCopy(const TConfigRec& config, const std::string& esdNo,
                                          const TSignatureRec& signature, std::string_view body,
                                          const std::string& invoicePath);

// "0", status, signature, daily number, total number, date-time, serial, Z.
std::vector<std::string> SignedAnswerLines(const TSignatureRec& signature);

// True when the ESD's E line is the E data the station sent: the same
// issuer, recipient, card, record type, series, number, amounts (compared in
// cents) and currency.
bool IsSameDocument(std::string_view eDataSent, const TSignatureRec& signature);

}  // namespace seal::station
