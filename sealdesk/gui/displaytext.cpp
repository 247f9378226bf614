/*
 * Converts between the station's byte texts and Qt strings. DisplayText decodes the bytes as
 * UTF-8, and on any decoding error converts them from CP1253 with iconv instead. Cp1253Text
 * converts typed text the other way, and StationText is plain UTF-8.
 */
#include "sealdesk/gui/displaytext.h"

#include <QStringDecoder>

#include <iconv.h>

#include <cerrno>
#include <cstdint>

namespace seal::gui {
namespace {

constexpr const char* kUtf8 = "UTF-8";
constexpr const char* kCp1253 = "CP1253";

bool isUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The bytes from one code page to another; a character the target cannot
// hold (or a byte the source leaves undefined) becomes one '?'.
std::string convert(std::string_view bytes, const char* to, const char* from) {
    const iconv_t converter = iconv_open(to, from);
    // iconv_open returns (iconv_t)-1 when it cannot convert between the two code pages; the bytes
    // are then returned unchanged.
    if (converter == reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1))) {
        return std::string(bytes);
    }
    const bool fromUtf8 = std::string_view(from) == kUtf8;
    std::string out;
    std::string input(bytes);
    char* in = input.data();
    std::size_t inLeft = input.size();
    char buffer[256];
    while (inLeft > 0) {
        char* outPos = buffer;
        std::size_t outLeft = sizeof buffer;
        // Each round writes at most 256 bytes. E2BIG only means the buffer is full, so the output
        // is appended and the loop goes on.
        const std::size_t done = iconv(converter, &in, &inLeft, &outPos, &outLeft);
        out.append(buffer, static_cast<std::size_t>(outPos - buffer));
        // Any other failure writes one '?' and skips the byte that failed. When reading UTF-8 it
        // also skips the continuation bytes after it, so a whole two-byte character becomes a
        // single '?'.
        if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
            out += '?';
            do {
                ++in;
                --inLeft;
            } while (fromUtf8 && inLeft > 0 && isUtf8Continuation(*in));
        }
    }
    iconv_close(converter);
    return out;
}

}  // namespace

QString DisplayText(std::string_view bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    // Any invalid sequence anywhere sends the whole text to the CP1253 path, not just the bad
    // part.
    if (!utf8.hasError()) {
        return text;
    }
    return QString::fromStdString(convert(bytes, kUtf8, kCp1253));
}

std::string StationText(const QString& text) { return text.toStdString(); }

std::string Cp1253Text(const QString& text) { return convert(text.toStdString(), kCp1253, kUtf8); }

}  // namespace seal::gui
