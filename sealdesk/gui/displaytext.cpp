#include "sealdesk/gui/displaytext.h"

#include <QStringDecoder>

#include <iconv.h>

#include <cerrno>
#include <cstdint>

namespace seal::gui {
namespace {

// CP1253 to UTF-8; a byte the code page leaves undefined becomes '?'.
std::string cp1253ToUtf8(std::string_view bytes) {
    const iconv_t converter = iconv_open("UTF-8", "CP1253");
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
            ++in;
            --inLeft;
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
    return QString::fromStdString(cp1253ToUtf8(bytes));
}

std::string StationText(const QString& text) { return text.toStdString(); }

}  // namespace seal::gui
