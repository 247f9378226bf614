/*
 * Gathers helpers around one process-wide message sink: log lines, records and copy requests are
 * posted to it when one is set and dropped when none is. Other helpers choose file names that are
 * free on disk, split texts, create folders, copy files after checks and rewrite decimal marks.
 * MakeTempName keeps shared state behind its own mutex, while MakeLogFileName and MakeUniqueName
 * go only by what the disk holds when they look.
 */
#include "common/pubfunc.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "common/blanks.h"
#include "cryptbridge/cryptbridge.h"
#include "platform/datetime.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace seal {
namespace {

struct TargetHolder {
    std::mutex mutex;
    std::shared_ptr<MessageSink> sink;
};

TargetHolder& target() {
    static TargetHolder holder;
    return holder;
}

void post(MessageId msg, std::string_view text) {
    // MessageTarget returns a copy of the shared pointer, so the sink stays alive for this post
    // even if another thread replaces or clears the target meanwhile.
    if (auto sink = MessageTarget()) {
        sink->post(msg, text);
    }
}

std::string replaceAll(std::string_view text, char from, char to) {
    std::string result(text);
    for (char& c : result) {
        if (c == from) {
            c = to;
        }
    }
    return result;
}

std::string nowStamp(DateTimeFormat format) {
    return formatDateTime(format, std::chrono::system_clock::now());
}

bool fileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

}  // namespace

void SetMessageTarget(std::shared_ptr<MessageSink> sink) {
    std::lock_guard lock(target().mutex);
    target().sink = std::move(sink);
}

std::shared_ptr<MessageSink> MessageTarget() {
    std::lock_guard lock(target().mutex);
    return target().sink;
}

// Each control byte becomes four characters, so the text can grow to four times its length; a line
// feed, 0x0A, is written as backslash, x, 0, A.
std::string ControlsEscaped(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        } else {
            shown.push_back(c);
        }
    }
    return shown;
}

bool LogLine(std::string_view text) {
    // Without a target nothing would be posted, so the time stamp and the escaping are skipped;
    // the result is true either way.
    if (!MessageTarget()) {
        return true;
    }
    std::string line = "[" + nowStamp(DateTimeFormat::LogStamp) + "]: ";
    // Texts carry bytes from outside (an ESD's reply, a file's name): a line
    // break or a terminal control in them must not forge lines or reach a
    // terminal that shows the log.
    line += ControlsEscaped(text);
    post(kMsgLogLine, line);
    return true;
}

void LogRecord(std::string_view text) { post(kMsgLogRecord, text); }

void PostUnsigned(std::string_view textA, std::string_view textB) {
    // B comes first: for A "x" and B "y" the posted text is y, a tab, then x.
    std::string text(textB);
    text.push_back('\t');
    text.append(textA);
    post(kMsgUnsigned, text);
}

bool PostText(std::string_view text, MessageId msg) {
    post(msg, text);
    return false;
}

bool RequestFileCopy(const std::string& source, const std::string& target) {
    if (auto sink = MessageTarget()) {
        sink->post(kMsgCopyRequest, source + "|" + target);
        return false;
    }
    return copyFile(source, target, true);
}

int SplitText(std::string_view text, std::string_view separator, std::vector<std::string>& pieces) {
    // An empty separator cannot be searched for, so the whole text becomes one piece, or no piece
    // when the text is empty.
    if (separator.empty()) {
        if (!text.empty()) {
            pieces.emplace_back(text);
        }
        return 1;
    }
    // Pieces are added to whatever the vector already holds. With ";" the text "a;;b;" adds "a",
    // "" and "b": empty pieces inside the text are kept, but a trailing empty one is not.
    std::size_t start = 0;
    for (auto at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
        pieces.emplace_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    if (start < text.size()) {
        pieces.emplace_back(text.substr(start));
    }
    return 1;
}

std::string RandomHex(int byteCount) {
    if (byteCount <= 0) {
        return {};
    }
    std::vector<unsigned char> bytes(static_cast<std::size_t>(byteCount));
    GerRandomBytes(bytes.data(), byteCount);
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const unsigned char byte : bytes) {
        char digits[3];
        // "%2.2X" gives exactly two upper-case digits per byte, so 0x0A becomes "0A"; the
        // three-byte buffer holds them and the terminator.
        std::snprintf(digits, sizeof digits, "%2.2X", byte);
        text.append(digits, 2);
    }
    return text;
}

bool ForceFolder(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    std::error_code error;
    // Errors from the creation are ignored. The result depends on whether a folder stands at the
    // path afterwards, so an existing folder gives true and an existing plain file gives false.
    std::filesystem::create_directories(path, error);
    return std::filesystem::is_directory(path, error);
}

std::string TempFolder() { return systemTempFolder(); }

std::string MakeTempName(const std::string& folder, std::string_view prefix) {
    // The clock alone cannot keep two threads calling in the same millisecond
    // apart, so the names handed out in the current millisecond are kept. The
    // lock covers reading the clock too: a thread that read an older stamp
    // must not claim it after the set has moved on.
    static std::mutex mutex;
    static std::string currentStamp;
    static std::set<std::string> issued;
    std::lock_guard lock(mutex);
    const std::string base = withTrailingSlash(folder) + std::string(prefix);
    const std::string process = "-" + std::to_string(::getpid()) + ".tmp";
    // The stamp read on entry is never handed out, so each returned name carries a later clock
    // reading than the call's start. A candidate is also refused when a file of that name exists
    // or this millisecond's set already holds it; the loop then waits 200 microseconds and reads
    // the clock again.
    const std::string first = base + nowStamp(DateTimeFormat::TimeMillis) + process;
    for (;;) {
        const std::string stamp = nowStamp(DateTimeFormat::TimeMillis);
        if (stamp != currentStamp) {
            currentStamp = stamp;
            issued.clear();
        }
        std::string candidate = base + stamp + process;
        if (candidate != first && !fileExists(candidate) && issued.insert(candidate).second) {
            return candidate;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

std::string MakeLogFileName(const std::string& home, std::string_view prefix, std::string_view extension) {
    const std::string root = withTrailingSlash(home) + "Log";
    if (!ForceFolder(root)) {
        throw std::runtime_error("Cannot create log directory.");
    }
    const std::string day = root + "/" + nowStamp(DateTimeFormat::Date8);
    if (!ForceFolder(day)) {
        throw std::runtime_error("Cannot create log\\date directory.");
    }
    const std::string base = day + "/" + std::string(prefix);
    // As in MakeTempName, the stamp read on entry is skipped. The loop waits at least a
    // millisecond before each try and returns the first name whose stamp differs from it and that
    // no file holds.
    const std::string first = base + nowStamp(DateTimeFormat::TimeMillis) + std::string(extension);
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::string candidate = base + nowStamp(DateTimeFormat::TimeMillis) + std::string(extension);
        if (candidate != first && !fileExists(candidate)) {
            return candidate;
        }
    }
}

std::string MakeUniqueName(const std::string& path) {
    if (!fileExists(path)) {
        return path;
    }
    const std::filesystem::path original(path);
    // For "dir/a.txt" the tries are "dir/a(1).txt", "dir/a(2).txt" and so on. Only the last
    // extension is split off, so "b.tar.gz" becomes "b.tar(1).gz".
    const std::string stem = (original.parent_path() / original.stem()).string();
    const std::string extension = original.extension().string();
    for (unsigned counter = 1;; ++counter) {
        std::string candidate = stem + "(" + std::to_string(counter) + ")" + extension;
        if (!fileExists(candidate)) {
            return candidate;
        }
    }
}

bool CopyFileGuarded(const std::string& source, const std::string& target, bool failIfExists) {
    std::error_code error;
    // Only a regular file counts as present; a folder or a missing path is logged and refused
    // before copyFile is called.
    if (!std::filesystem::is_regular_file(source, error)) {
        LogLine("Can not found file:" + source);
        return false;
    }
    return copyFile(source, target, failIfExists);
}

bool CheckFilesReadable(const std::string& first, const std::string& second) {
    const auto text = readFileBytes(first);
    if (!text) {
        return false;
    }
    // The first line ends at the first CR or LF, or at the end of a text that has neither. Any
    // first line other than exactly "I" needs no second read.
    const auto lineEnd = text->find_first_of("\r\n");
    if (text->substr(0, lineEnd) != "I") {
        return true;
    }
    return readFileBytes(second).has_value();
}

std::string ToLocalDecimal(std::string_view number, char decimalSeparator) {
    // With ',' as the separator, a text that already holds a comma is kept, and otherwise its
    // points become commas: "1.5" gives "1,5". With any other separator, a text that holds a point
    // is kept, and otherwise its commas become that separator: "1,5" with '.' gives "1.5".
    if (decimalSeparator == ',') {
        const bool hasComma = number.find(',') != std::string_view::npos;
        return std::string(TrimBlanks(hasComma ? std::string(number) : replaceAll(number, '.', ',')));
    }
    const bool hasPoint = number.find('.') != std::string_view::npos;
    return std::string(TrimBlanks(hasPoint ? std::string(number) : replaceAll(number, ',', decimalSeparator)));
}

std::string CommaToPoint(std::string_view number) { return std::string(TrimBlanks(replaceAll(number, ',', '.'))); }

}  // namespace seal
