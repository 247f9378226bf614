// Feeds arbitrary bytes to the E-line reader, the record-type grammar, the
// amount reader and the check. E lines arrive from invoices and ESD replies;
// none of these may crash, throw out of CheckeRule or answer outside its codes.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/erule.h"

namespace {

bool knownCode(std::string_view code) {
    return code == seal::kERuleValid || code == seal::kERuleNetHasValue || code == seal::kERuleCustomerTin ||
           code == seal::kERuleIssuerTin || code == seal::kERuleTotal || code == seal::kERuleRecordType;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 14) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    std::string first;
    std::string second;
    seal::ParseRecordType(text, first, second);

    try {
        seal::AmountToCents(text);
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    }

    for (const bool full : {true, false}) {
        seal::TeFileRec rec;
        if (!seal::ParseELine(text, full, rec)) {
            continue;
        }
        // What was read must write back as a line of the same form; only an
        // empty last field cannot, as the reader does not count it as a piece.
        seal::TeFileRec again;
        const std::string line = full ? seal::FullELine(rec) : seal::ShortELine(rec);
        if (!line.ends_with(';') && !seal::ParseELine(line, full, again)) {
            __builtin_trap();
        }
        static const std::string exceptions[] = {"173", "215"};
        std::string code;
        seal::CheckeRule(rec, code, exceptions);
        if (!knownCode(code)) {
            __builtin_trap();
        }
    }
    return 0;
}
