#pragma once

// E files and the record folders they live in, as both programs read them:
// the E working file, the current Z folder, the next daily number, and the
// folder listings of the e-report and the financial report. Record roots and
// folders are texts ending with "/".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/erule.h"

namespace seal {

// True when a name that arrives from outside (a serial number, a Z number, a
// daily number, a date) may become a component of a record path or of a
// search pattern: a safe path component (platform/paths.h) without the
// wildcards "*" and "?", which would widen a search to other ESDs' records.
bool IsSafeRecordComponent(std::string_view name);

// Reads the first line of the file as a full (23 fields) or short (22 fields)
// E line, ParseELine's rules. False when the file cannot be read or the line
// has another number of fields; rec is then unchanged.
bool ReadEFile(const std::string& path, bool full, TeFileRec& rec);

// Replaces the file with the full or short line, without a line end. This is
// the working file handed to the ESD, not a filed record.
bool WriteEFile(const TeFileRec& rec, const std::string& path, bool full);

// The Z folder a new document goes into: the highest sub-folder name of dir
// that reads as an integer (other names count as 1), at least 1, as "%0.4d".
// "0001" for an empty or missing folder.
std::string NextZFolder(const std::string& dir);

// 1 + the highest dailyRegNo among the filed E records of dir/zno/ whose
// names match esdNo*zno*_e.txt (a record that cannot be read, or whose daily
// number is not an integer, counts as 1); 1 when there are none.
// Throws std::invalid_argument when esdNo or zno is not a safe record component.
int NextDailyNo(const std::string& dir, const std::string& esdNo, const std::string& zno);

// The sub-folders of a folder, each as full path ending with "/", in name order.
std::vector<std::string> ListSubFolders(const std::string& folder);

// The files of one folder matching the pattern that count as filed records
// (regular, not hidden, not empty), as full paths in name order.
std::vector<std::string> ListRecordFiles(const std::string& folder, std::string_view pattern);

// The folder's path below root + esdNo + "/", without a trailing "/"
// ("0003" for root/ESD/0003/). A folder outside that prefix is returned whole,
// without its trailing "/".
std::string RelativeRecordFolder(const std::string& folder, const std::string& root, const std::string& esdNo);

// A text that is an integer (optional sign, decimal digits, 32-bit), or nothing.
std::optional<int> ReadInteger(std::string_view text);

}  // namespace seal
