#pragma once

// Signatures looked up in the record tree by number: a document's signature
// by its total signature number (the B files) and a day's by its Z number
// (the S files), for every ESD of the station's list. Files only: the ESDs
// are not asked.

#include <string>
#include <vector>

#include "sealdesk/device/esdentry.h"

namespace seal::station {

// A B file whose signature line carries the number, and that line.
struct TFoundSlip {
    std::string path;
    std::string firstLine;
};

// For each ESD in list order: the first Z folder under abcFolder + serial
// (in name order) holding a B file whose first line, split at single spaces,
// has number as its third field (not a number reads as 0); the first such
// file of that folder.
std::vector<TFoundSlip> FindSlipSignatures(const std::string& abcFolder, const EsdList& esds, int number);

// What Get Slip Signature tells for the files found: sNotFound, or for one
// file sFoundInFile + path + CR LF + its line. Empty for several files: they
// go into a report file instead.
std::string SlipSignatureMessage(const std::vector<TFoundSlip>& found);

// The report of several files under home's Log folder (prefix "GetSlipSign",
// ".txt"): per file the line sFoundInFile + path and the line sContentCap +
// its signature line. Its path; throws std::runtime_error when it cannot be written.
std::string WriteSlipSignatureReport(const std::string& home, const std::vector<TFoundSlip>& found);

// Get Z Signature, one message per ESD in list order: sNotFound when the Z
// folder holds no serial*Z_s.txt; sZRptNotIssue when the first one's name is
// shorter than 28 characters (the day is not closed yet); else sFoundInFile +
// path + CR LF + the file's last line.
std::vector<std::string> ZSignatureMessages(const std::string& abcFolder, const EsdList& esds, int zNo);

}  // namespace seal::station
