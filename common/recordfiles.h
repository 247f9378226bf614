#pragma once

// The fiscal record files the law requires: where they live, how they are
// named, what they hold, how they are found and checked, and how the day's S
// file is built. Both the device library and the station write and read them.
//
// Two roots hold identical trees, the record (ABC) folder and its backup:
//   {root}{serial}/{Z}/                 one folder per ESD and fiscal day
//   {root}{serial}/{problem}/{Z}/       records made in test mode (ABC only)
// Names (parts joined without separators, Z and daily number four digits):
//   A, B, E  serial + "yymmdd" + Z + daily number + "_a.txt" / "_b.txt" / "_e.txt"
//   C, D, S  serial + Z date-time (10 characters) + Z + "_c.txt" / "_d.txt" / "_s.txt"
// Every text line of a record ends with CR LF; the A file is the document's
// bytes as sent. Serials, Z numbers, dates and daily numbers that would leave
// their folder or widen a search (IsSafeRecordComponent) are refused: the
// name and folder helpers then give nothing and writers and searches fail.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/esdserial.h"

namespace seal {

enum class RecordKind { A, B, C, D, E, S };

// "_a.txt", "_b.txt", ...
std::string_view RecordSuffix(RecordKind kind);

// A number as a Z folder or daily-number text: "%0.4d".
std::string FourDigits(int number);

// root + serial + "/", root + serial + "/" + zno + "/", and the test-mode
// folder root + serial + "/" + problem + "/" + zno + "/". root ends with "/".
std::optional<std::string> SerialFolder(const std::string& root, const EsdSerial& serial);
std::optional<std::string> ZFolder(const std::string& root, const EsdSerial& serial, std::string_view zno);
std::optional<std::string> ProblemZFolder(const std::string& root, const EsdSerial& serial, std::string_view problem,
                                          std::string_view zno);

// The name of a document's A, B or E file. date is "yymmdd"; dailyNo is the
// four-digit daily number (the bare sequence number in test mode).
std::optional<std::string> DocumentFileName(RecordKind kind, const EsdSerial& serial, std::string_view date,
                                            std::string_view zno, std::string_view dailyNo);
// The name of a day's C, D or S file; zDateTime is field 2 of the Z record.
std::optional<std::string> DayFileName(RecordKind kind, const EsdSerial& serial, std::string_view zDateTime,
                                       std::string_view zno);

// Contents. A B file holds the signature line (five blank-separated tokens)
// and, for a re-fed document, the re-feed signature line; C and D one line of
// the Z record; E the 23-field E line; S the day's E lines and the D line last.
std::string RecordLine(std::string_view line);
std::string BFileContent(std::string_view signatureLine, std::string_view refeedLine = {});
std::string SFileContent(const std::vector<std::string>& eLines, std::string_view dLine);

// The first line of the text a Z report returns: fields separated by ";", then
// "/" and six hexadecimal digits of status.
struct ZRecord {
    std::string serial;     // field 1
    std::string zDateTime;  // field 2, 10 characters
    std::string zno;        // field 3, 4 digits
    std::string cLine;      // field 4
    std::string dLine;      // field 5
    std::string status;     // "%0.3d %0.3d %.3d" of the three status bytes
};
// Nothing when there are fewer than five fields or no "/" with six
// hexadecimal digits after the last field.
std::optional<ZRecord> ParseZRecord(std::string_view text);

// One signed document as it is filed.
struct SignedDocument {
    EsdSerial serial;
    std::string date;     // "yymmdd" of the signature
    std::string zno;      // four digits
    std::string dailyNo;  // four digits (the sequence number in test mode)
    std::string body;     // bytes as sent to the ESD
    std::string signatureLine;
    std::string eLine;
};

// Writes A, B and E into zFolder (created when missing). An A file that
// exists is kept; B and E are replaced, as when a document is signed again.
// False when a name is refused or a file could not be written.
bool WriteDocumentRecords(const std::string& zFolder, const SignedDocument& doc);

// Writes the C and D files of a Z record into zFolder (created when missing),
// replacing earlier ones of the same day. The names carry the given serial.
bool WriteDayRecords(const std::string& zFolder, const EsdSerial& serial, const ZRecord& z);

// Copies a record file into the same place of the backup tree (folders made
// as needed); a copy that is already there is never replaced, and true only
// when it holds the record's bytes. record must lie below abcRoot.
bool CopyToBackup(const std::string& record, const std::string& abcRoot, const std::string& backupRoot);

// Searches within one Z folder; only filed records count (regular, not
// hidden, not empty). Patterns, {Z} and {n} four digits:
//   BOfDocument {serial}*{Z}{n}_b.txt     EOfDocument {serial}*{Z}{n}_e.txt
//   DayE        {serial}*{Z}*_e.txt       C, D, S     {serial}*{Z}_c.txt ...
//   SUpload     {serial}??????????{Z}_s.txt (exactly ten characters between)
enum class RecordSearch { BOfDocument, EOfDocument, DayE, C, D, S, SUpload };

std::optional<std::string> SearchPattern(RecordSearch search, const EsdSerial& serial, std::string_view zno,
                                         std::string_view dailyNo = {});
// Matches in name order; the B and E checks take the first, the upload the last.
std::vector<std::string> FindRecordFiles(const std::string& zFolder, RecordSearch search, const EsdSerial& serial,
                                         std::string_view zno, std::string_view dailyNo = {});

// A B file is valid when its first line splits at single blanks into exactly
// five pieces, the first not blank; an E file when its first line splits at
// ";" into exactly 23 pieces.
bool IsValidBFile(const std::string& path);
bool IsValidEFile(const std::string& path);
// The first match of document n's B (or E) pattern exists and is valid.
bool HasValidBFile(const std::string& zFolder, const EsdSerial& serial, std::string_view zno, std::string_view dailyNo);
bool HasValidEFile(const std::string& zFolder, const EsdSerial& serial, std::string_view zno, std::string_view dailyNo);

// True when at least one file matches each of the day's C, D and S patterns.
bool DayZFilesComplete(const std::string& zFolder, const EsdSerial& serial, std::string_view zno);

// Told, for an E file the S build could not use, its path and its position in
// the listing (from 0), as the text "%s,%d".
using SBuildNotice = std::function<void(const std::string& message)>;

// Builds the day's S file at sPath (in zFolder) unless it exists, which counts
// as built and leaves it untouched. Lines: the first line of each of the day's
// E files in listing order, the first of each daily number winning, then the
// D line. A file that cannot be read fails the build: nothing is written, so
// a later build, once the file is readable, writes the whole day. A file
// whose first line is not an E record with an integer daily number is left
// out. Either is told to notice (default: a log line). A day without E files
// gets the D line alone. True when the S file exists afterwards.
bool BuildSFile(const std::string& zFolder, const EsdSerial& serial, std::string_view zno, std::string_view dLine,
                const std::string& sPath, const SBuildNotice& notice = {});

}  // namespace seal
