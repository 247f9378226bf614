/*
 * Splits a trimmed ESD signature text into a TSignatureRec and rejects texts it cannot read
 * completely. The text must give exactly three "/" pieces: the signature line, read by
 * blank-separated token position; the E line, whose first 23 ";" fields are copied, with amount
 * fields converted to the caller's decimal separator; and the status digits, rendered by
 * StatusText. The daily number (E field 5) and Z number (E field 7) are re-rendered as at least
 * four digits by fourDigits. Nothing is returned unless every one of these steps succeeds.
 */
#include "common/signaturerec.h"

#include <charconv>
#include <cstdio>
#include <vector>

#include "common/blanks.h"
#include "common/erule.h"
#include "common/pubfunc.h"

namespace seal {
namespace {

std::optional<std::string> fourDigits(std::string_view number) {
    number = TrimBlanks(number);
    int value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // The whole trimmed text must be one non-negative decimal, so "12a" or "-3" is refused; " 7 "
    // gives "0007", and 12345 stays "12345" because %04d only pads.
    if (number.empty() || error != std::errc() || end != number.data() + number.size() || value < 0) {
        return std::nullopt;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%04d", value);
    return std::string(text);
}

}  // namespace

std::optional<std::string> StatusText(std::string_view digits) {
    if (digits.size() < 6) {
        return std::nullopt;
    }
    int bytes[3] = {};
    for (int i = 0; i < 3; ++i) {
        // Each byte is two hex digits at offsets 0, 2 and 4; digits after the sixth are ignored.
        // "0A1F00" gives "010 031 000".
        const char* first = digits.data() + 2 * i;
        const auto [end, error] = std::from_chars(first, first + 2, bytes[i], 16);
        if (error != std::errc() || end != first + 2) {
            return std::nullopt;
        }
    }
    char text[16];
    std::snprintf(text, sizeof text, "%03d %03d %03d", bytes[0], bytes[1], bytes[2]);
    return std::string(text);
}

std::optional<TSignatureRec> ParseSignature(std::string_view text, char decimalSeparator) {
    TSignatureRec rec;
    rec.wholeText = std::string(TrimBlanks(text));
    std::vector<std::string> parts;
    SplitText(rec.wholeText, "/", parts);
    if (parts.size() != 3) {
        return std::nullopt;
    }
    std::vector<std::string> tokens;
    SplitText(parts[0], " ", tokens);
    std::vector<std::string> fields;
    SplitText(parts[1], ";", fields);
    // More than 23 fields is accepted and the extra ones are dropped; fewer, or fewer than five
    // signature tokens, rejects the text.
    if (tokens.size() < 5 || fields.size() < rec.eFields.size()) {
        return std::nullopt;
    }
    rec.signatureLine = parts[0];
    rec.eLine = parts[1];
    rec.signature = tokens[0];
    rec.totalNo = tokens[2];
    rec.dateTime = tokens[3];
    // A ten-character "yymmddhhmm" splits into its first six and next four characters; a value of
    // six characters or fewer leaves time empty.
    rec.date = rec.dateTime.substr(0, 6);
    rec.time = rec.dateTime.size() > 6 ? rec.dateTime.substr(6, 4) : std::string();
    rec.serial = tokens[4];
    for (std::size_t i = 0; i < rec.eFields.size(); ++i) {
        const bool amount = static_cast<int>(i) >= kFirstAmountField && static_cast<int>(i) <= kLastAmountField;
        rec.eFields[i] = amount ? ToLocalDecimal(fields[i], decimalSeparator) : fields[i];
    }
    // These are checked only after every field is copied, but rec is returned only when all three
    // parse, so a partly filled record never escapes.
    const auto daily = fourDigits(fields[5]);
    const auto zNo = fourDigits(fields[7]);
    const auto status = StatusText(TrimBlanks(parts[2]));
    if (!daily || !zNo || !status) {
        return std::nullopt;
    }
    rec.dailyNo = *daily;
    rec.zNo = *zNo;
    rec.status = *status;
    return rec;
}

}  // namespace seal
