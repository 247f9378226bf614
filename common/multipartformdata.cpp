/*
 * Builds a multipart form-data body in memory, appending each part to one string as it is added
 * and then a closing line. MakeBoundary derives the separator from the local clock and the
 * constructor checks it. beginPart opens each part's header line, and addField or addFile
 * completes it. After finish() seals the body, any further part throws.
 */
#include "common/multipartformdata.h"

#include <cstdio>
#include <stdexcept>

#include "platform/datetime.h"
#include "platform/files.h"

namespace seal {
namespace {

constexpr std::string_view kCrLf = "\r\n";

// A CR, LF or double quote would end a header line or a quoted parameter early, so any one of them
// rejects the whole text.
void requireHeaderSafe(std::string_view text, const char* what) {
    if (text.find_first_of("\r\n\"") != std::string_view::npos) {
        throw std::invalid_argument(std::string("multipart form: line break or quote in the ") + what);
    }
}

}  // namespace

std::string MakeBoundary(std::chrono::system_clock::time_point now) {
    const LocalDateTime t = toLocal(now);
    char digits[32];
    // Each field is zero-padded to a fixed width and the year is cut to two digits. The text is
    // therefore always 15 digits, or 23 characters with the hyphens, well inside the buffer.
    std::snprintf(digits, sizeof digits, "%02d%02d%02d%02d%02d%02d%03d", t.month, t.day, t.year % 100, t.hour,
                  t.minute, t.second, t.millisecond);
    return "--------" + std::string(digits);
}

TMultipartFormData::TMultipartFormData(std::string boundary) : boundary_(std::move(boundary)) {
    requireHeaderSafe(boundary_, "boundary");
}

// Both checks run before anything is appended, so a throw leaves the body unchanged. The header
// line is left open without CRLF: addField ends it, while addFile first adds the filename
// parameter to the same line.
void TMultipartFormData::beginPart(std::string_view name) {
    if (finished_) {
        throw std::invalid_argument("multipart form: part added after the closing line");
    }
    requireHeaderSafe(name, "field name");
    body_.append("--").append(boundary_).append(kCrLf);
    body_.append("Content-Disposition: form-data; name=\"").append(name).append("\"");
}

void TMultipartFormData::addField(std::string_view name, std::string_view value) {
    beginPart(name);
    body_.append(kCrLf).append(kCrLf);
    body_.append(value).append(kCrLf);
}

void TMultipartFormData::addFile(std::string_view name, std::string_view fileName, std::string_view contentType,
                                 std::string_view bytes) {
    requireHeaderSafe(fileName, "file name");
    requireHeaderSafe(contentType, "content type");
    beginPart(name);
    body_.append("; filename=\"").append(fileName).append("\"").append(kCrLf);
    body_.append("Content-Type: ").append(contentType).append(kCrLf).append(kCrLf);
    body_.append(bytes).append(kCrLf);
}

void TMultipartFormData::addFileFromPath(std::string_view name, const std::filesystem::path& file,
                                         std::string_view contentType) {
    // The whole file is read into memory before anything is appended, so an unreadable file leaves
    // the body untouched.
    const auto bytes = readFileBytes(file);
    if (!bytes) {
        throw std::runtime_error("multipart form: cannot read " + file.string());
    }
    addFile(name, file.filename().string(), contentType, *bytes);
}

void TMultipartFormData::finish() {
    if (finished_) {
        return;
    }
    body_.append(kCrLf).append("--").append(boundary_).append("--").append(kCrLf);
    finished_ = true;
}

std::string TMultipartFormData::contentType() const { return "multipart/form-data; boundary=" + boundary_; }

}  // namespace seal
