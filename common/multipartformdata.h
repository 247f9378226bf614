#pragma once

// The multipart form body of an upload, byte for byte as the tax server
// receives it. B is the boundary, CRLF the bytes 13 10:
//
//   plain part  "--" B CRLF
//               "Content-Disposition: form-data; name=\"NAME\"" CRLF CRLF
//               VALUE CRLF
//   file part   "--" B CRLF
//               "Content-Disposition: form-data; name=\"NAME\"; filename=\"FILE\"" CRLF
//               "Content-Type: TYPE" CRLF CRLF
//               BYTES CRLF
//   closing     CRLF "--" B "--" CRLF
//
// The closing line follows one extra CRLF, so a standard multipart reader
// sees the last part's content with CR LF appended; the server knows this.
// B is eight hyphens and the local time "mmddyyhhnnsszzz" (15 digits).
//
// Values and file bytes are copied as they are. Names, file names and the
// content type go into header lines inside double quotes: a line break or a
// double quote there would change the body's structure, so they are refused.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace seal {

// "--------" + the local time of `now` as "mmddyyhhnnsszzz".
std::string MakeBoundary(std::chrono::system_clock::time_point now);

class TMultipartFormData {
public:
    explicit TMultipartFormData(std::string boundary);

    // Throw std::invalid_argument for a name, file name or content type that
    // holds CR, LF or '"', and after finish().
    void addField(std::string_view name, std::string_view value);
    void addFile(std::string_view name, std::string_view fileName, std::string_view contentType,
                 std::string_view bytes);
    // The file's name without its folder and its bytes; std::runtime_error
    // when the file cannot be read.
    void addFileFromPath(std::string_view name, const std::filesystem::path& file, std::string_view contentType);

    // Appends the closing line; later calls do nothing. No part can follow.
    void finish();

    const std::string& boundary() const { return boundary_; }
    // "multipart/form-data; boundary=" + B
    std::string contentType() const;
    // The body so far (the whole body after finish()).
    const std::string& body() const { return body_; }
    std::uint64_t size() const { return body_.size(); }

private:
    void beginPart(std::string_view name);

    std::string boundary_;
    std::string body_;
    bool finished_ = false;
};

}  // namespace seal
