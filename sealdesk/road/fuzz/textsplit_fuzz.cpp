// Feeds arbitrary invoices to the splitter under rules drawn from the same
// bytes: signal (plain or hexadecimal), delimiters from first or last, and the
// separated line. Invoices come from business programs; the cut must never
// read outside the text, must keep every byte it hands back inside it, and
// the E data it finds must read and check without escaping the known codes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/erule.h"
#include "sealdesk/road/textsplit.h"

namespace {

// Takes a short piece (0-3 bytes) off the front of the input.
std::string takePiece(std::string_view& input) {
    if (input.empty()) {
        return {};
    }
    const std::size_t length = static_cast<unsigned char>(input.front()) % 4;
    input.remove_prefix(1);
    const auto piece = input.substr(0, length);
    input.remove_prefix(piece.size());
    return std::string(piece);
}

bool knownCode(std::string_view code) {
    return code == seal::kERuleValid || code == seal::kERuleNetHasValue || code == seal::kERuleCustomerTin ||
           code == seal::kERuleIssuerTin || code == seal::kERuleTotal || code == seal::kERuleRecordType;
}

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 1 << 16) {
        return 0;
    }
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto mode = static_cast<unsigned char>(input.front());
    input.remove_prefix(1);

    seal::station::TTextRule rule;
    rule.eType = (mode & 1) ? seal::station::kETypeUserDefine : seal::station::kETypeSplitString;
    rule.eFlagPos = (mode & 2) ? seal::station::kEFlagPosLast : seal::station::kEFlagPosFirst;
    rule.FlageHex = (mode & 4) ? 1 : 0;
    rule.eStr = takePiece(input);
    rule.eFlagStd = (mode & 8) ? takePiece(input) : std::string();
    rule.eFlagEtd = (mode & 16) ? takePiece(input) : std::string();
    rule.eFlagSep = (mode & 32) ? takePiece(input) : std::string(";");
    const std::string_view text = input;

    const auto cut = seal::station::CutTextDocument(text, rule);
    switch (cut.status) {
        case seal::station::TCutStatus::NoSignal:
            check(cut.body == text);
            break;
        case seal::station::TCutStatus::Found:
            check(cut.body.size() + cut.eData.size() <= text.size());
            check(text.find(cut.eData) != std::string_view::npos);
            break;
        case seal::station::TCutStatus::BadHexSignal:
        case seal::station::TCutStatus::OneDelimiter:
            check(cut.body.empty() && cut.eData.empty());
            break;
    }
    check(seal::station::FilterDocumentBody(cut.body).size() <= cut.body.size());

    seal::TeFileRec rec;
    if (seal::station::ReadEData(cut.eData, cut.separator, rec)) {
        static const std::string exceptions[] = {"173", "215"};
        std::string code;
        seal::CheckeRule(rec, code, exceptions);
        check(knownCode(code));
    }
    return 0;
}
