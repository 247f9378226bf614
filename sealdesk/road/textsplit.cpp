/*
 * Locates the E data inside an invoice text and splits it off from the body. CutTextDocument picks
 * one cutter by the rule's eType and delimiters: a signal, begin and end delimiters searched from
 * first or from last, or a separated line. Each cutter builds its TTextCut through noSignal or
 * found. FilterDocumentBody and ReadEData then work on the cut's body and E data, and ReadEData
 * maps the first 17 items onto record fields through kItemField.
 */
#include "sealdesk/road/textsplit.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "common/hexdigit.h"
#include "common/pubfunc.h"
#include "sealdesk/core/texthelpers.h"

namespace seal::station {

namespace {

TTextCut noSignal(std::string_view text) {
    return TTextCut{TCutStatus::NoSignal, std::string(text), {}, {}};
}

TTextCut found(std::string body, std::string_view eData, std::string_view separator) {
    return TTextCut{TCutStatus::Found, std::move(body), std::string(eData), std::string(separator)};
}

// The signal as bytes; nothing when a hexadecimal signal is not whole byte pairs.
std::optional<std::string> signalBytes(const TTextRule& rule) {
    // Any FlageHex other than 1 takes eStr as literal bytes.
    if (rule.FlageHex != 1) {
        return rule.eStr;
    }
    if (rule.eStr.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string bytes;
    for (std::size_t i = 0; i < rule.eStr.size(); i += 2) {
        const int high = HexDigitValue(rule.eStr[i]);
        const int low = HexDigitValue(rule.eStr[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // For example, "1B" gives high 1 and low 11, the byte 27.
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

TTextCut cutAtSignal(std::string_view text, const TTextRule& rule) {
    const auto signal = signalBytes(rule);
    if (!signal) {
        return TTextCut{TCutStatus::BadHexSignal, {}, {}, {}};
    }
    if (signal->empty()) {
        return noSignal(text);
    }
    // The last occurrence wins, so an earlier copy of the signal stays in the body.
    const auto at = text.rfind(*signal);
    // A signal at offset 0 would leave an empty body, so it counts as no E data.
    if (at == std::string_view::npos || at == 0) {
        return noSignal(text);
    }
    // The E data runs to the end of the text. Its items are split at ";" here, whatever eFlagSep
    // holds.
    return found(std::string(text.substr(0, at)), text.substr(at + signal->size()), ";");
}

// Body and E data around a begin delimiter at begin and an end delimiter at end.
TTextCut cutAround(std::string_view text, std::size_t begin, std::size_t eDataStart, std::size_t end,
                   const TTextRule& rule) {
    // For example, "ab[x;y]cd" with begin "[" at 2 and end "]" at 6 gives the body "abcd" and the
    // E data "x;y".
    std::string body(text.substr(0, begin));
    body += text.substr(end + rule.eFlagEtd.size());
    return found(std::move(body), text.substr(eDataStart, end - eDataStart), rule.eFlagSep);
}

TTextCut cutFromLast(std::string_view text, const TTextRule& rule) {
    const std::string_view beginMark = rule.eFlagStd;
    const auto begin = text.rfind(beginMark);
    if (begin == std::string_view::npos || begin == 0) {
        return noSignal(text);
    }
    // A begin delimiter with no end delimiter after it holds no E data.
    const auto end = text.find(rule.eFlagEtd, begin + beginMark.size());
    if (end == std::string_view::npos) {
        return noSignal(text);
    }
    return cutAround(text, begin, begin + beginMark.size(), end, rule);
}

TTextCut cutFromFirst(std::string_view text, const TTextRule& rule) {
    const std::string_view beginMark = rule.eFlagStd;
    const auto end = text.find(rule.eFlagEtd);
    if (end == std::string_view::npos) {
        return noSignal(text);
    }
    // The last begin delimiter that is complete before the end delimiter; a
    // delimiter overlapping the end one would leave the E data a negative length.
    auto begin = std::string_view::npos;
    // The next search starts at at + 1, not past the mark, so overlapping occurrences are each
    // tried. The loop stops at the first mark that would reach past end.
    for (auto at = text.find(beginMark); at != std::string_view::npos && at + beginMark.size() <= end;
         at = text.find(beginMark, at + 1)) {
        begin = at;
    }
    // A begin mark at the first byte is treated as a signal at the first byte is.
    if (begin == 0) {
        return noSignal(text);
    }
    if (begin == std::string_view::npos) {
        // With no begin mark before the end mark, the E data starts at the text's first byte and
        // the body is only what follows the end mark.
        return cutAround(text, 0, 0, end, rule);
    }
    return cutAround(text, begin, begin + beginMark.size(), end, rule);
}

std::size_t itemCount(std::string_view text, std::string_view separator) {
    std::vector<std::string> items;
    SplitText(text, separator, items);
    return items.size();
}

// A line ends at CR LF, LF or CR; the last line may have no end.
std::size_t lineEndLength(std::string_view text, std::size_t at) {
    // When stop equals the size, the last line has no end to skip.
    if (at >= text.size()) {
        return 0;
    }
    if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
        return 2;
    }
    return 1;
}

TTextCut cutSeparatedLine(std::string_view text, const TTextRule& rule) {
    std::size_t start = 0;
    while (start < text.size()) {
        // find_first_of gives npos on the last line; min clamps it to the text's size.
        const auto stop = std::min(text.find_first_of("\r\n", start), text.size());
        const auto next = stop + lineEndLength(text, stop);
        const auto line = text.substr(start, stop - start);
        // The first line reaching 17 items is taken, and later qualifying lines stay in the body.
        if (itemCount(line, rule.eFlagSep) >= kEDataItems) {
            // The chosen line and its own line end are dropped, while every other line keeps its
            // own line end.
            std::string body(text.substr(0, start));
            body += text.substr(next);
            return found(std::move(body), line, rule.eFlagSep);
        }
        start = next;
    }
    return noSignal(text);
}

// E record field filled by each E data item, in item order.
constexpr std::array<int, kEDataItems> kItemField = {0, 1, 3, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};

}  // namespace

TTextCut CutTextDocument(std::string_view text, const TTextRule& rule) {
    // Every eType other than kETypeUserDefine uses the signal.
    if (rule.eType != kETypeUserDefine) {
        return cutAtSignal(text, rule);
    }
    if (rule.eFlagStd.empty() && rule.eFlagEtd.empty()) {
        return cutSeparatedLine(text, rule);
    }
    if (rule.eFlagStd.empty() || rule.eFlagEtd.empty()) {
        // Exactly one delimiter set is reported apart from NoSignal, and no body is produced.
        return TTextCut{TCutStatus::OneDelimiter, {}, {}, {}};
    }
    return rule.eFlagPos == kEFlagPosLast ? cutFromLast(text, rule) : cutFromFirst(text, rule);
}

std::string FilterDocumentBody(std::string_view body) {
    // The table is built once and indexed by the byte as unsigned. Byte 0, byte 128, tab, LF, FF
    // and CR all stay false, so they are kept.
    static constexpr auto removed = [] {
        std::array<bool, 256> table{};
        for (int byte = 1; byte <= 31; ++byte) {
            table[byte] = byte != 9 && byte != 10 && byte != 12 && byte != 13;
        }
        for (int byte = 129; byte <= 160; ++byte) {
            table[byte] = true;
        }
        table[127] = table[173] = table[255] = true;
        return table;
    }();
    std::string kept;
    kept.reserve(body.size());
    for (const char c : body) {
        // The cast to unsigned char makes bytes above 127 index 128 to 255 rather than negative
        // slots.
        if (!removed[static_cast<unsigned char>(c)]) {
            kept += c;
        }
    }
    return kept;
}

bool ReadEData(std::string_view eData, std::string_view separator, TeFileRec& rec) {
    std::vector<std::string> items;
    SplitText(eData, separator, items);
    // With fewer than 17 items the function returns before rec is touched.
    if (items.size() < kEDataItems) {
        return false;
    }
    // Fields not named in kItemField (2 and 4 to 7) keep the values of a fresh record.
    TeFileRec read;
    for (std::size_t i = 0; i < kEDataItems; ++i) {
        // Item 2 goes to field 3 and item 3 to field 8.
        const int field = kItemField[i];
        // Fields inside the amount range go through ToLocalDecimal; every other field is only
        // trimmed.
        const bool amount = field >= kFirstAmountField && field <= kLastAmountField;
        read.field(field) = amount ? ToLocalDecimal(items[i], '.') : Trimmed(items[i]);
    }
    rec = std::move(read);
    return true;
}

}  // namespace seal::station
