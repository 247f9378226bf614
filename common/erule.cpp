/*
 * Holds the E-record rules: it maps the 23 named fields to file positions, writes and parses the
 * full and short ';' lines, turns amount texts into exact 32-bit cents, reads document-type codes
 * and looks up their sign in a table, and runs the pre-signing check. CheckeRule drives the rest.
 * It converts the ten amounts with AmountToCents, checks their sum, then checks the record type
 * through ParseRecordType, LookupRecordSign and the sign or 329 rule, and then both tax numbers.
 * Amount text passes through readDecimal, which keeps digits and a power of ten, and roundedCents,
 * which rounds on those digits, so no binary floating point is involved.
 */
#include "common/erule.h"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>

#include "common/blanks.h"
#include "common/pubfunc.h"

namespace seal {
namespace {

using FieldPtr = std::string TeFileRec::*;

// Pointers to members in file order. field(index) reads through this array, so its order must
// match positions 0-22 that the line forms and kFirstAmountField/kLastAmountField rely on.
constexpr std::array<FieldPtr, TeFileRec::kFieldCount> kFields{
    &TeFileRec::vatRegNoIssuer, &TeFileRec::vatRegNoRecp, &TeFileRec::esdNo,      &TeFileRec::custCardNo,
    &TeFileRec::dt,             &TeFileRec::dailyRegNo,   &TeFileRec::totalRegNo, &TeFileRec::zno,
    &TeFileRec::recordType,     &TeFileRec::ratfSeries,   &TeFileRec::recordNo,   &TeFileRec::amtA,
    &TeFileRec::amtB,           &TeFileRec::amtC,         &TeFileRec::amtD,       &TeFileRec::amtE,
    &TeFileRec::vatA,           &TeFileRec::vatB,         &TeFileRec::vatC,       &TeFileRec::vatD,
    &TeFileRec::recordGt,       &TeFileRec::currencyCode, &TeFileRec::sha1,
};

// LookupRecordSign searches this from the end, so in a host table with appended rows the last row
// for a code wins. A code absent here has no sign and fails the record-type step.
constexpr TChkeRuleRec kSignTable[] = {
    {"40", "0"},  {"54", "+"},  {"56", "-"},  {"58", "-"},  {"60", "-"},  {"62", "-"},  {"63", "0"},
    {"65", "0"},  {"137", "+"}, {"138", "+"}, {"139", "+"}, {"145", "+"}, {"147", "+"}, {"158", "0"},
    {"159", "0"}, {"160", "0"}, {"161", "+"}, {"162", "+"}, {"163", "+"}, {"165", "+"}, {"168", "-"},
    {"169", "-"}, {"173", "+"}, {"174", "+"}, {"175", "-"}, {"176", "+"}, {"177", "0"}, {"178", "+"},
    {"179", "-"}, {"180", "+"}, {"181", "0"}, {"182", "-"}, {"183", "+"}, {"188", "0"}, {"190", "+"},
    {"191", "-"}, {"192", "+"}, {"193", "-"}, {"194", "-"}, {"195", "-"}, {"196", "+"}, {"197", "-"},
    {"199", "-"}, {"200", "-"}, {"209", "-"}, {"210", "-"}, {"211", "-"}, {"212", "-"}, {"213", "-"},
    {"217", "+"}, {"218", "+"}, {"219", "0"}, {"221", "+"}, {"222", "+"}, {"223", "+"}, {"224", "-"},
    {"225", "-"}, {"226", "+"}, {"227", "+"}, {"228", "-"}, {"229", "-"}, {"231", "+"}, {"232", "+"},
    {"233", "+"}, {"234", "-"}, {"235", "-"}, {"236", "-"}, {"237", "+"}, {"238", "0"}, {"239", "+"},
    {"240", "+"}, {"242", "+"}, {"245", "-"}, {"246", "+"}, {"247", "+"}, {"251", "+"}, {"252", "+"},
    {"253", "+"}, {"254", "+"}, {"257", "+"}, {"258", "+"}, {"259", "+"}, {"260", "+"}, {"267", "+"},
    {"268", "+"}, {"270", "-"}, {"272", "-"}, {"279", "+"}, {"295", "-"}, {"298", "0"}, {"299", "0"},
    {"301", "+"}, {"302", "+"}, {"303", "0"}, {"304", "0"}, {"306", "+"}, {"307", "+"}, {"308", "+"},
    {"310", "+"}, {"313", "+"}, {"316", "0"}, {"317", "0"}, {"328", "+"}, {"500", "0"}, {"502", "0"},
    {"750", "-"}, {"751", "+"}, {"752", "-"}, {"753", "-"}, {"760", "-"}, {"761", "+"}, {"762", "-"},
    {"763", "-"},
};
// Keeps the row count at the 113 that the header promises for RecordTypeTable and
// BuildRecordTypeTable.
static_assert(std::size(kSignTable) == 113);

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Rewrites every comma to a point, so an amount read with a decimal comma is written with '.' as
// both line forms require.
std::string pointForComma(std::string_view amount) {
    std::string text(amount);
    std::replace(text.begin(), text.end(), ',', '.');
    return text;
}

// Wraps SplitText. An empty piece after the final separator is not returned, and ParseELine and
// ParseRecordType count pieces on that basis.
std::vector<std::string> split(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    SplitText(text, separator, pieces);
    return pieces;
}

// The amounts in check order: amtA..amtE, vatA..vatD, recordGt.
struct Cents {
    // Indices 0-4 are amtA..amtE, 5-8 are vatA..vatD and 9 is recordGt, filled in field order by
    // CheckeRule. amt takes categories 0-4, vat takes 0-3.
    std::array<std::int32_t, 10> value{};
    std::int32_t amt(int category) const { return value[static_cast<std::size_t>(category)]; }
    std::int32_t vat(int category) const { return value[static_cast<std::size_t>(5 + category)]; }
    std::int32_t total() const { return value[9]; }
};

// Tests only the first count values: 10 covers the total, 9 leaves it out.
bool allOf(const Cents& cents, int count, bool (*holds)(std::int32_t)) {
    return std::all_of(cents.value.begin(), cents.value.begin() + count, holds);
}

// "+" every amount >= 0 and "-" every amount <= 0, the total included; "0" the
// nine parts zero, the total not looked at.
bool signHolds(std::string_view sign, const Cents& cents) {
    if (sign == "+") {
        return allOf(cents, 10, [](std::int32_t v) { return v >= 0; });
    }
    if (sign == "-") {
        return allOf(cents, 10, [](std::int32_t v) { return v <= 0; });
    }
    if (sign == "0") {
        return allOf(cents, 9, [](std::int32_t v) { return v == 0; });
    }
    // Any other sign fails, including the empty text LookupRecordSign returns for an unknown code,
    // so an unlisted document type never passes.
    return false;
}

// A '0' sign stays '0', so a reversal of a zero-only type still needs the nine parts to be zero.
std::string reversedSign(std::string_view sign) {
    if (sign == "+") {
        return "-";
    }
    if (sign == "-") {
        return "+";
    }
    return std::string(sign);
}

// The 329 rule (and its reversal with every comparison turned round): nets A-D
// and VATs on one side, net E on the other; the total is not looked at.
bool rule329(const Cents& c, bool reversed) {
    // Not reversed: each net A-D and VAT A-D must be at or above zero and net E below zero.
    // Reversed: those eight must be at or below zero and net E at or above zero.
    const auto onSide = [reversed](std::int32_t v) { return reversed ? v <= 0 : v >= 0; };
    for (int i = 0; i < 4; ++i) {
        if (!onSide(c.amt(i)) || !onSide(c.vat(i))) {
            return false;
        }
    }
    return reversed ? c.amt(4) >= 0 : c.amt(4) < 0;
}

// Step 4 of the check; may rewrite the record type of a valid reversal.
bool recordTypeValid(TeFileRec& rec, const Cents& cents, std::span<const TChkeRuleRec> table) {
    std::string first;
    std::string second;
    if (!ParseRecordType(rec.recordType, first, second)) {
        return false;
    }
    // Only a first code of '215' marks a reversal, and then the second code's rule is applied with
    // its sign turned round. Example: '215#56' finds '-' for 56, reverses it to '+', and passes
    // when every amount is zero or positive.
    if (first != "215") {
        if (first == "329") {
            return rule329(cents, false);
        }
        // Type 501 is accepted with no amount check.
        if (first == "501") {
            return true;
        }
        return signHolds(LookupRecordSign(first, table), cents);
    }
    bool valid = false;
    // A reversal of a reversal or of 501 is never valid. A bare '215' has an empty second code,
    // finds no sign and fails as well.
    if (second == "215" || second == "501") {
        valid = false;
    } else if (second == "329") {
        valid = rule329(cents, true);
    } else {
        const std::string sign = LookupRecordSign(second, table);
        valid = !sign.empty() && signHolds(reversedSign(sign), cents);
    }
    // The rewrite happens only on success, so CheckeRule's exception search then sees '215', which
    // the default exception list contains.
    if (valid) {
        rec.recordType = "215";
    }
    return valid;
}

// Issuer number: at least nine characters, every one a digit.
bool issuerTinValid(std::string_view tin) { return tin.size() >= 9 && std::all_of(tin.begin(), tin.end(), isDigit); }

// Recipient number: only the count of digits matters, at least five anywhere in the text, so other
// characters may surround them.
bool customerTinValid(std::string_view tin) { return std::count_if(tin.begin(), tin.end(), isDigit) >= 5; }

// A decimal text as sign, significant digits and power of ten:
// value = (negative ? -1 : 1) x digits x 10^exponent.
struct Decimal {
    bool negative = false;
    std::string digits;  // no leading zeros; empty for zero
    // Digits after the point count as negative powers, plus any exponent: '12.345' gives digits
    // 12345 and exponent -3.
    long long exponent = 0;
};

// Optional sign, digits with at most one point (a comma when there is no
// point), an optional exponent; blanks around it. Nothing for any other text.
std::optional<Decimal> readDecimal(std::string_view original) {
    // ToLocalDecimal puts the text in '.' form before parsing, and blanks are trimmed only after
    // that.
    const std::string normalised = ToLocalDecimal(original, '.');
    std::string_view text = TrimBlanks(normalised);
    Decimal decimal;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        decimal.negative = text.front() == '-';
        text.remove_prefix(1);
    }
    bool seenPoint = false;
    bool seenDigit = false;
    std::size_t at = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (isDigit(c)) {
            seenDigit = true;
            decimal.digits.push_back(c);
            // Each digit after the point lowers the exponent by one, so the digit string stays an
            // integer.
            decimal.exponent -= seenPoint ? 1 : 0;
        } else if (c == '.' && !seenPoint) {
            seenPoint = true;
        } else {
            // A second point or any other character ends the mantissa. What follows must then be
            // an exponent, or the text is refused.
            break;
        }
    }
    // A lone sign, a lone point or an empty text has no digit and is not a number.
    if (!seenDigit) {
        return std::nullopt;
    }
    if (at < text.size()) {
        if (text[at] != 'e' && text[at] != 'E') {
            return std::nullopt;
        }
        ++at;
        bool negativeExponent = false;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
            negativeExponent = text[at] == '-';
            ++at;
        }
        // An 'e' with no digits after it, as in '1e' or '1e+', is refused.
        if (at == text.size()) {
            return std::nullopt;
        }
        long long power = 0;
        for (; at < text.size(); ++at) {
            if (!isDigit(text[at])) {
                return std::nullopt;
            }
            // The clamp keeps the loop from overflowing on long exponents. Any clamped exponent
            // still lands far above the ten whole digits roundedCents accepts, or below a tenth of
            // a cent.
            power = std::min(power * 10 + (text[at] - '0'), 1'000'000'000LL);  // far beyond any amount
        }
        decimal.exponent += negativeExponent ? -power : power;
    }
    // Leading zeros are dropped without touching the exponent, since they do not change the value:
    // '0.05' becomes digits 5, exponent -2. An all-zero mantissa leaves digits empty.
    decimal.digits.erase(0, std::min(decimal.digits.find_first_not_of('0'), decimal.digits.size()));
    return decimal;
}

// value x 100 to the nearest integer, a half to the even neighbour; nothing
// when that does not fit a signed 32-bit integer.
std::optional<std::int32_t> roundedCents(const Decimal& decimal) {
    const std::string_view digits = decimal.digits;
    // Adding two to the exponent multiplies by 100. wholeDigits is then the count of digits left
    // of the cent point: '12.345' has 5 digits and exponent -1, so 4 whole digits (1234) with '5'
    // dropped.
    const long long exponent = decimal.exponent + 2;
    const long long wholeDigits = static_cast<long long>(digits.size()) + exponent;
    // Zero is 0 cents whatever its sign or exponent, so '-0' gives plain 0.
    if (digits.empty()) {
        return 0;
    }
    // More than ten whole digits means at least 10^10 cents, which is past any 32-bit value.
    if (wholeDigits > 10) {
        return std::nullopt;
    }
    if (wholeDigits < 0) {
        return 0;  // below a tenth of a cent
    }
    unsigned long long whole = 0;
    const auto keep = std::min(static_cast<std::size_t>(wholeDigits), digits.size());
    for (std::size_t i = 0; i < keep; ++i) {
        whole = whole * 10 + static_cast<unsigned>(digits[i] - '0');
    }
    // Whole positions beyond the mantissa are zeros: '1e3' has one digit and exponent 5, so 1 is
    // followed by five zeros, giving 100000 cents.
    for (long long i = static_cast<long long>(keep); i < wholeDigits; ++i) {
        whole *= 10;
    }
    // The dropped digits decide: above a half up, below down, a half to even.
    const std::string_view dropped = digits.substr(keep);
    if (!dropped.empty()) {
        // An exact half is '5' followed only by zeros, and it rounds to even: '12.345' stays 1234,
        // '12.355' goes from 1235 to 1236, and '12.3451' goes up to 1235.
        const bool half = dropped[0] == '5' && dropped.find_first_not_of('0', 1) == std::string_view::npos;
        if (half ? whole % 2 == 1 : dropped[0] >= '5') {
            ++whole;
        }
    }
    // The negative limit is one larger because a signed 32-bit integer reaches -2147483648 but
    // only +2147483647.
    const unsigned long long limit = decimal.negative ? 2147483648ULL : 2147483647ULL;
    if (whole > limit) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(decimal.negative ? -static_cast<long long>(whole) : static_cast<long long>(whole));
}

}  // namespace

// kFields.at throws std::out_of_range for an index outside 0-22 rather than reading past the
// array.
std::string& TeFileRec::field(int index) { return this->*kFields.at(static_cast<std::size_t>(index)); }

const std::string& TeFileRec::field(int index) const { return this->*kFields.at(static_cast<std::size_t>(index)); }

// Joins all 23 fields with ';', with no ';' after the last, and rewrites commas only in the amount
// fields.
std::string FullELine(const TeFileRec& rec) {
    std::string line;
    for (int i = 0; i < TeFileRec::kFieldCount; ++i) {
        if (i > 0) {
            line.push_back(';');
        }
        const bool amount = i >= kFirstAmountField && i <= kLastAmountField;
        line += amount ? pointForComma(rec.field(i)) : rec.field(i);
    }
    return line;
}

// Fields 0-20 each end in ';', then the currency code up to its first '/', or '0' when there is no
// '/'. 'EUR/1.95' gives 'EUR', 'EUR' alone gives '0'. sha1 is never written.
std::string ShortELine(const TeFileRec& rec) {
    std::string line;
    for (int i = 0; i <= kLastAmountField; ++i) {
        const bool amount = i >= kFirstAmountField;
        line += amount ? pointForComma(rec.field(i)) : rec.field(i);
        line.push_back(';');
    }
    const auto slash = rec.currencyCode.find('/');
    line += slash == std::string::npos ? std::string("0") : rec.currencyCode.substr(0, slash);
    return line;
}

bool ParseELine(std::string_view line, bool full, TeFileRec& rec) {
    const auto pieces = split(line, ";");
    // The short form lacks sha1, so it has 22 pieces and the 22nd lands in currencyCode.
    const std::size_t wanted = full ? TeFileRec::kFieldCount : TeFileRec::kFieldCount - 1;
    if (pieces.size() != wanted) {
        return false;
    }
    // A fresh record is filled and moved in only at the end, so rec stays untouched when the count
    // check fails.
    TeFileRec read;
    for (std::size_t i = 0; i < wanted; ++i) {
        const int index = static_cast<int>(i);
        const bool amount = index >= kFirstAmountField && index <= kLastAmountField;
        read.field(index) = amount ? ToLocalDecimal(pieces[i], '.') : pieces[i];
    }
    rec = std::move(read);
    return true;
}

// Parse failure and range failure throw different exception types. CheckeRule catches both and
// logs the message.
std::int32_t AmountToCents(std::string_view original) {
    const auto decimal = readDecimal(original);
    if (!decimal) {
        throw std::invalid_argument("'" + std::string(original) + "' is not a valid floating point value");
    }
    const auto cents = roundedCents(*decimal);
    if (!cents) {
        throw std::out_of_range("'" + std::string(original) + "' is out of the range of the amounts");
    }
    return *cents;
}

std::span<const TChkeRuleRec> RecordTypeTable() { return kSignTable; }

// Appends rather than replaces. Duplicates do no harm because lookups take the last equal row.
void BuildRecordTypeTable(std::vector<TChkeRuleRec>& table) {
    table.insert(table.end(), std::begin(kSignTable), std::end(kSignTable));
}

std::string LookupRecordSign(std::string_view code, std::span<const TChkeRuleRec> table) {
    // Searching from the end lets a row appended later override an earlier one with the same code.
    for (auto row = table.rbegin(); row != table.rend(); ++row) {
        if (row->code == code) {
            return std::string(row->sign);
        }
    }
    return {};
}

bool ParseRecordType(std::string_view text, std::string& first, std::string& second) {
    // An empty text passes this test and yields an empty first code, which later finds no sign.
    const bool allowed = std::all_of(text.begin(), text.end(), [](char c) {
        return isDigit(c) || c == '#' || c == '$' || c == '.' || c == '?';
    });
    if (!allowed) {
        return false;
    }
    const bool hasHash = text.find('#') != std::string_view::npos;
    const bool hasDollar = text.find('$') != std::string_view::npos;
    const bool hasQuery = text.find('?') != std::string_view::npos;

    // Without '#' or '?', a '$' must split the text into exactly two pieces, so 'F$' and 'F$x$y'
    // fail.
    if (!hasQuery && !hasHash) {
        if (!hasDollar) {
            first = std::string(text);
            second.clear();
            return true;
        }
        const auto parts = split(text, "$");
        if (parts.size() != 2) {
            return false;
        }
        first = parts[0];
        second.clear();
        return true;
    }
    // "F#S..." and, with "?" present, "F?S..." read alike.
    const auto parts = split(text, hasQuery ? "?" : "#");
    if (parts.size() != 2) {
        return false;
    }
    std::string secondCode = parts[1];
    // The '$x' tail after the second code is dropped. 'F#S$' fails because its empty trailing
    // piece is not counted.
    if (hasDollar) {
        const auto tail = split(parts[1], "$");
        if (tail.size() != 2) {
            return false;
        }
        secondCode = tail[0];
    }
    first = parts[0];
    second = std::move(secondCode);
    return true;
}

// kERuleValid and any unknown code give an empty name.
std::string_view CheckeRuleMessageName(std::string_view code) {
    if (code == kERuleNetHasValue) {
        return "sNetHasValueErr";
    }
    if (code == kERuleCustomerTin) {
        return "sCustomerTINErr";
    }
    if (code == kERuleIssuerTin) {
        return "sIssuerTINErr";
    }
    if (code == kERuleTotal) {
        return "sEFileTotalErr";
    }
    if (code == kERuleRecordType) {
        return "sRecordTypeFormatErr";
    }
    return {};
}

// Example: ' 137, ,215' gives '137' and '215'.
std::vector<std::string> SplitCodeList(std::string_view commaText) {
    std::vector<std::string> codes;
    for (const auto& piece : split(commaText, ",")) {
        const auto code = TrimBlanks(piece);
        if (!code.empty()) {
            codes.emplace_back(code);
        }
    }
    return codes;
}

bool CheckeRule(TeFileRec& rec, std::string& code, std::span<const std::string> custTinExceptions,
                std::span<const TChkeRuleRec> signTable) {
    // The code starts as valid, and each failing step overwrites it before returning false. The
    // steps run in a fixed order and the first failure wins.
    code = kERuleValid;
    const auto fail = [&code](std::string_view failure) {
        code = failure;
        return false;
    };
    try {
        Cents cents;
        for (int i = kFirstAmountField; i <= kLastAmountField; ++i) {
            cents.value[static_cast<std::size_t>(i - kFirstAmountField)] = AmountToCents(rec.field(i));
        }
        // 64-bit sum: nine parts that each fit 32 bits may not, and a wrapped
        // sum could match a total it does not add up to.
        long long sum = 0;
        for (int i = 0; i < 9; ++i) {
            sum += cents.value[static_cast<std::size_t>(i)];
        }
        // Example: amtA 10.00, vatA 2.40 and recordGt 12.40 give 1000 + 240 = 1240, which passes.
        if (sum != cents.total()) {
            return fail(kERuleTotal);
        }
        for (int category = 0; category < 4; ++category) {
            // A category with zero net must have zero VAT. Net E has no VAT field and is not
            // checked here.
            if (cents.amt(category) == 0 && cents.vat(category) != 0) {
                return fail(kERuleNetHasValue);
            }
        }
        if (!recordTypeValid(rec, cents, signTable)) {
            return fail(kERuleRecordType);
        }
        if (!issuerTinValid(rec.vatRegNoIssuer)) {
            return fail(kERuleIssuerTin);
        }
        // recordType is compared whole, after any rewrite to '215'. So '173$x' is not exempt even
        // when '173' is listed, while a valid '215#S' is, through its rewritten '215'.
        const bool exempt = std::find(custTinExceptions.begin(), custTinExceptions.end(), rec.recordType) !=
                            custTinExceptions.end();
        if (!exempt && !customerTinValid(rec.vatRegNoRecp)) {
            return fail(kERuleCustomerTin);
        }
        return true;
    } catch (const std::exception& error) {
        LogLine(std::string("CheckeRule:") + error.what());
        code = kERuleValid;
        return false;
    }
}

}  // namespace seal
