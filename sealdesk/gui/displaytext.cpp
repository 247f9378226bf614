#include "sealdesk/gui/displaytext.h"

#include <QStringDecoder>

#include <iconv.h>

#include <cerrno>
#include <cstdint>

namespace seal::gui {
namespace {

// From one encoding to another; what cannot be read or written becomes '?'.
std::string convert(std::string_view bytes, const char* from, const char* to) {
    const iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1))) {
        return std::string(bytes);
    }
    std::string out;
    std::string input(bytes);
    char* in = input.data();
    std::size_t inLeft = input.size();
    char buffer[256];
    while (inLeft > 0) {
        char* outPos = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t done = iconv(converter, &in, &inLeft, &outPos, &outLeft);
        out.append(buffer, static_cast<std::size_t>(outPos - buffer));
        if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
            out += '?';
            // Past the whole character that failed, so that one character gives one '?'.
            std::size_t skip = 1;
            if (std::string_view(from) == "UTF-8") {
                while (skip < inLeft && (static_cast<unsigned char>(in[skip]) & 0xC0) == 0x80) {
                    ++skip;
                }
            }
            in += skip;
            inLeft -= skip;
        }
    }
    iconv_close(converter);
    return out;
}

}  // namespace

QString DisplayText(std::string_view bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (!utf8.hasError()) {
        return text;
    }
    return QString::fromStdString(convert(bytes, "CP1253", "UTF-8"));
}

std::string StationText(const QString& text) { return text.toStdString(); }

std::string DocumentText(const QString& text) { return convert(text.toStdString(), "UTF-8", "CP1253"); }

}  // namespace seal::gui
