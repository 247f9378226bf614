#pragma once

// Small helpers shared by the station and the device library: log lines and
// the other texts posted to the message target, temporary and log file names,
// the text splitter of the record-file parsers, random hexadecimal texts,
// folder creation, guarded copies and decimal-separator normalisation.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/messages.h"

namespace seal {

// Message numbers of the texts these helpers post (window-message numbers of
// the original system, kept so that peers reading the pipe see the same ids).
inline constexpr MessageId kMsgLogLine = 0x1401;
inline constexpr MessageId kMsgLogRecord = 0x1416;
inline constexpr MessageId kMsgUnsigned = 0x1417;
inline constexpr MessageId kMsgCopyRequest = 0x1420;

// The process-wide message target. Empty by default: then nothing is posted.
void SetMessageTarget(std::shared_ptr<MessageSink> sink);
std::shared_ptr<MessageSink> MessageTarget();

// The text with its control bytes (below 0x20, and 0x7F) written "\xHH".
std::string ControlsEscaped(std::string_view text);

// Posts "[yyyy-mm-dd hh:mm:ss:zzz]: text" as a log line, its control bytes
// escaped (ControlsEscaped); always true.
bool LogLine(std::string_view text);
// Posts the text unchanged as a log record.
void LogRecord(std::string_view text);
// Posts B + TAB + A as an unsigned-document record.
void PostUnsigned(std::string_view textA, std::string_view textB);
// Posts the text with the given message number; always false (callers expect it).
bool PostText(std::string_view text, MessageId msg);
// With a target: posts "source|target" and returns false. Without one: copies
// at once, never over an existing file, and returns whether the copy was made.
bool RequestFileCopy(const std::string& source, const std::string& target);

// Appends every piece before each occurrence of separator, then the remainder
// when it is not empty. Always 1.
int SplitText(std::string_view text, std::string_view separator, std::vector<std::string>& pieces);

// 2n upper-case hexadecimal digits of n random bytes from the crypto library.
std::string RandomHex(int byteCount);

// True when the folder exists or was created with all missing parents.
bool ForceFolder(const std::string& path);
// The system's temporary folder, ending with "/".
std::string TempFolder();
// folder + prefix + "hhmmsszzz" + "-" + process id + ".tmp", a name that does
// not exist and that no other call of this process has returned. The process
// id keeps two programs that work in one folder in the same millisecond (the
// station and a business program over the library, say) apart.
std::string MakeTempName(const std::string& folder, std::string_view prefix);
// home + "Log/" + "yyyymmdd/" + prefix + "hhmmsszzz" + extension, creating both
// folders; throws std::runtime_error with the documented texts when it cannot.
std::string MakeLogFileName(const std::string& home, std::string_view prefix, std::string_view extension);
// The path itself when free, else name(1).ext, name(2).ext, ... the first free one.
std::string MakeUniqueName(const std::string& path);
// Under the station lock: copies when the source exists and returns the copy's
// success; otherwise logs "Can not found file:<source>" and returns false.
bool CopyFileGuarded(const std::string& source, const std::string& target, bool failIfExists);
// Reads the first file; when its first line is "I" reads the second as well.
// True when no read failed.
bool CheckFilesReadable(const std::string& first, const std::string& second);

// The number text with its decimal mark turned into the given separator, trimmed.
std::string ToLocalDecimal(std::string_view number, char decimalSeparator);
// Every "," replaced by ".", trimmed.
std::string CommaToPoint(std::string_view number);

}  // namespace seal
