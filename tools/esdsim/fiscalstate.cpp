/*
 * Turns the simulated device's FiscalState into a line-based text file and back, and lists every
 * signed document it holds. serializeState writes one keyed record per line and escapes each text
 * with escape, so every field is a single blank-free token. parseState splits each line with
 * tokens, checks its field count, and converts the fields with number and unescape; it rewraps any
 * LineError with the number of the line. Closed-day documents are written as z-doc lines right
 * after their z line, and parseState gathers them per Z before attaching them as shared vectors at
 * the end. freshState builds a state with empty fiscal memory.
 */
#include "tools/esdsim/fiscalstate.h"

#include <charconv>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace seal::esdsim {
namespace {

// First line of every state file; parseState refuses any text whose first line differs from it
// exactly.
constexpr std::string_view kMagic = "esdsim-state 1";

// Texts are written as "=" followed by the bytes, with blanks, control bytes,
// '%' and DEL as %XX, so that every field is one blank-free token and an empty
// text still has one.
std::string escape(std::string_view text) {
    // Example: "A B%" becomes "=A%20B%25" and an empty text becomes "=". A newline becomes %0A, so
    // a text never breaks its record's line. Bytes from 0x80 up pass through unchanged.
    std::string out = "=";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == '%' || byte == 0x7F) {
            char hex[4];
            // The buffer holds "%XX" and the terminating NUL; %02X gives upper-case digits, which
            // hexValue reads back.
            std::snprintf(hex, sizeof hex, "%%%02X", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

// Value of one hexadecimal digit in either case, or -1 for any other character so that unescape
// can reject a bad escape.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Error of one state-file line; parseState catches only this type and rethrows it as
// std::runtime_error with the line number added.
struct LineError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reverses escape: drops the leading '=' and turns each %XX back into its byte, so "=A%20B" yields
// "A B". A '%' needs two more characters after it, so "=%4" throws "cut escape".
std::string unescape(std::string_view token) {
    if (token.empty() || token[0] != '=') {
        throw LineError("text field without its '=' mark");
    }
    std::string out;
    for (std::size_t i = 1; i < token.size(); ++i) {
        if (token[i] != '%') {
            out += token[i];
            continue;
        }
        if (i + 2 >= token.size()) {
            throw LineError("cut escape");
        }
        const int high = hexValue(token[i + 1]);
        const int low = hexValue(token[i + 2]);
        if (high < 0 || low < 0) {
            throw LineError("bad escape");
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// Parses the whole token as a signed decimal. from_chars takes no blanks or '+', and a value out
// of range for long long or any trailing character makes it throw, so "12x" and "" are both
// refused.
long long number(std::string_view token) {
    long long value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (error != std::errc() || end != token.data() + token.size()) {
        throw LineError("not a number: " + std::string(token));
    }
    return value;
}

// Splits on each single blank and keeps empty tokens: "a  b" gives "a", "", "b", and a trailing
// blank gives a final empty token that unescape or number then rejects. The result is never empty,
// so parts[0] always exists.
std::vector<std::string_view> tokens(std::string_view line) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= line.size()) {
        const std::size_t blank = line.find(' ', start);
        const std::size_t end = blank == std::string_view::npos ? line.size() : blank;
        parts.push_back(line.substr(start, end - start));
        if (blank == std::string_view::npos) {
            break;
        }
        start = blank + 1;
    }
    return parts;
}

// count includes the key, hence count - 1 in the message: a serial line needs 2 tokens and is
// reported as needing 1 value.
void expectCount(const std::vector<std::string_view>& parts, std::size_t count) {
    if (parts.size() != count) {
        throw LineError("expected " + std::to_string(count - 1) + " values");
    }
}

// The five document fields in the order parseDocument reads them: daily, total, then the three
// escaped texts.
std::string documentFields(const SignedDocument& doc) {
    return std::to_string(doc.daily) + ' ' + std::to_string(doc.total) + ' ' + escape(doc.dateTime) + ' ' +
           escape(doc.signature) + ' ' + escape(doc.eLine);
}

// The five fields after a "doc" or "z-doc" key; `expectedDaily` keeps the order.
SignedDocument parseDocument(const std::vector<std::string_view>& parts, std::size_t first, int expectedDaily) {
    // The caller's expectCount has already ensured that parts[first] through parts[first + 4]
    // exist.
    SignedDocument doc;
    doc.daily = static_cast<int>(number(parts[first]));
    doc.total = number(parts[first + 1]);
    doc.dateTime = unescape(parts[first + 2]);
    doc.signature = unescape(parts[first + 3]);
    doc.eLine = unescape(parts[first + 4]);
    // The caller passes the count already read plus one, so daily numbers must run 1, 2, 3 without
    // gaps or repeats.
    if (doc.daily != expectedDaily) {
        throw LineError("documents out of order");
    }
    return doc;
}

}  // namespace

// Closed days come first in Z order, then the open day under openDayNumber, the number it will get
// when closed; a Z whose documents are null adds nothing.
std::vector<SignedEntry> signedDocuments(const FiscalState& state) {
    std::vector<SignedEntry> entries;
    auto add = [&entries](int z, const std::vector<SignedDocument>& documents) {
        for (const SignedDocument& doc : documents) {
            entries.push_back({z, doc.daily, doc.total, doc.eLine});
        }
    };
    for (const ZReport& z : state.zReports) {
        if (z.documents) add(z.number, *z.documents);
    }
    add(state.openDayNumber(), state.openDay);
    return entries;
}

std::string formatSignedEntry(const SignedEntry& entry) {
    char numbers[48];
    // Example: z 3, daily 12, total 345 gives "0003 0012 000000345 " before the E line. Wider
    // values just take more digits, and the 48-byte buffer still holds the longest ones.
    std::snprintf(numbers, sizeof numbers, "%04d %04d %09lld ", entry.z, entry.daily, entry.total);
    return numbers + entry.eLine;
}

FiscalState freshState(const std::string& serial, long long nowEpoch) {
    FiscalState state;
    state.serial = serial;
    state.header[0] = {0x01, "SEALDESK TRAINING SHOP"};
    state.header[1] = {0x00, "SIMULATED ESD"};
    // With no Z yet, the 48-hour reference starts at nowEpoch.
    state.warning48Reference = nowEpoch;
    return state;
}

// Record order matters only where parseState checks it: doc lines in daily order, and each z line
// followed by its own z-doc lines before the next z.
std::string serializeState(const FiscalState& state) {
    std::ostringstream out;
    out << kMagic << '\n';
    out << "serial " << escape(state.serial) << '\n';
    out << "clock-offset " << state.clockOffsetSeconds << '\n';
    // Cast so that the uint8_t prints as a number rather than as a raw character.
    out << "options " << static_cast<int>(state.options) << '\n';
    out << "header-changes " << state.headerChanges << '\n';
    for (std::size_t i = 0; i < state.header.size(); ++i) {
        out << "header " << i << ' ' << static_cast<int>(state.header[i].attribute) << ' '
            << escape(state.header[i].text) << '\n';
    }
    out << "total-signatures " << state.totalSignatures << '\n';
    out << "last-signature " << escape(state.lastSignature) << '\n';
    out << "first-signature " << state.firstSignatureEpoch << '\n';
    out << "refeed " << (state.refeedSession ? 1 : 0) << '\n';
    out << "warning48 " << state.warning48Reference << ' ' << escape(state.warning48Raised) << '\n';
    for (const SignedDocument& doc : state.openDay) {
        out << "doc " << documentFields(doc) << '\n';
    }
    for (const ZReport& z : state.zReports) {
        out << "z " << z.number << ' ' << escape(z.dateTime) << ' ' << z.epoch << ' ' << z.signatures << ' '
            << (z.delivered ? 1 : 0) << ' ' << escape(z.dLine) << ' ' << escape(z.cLine) << '\n';
        // A Z with null documents iterates an empty temporary, so it writes no z-doc lines and
        // reads back with null documents.
        for (const SignedDocument& doc : z.documents ? *z.documents : std::vector<SignedDocument>{}) {
            out << "z-doc " << z.number << ' ' << documentFields(doc) << '\n';
        }
    }
    return out.str();
}

// Lines may come in any order apart from the doc, z and z-doc rules. Keys missing from the file
// keep FiscalState's defaults, and blank lines are skipped.
FiscalState parseState(const std::string& text) {
    FiscalState state;
    std::vector<std::vector<SignedDocument>> closedDocuments;  // by Z number - 1
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    try {
        if (!std::getline(in, line) || line != kMagic) {
            ++lineNo;
            throw LineError("not a simulator state file");
        }
        ++lineNo;
        while (std::getline(in, line)) {
            ++lineNo;
            if (line.empty()) {
                continue;
            }
            const auto parts = tokens(line);
            const std::string_view key = parts[0];
            if (key == "serial") {
                expectCount(parts, 2);
                state.serial = unescape(parts[1]);
            } else if (key == "clock-offset") {
                expectCount(parts, 2);
                state.clockOffsetSeconds = number(parts[1]);
            } else if (key == "options") {
                expectCount(parts, 2);
                state.options = static_cast<std::uint8_t>(number(parts[1]));
            } else if (key == "header-changes") {
                expectCount(parts, 2);
                state.headerChanges = static_cast<int>(number(parts[1]));
            } else if (key == "header") {
                expectCount(parts, 4);
                const long long index = number(parts[1]);
                if (index < 0 || index >= static_cast<long long>(state.header.size())) {
                    throw LineError("header line index out of range");
                }
                state.header[static_cast<std::size_t>(index)] = {static_cast<std::uint8_t>(number(parts[2])),
                                                                 unescape(parts[3])};
            } else if (key == "total-signatures") {
                expectCount(parts, 2);
                state.totalSignatures = number(parts[1]);
            } else if (key == "last-signature") {
                expectCount(parts, 2);
                state.lastSignature = unescape(parts[1]);
            } else if (key == "first-signature") {
                expectCount(parts, 2);
                state.firstSignatureEpoch = number(parts[1]);
            } else if (key == "refeed") {
                expectCount(parts, 2);
                state.refeedSession = number(parts[1]) != 0;
            } else if (key == "warning48") {
                expectCount(parts, 3);
                state.warning48Reference = number(parts[1]);
                state.warning48Raised = unescape(parts[2]);
            } else if (key == "doc") {
                expectCount(parts, 6);
                state.openDay.push_back(parseDocument(parts, 1, static_cast<int>(state.openDay.size()) + 1));
            } else if (key == "z-doc") {
                // Files written before closed days kept their documents have none.
                expectCount(parts, 7);
                // A z-doc must name the most recent Z read, so its documents sit between that z
                // line and the next one.
                if (state.zReports.empty() || number(parts[1]) != state.zReports.back().number) {
                    throw LineError("document of a Z report that does not precede it");
                }
                // Grows the list to one slot per Z read so far. Earlier Zs that had no z-doc lines
                // get empty slots, which stay null below.
                closedDocuments.resize(state.zReports.size());
                std::vector<SignedDocument>& documents = closedDocuments.back();
                documents.push_back(parseDocument(parts, 2, static_cast<int>(documents.size()) + 1));
            } else if (key == "z") {
                expectCount(parts, 8);
                ZReport z;
                z.number = static_cast<int>(number(parts[1]));
                z.dateTime = unescape(parts[2]);
                z.epoch = number(parts[3]);
                z.signatures = static_cast<int>(number(parts[4]));
                z.delivered = number(parts[5]) != 0;
                z.dLine = unescape(parts[6]);
                z.cLine = unescape(parts[7]);
                // Z numbers must be 1, 2, 3 in file order, matching the index-plus-one that
                // closedDocuments and openDayNumber rely on.
                if (z.number != static_cast<int>(state.zReports.size()) + 1) {
                    throw LineError("Z reports out of order");
                }
                state.zReports.push_back(std::move(z));
            } else {
                throw LineError("unknown record '" + std::string(key) + "'");
            }
        }
    } catch (const LineError& error) {
        throw std::runtime_error("state file line " + std::to_string(lineNo) + ": " + error.what());
    }
    // Checked after the loop, so the serial line may appear anywhere, but a file without one is
    // refused.
    if (state.serial.empty()) {
        throw std::runtime_error("state file holds no serial number");
    }
    for (std::size_t i = 0; i < closedDocuments.size(); ++i) {
        // Only non-empty slots become shared vectors; a Z with no z-doc lines keeps null
        // documents, and signedDocuments skips it.
        if (!closedDocuments[i].empty()) {
            state.zReports[i].documents = std::make_shared<const std::vector<SignedDocument>>(std::move(closedDocuments[i]));
        }
    }
    return state;
}

}  // namespace seal::esdsim
