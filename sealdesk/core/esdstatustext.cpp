#include "sealdesk/core/esdstatustext.h"

namespace seal::station {
namespace {

constexpr std::string_view kStatusSection = "EsdStatus";
// The language keys of the second byte's bits, from 0x80 down to 0x01.
constexpr std::array<std::string_view, 8> kStatusBitKeys = {
    "chkbFlag17.Caption", "chkbFlag16.Caption", "chkbFlag15.Caption", "chkbFlag14.Caption",
    "chkbFlag13.Caption", "chkbFlag12.Caption", "chkbFlag11.Caption", "chkbFlag10.Caption",
};
// The status line names the fatal error in these words in every language.
constexpr std::string_view kFatalErrorText = "fatal error is present";
constexpr std::uint8_t kFatalErrorBit = 0x08;
constexpr std::uint8_t kMemoryFullBit = 0x80;
constexpr std::string_view kLineIndent = "  ";

}  // namespace

StatusBitTexts LoadStatusBitTexts(const TLanguage& language) {
    StatusBitTexts texts;
    for (std::size_t i = 0; i < kStatusBitKeys.size(); ++i) {
        texts[i] = language.sectionText(kStatusSection, kStatusBitKeys[i]);
    }
    return texts;
}

std::string EsdStatusText(const std::string& EsdNo, std::uint8_t sta2, const StatusBitTexts& texts) {
    if (sta2 == 0) {
        return {};
    }
    std::string line = std::string(kLineIndent) + EsdNo + ":";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const auto bit = static_cast<std::uint8_t>(kMemoryFullBit >> i);
        if ((sta2 & bit) == 0) {
            continue;
        }
        // The first bit's text follows the colon; every other one is added
        // after "," even when nothing stands before it.
        if (bit != kMemoryFullBit) {
            line += ",";
        }
        line += bit == kFatalErrorBit ? std::string(kFatalErrorText) : texts[i];
    }
    return line;
}

std::string EsdDisconnectText(const std::string& EsdNo, const TLanguage& language) {
    return std::string(kLineIndent) + EsdNo + ":" + language.text("sEsdDisconnect");
}

}  // namespace seal::station
