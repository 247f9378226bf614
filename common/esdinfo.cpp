/*
 * Decodes the ESD's information reply into a TEsdInformation record, moves that record to and from
 * the "KX8" INI section, and builds the data of the header-write command. DecodeInfoReply walks
 * one cursor, pos, through the reply. Each converter_ call is expected to move pos past the field
 * it reads, and ++pos steps over the separator bytes, so the fields land at the offsets in the
 * table below. Dates go out through formatInfoDate and come back through parseInfoDate, so
 * date-time 0 survives a save and reload. Sta1..Sta3, whether decoded or loaded, are turned into
 * texts by ActiveStatusTexts through kStatusBits.
 */
#include "common/esdinfo.h"

#include <algorithm>
#include <array>
#include <optional>

#include "common/blanks.h"
#include "common/hexdigit.h"
#include "platform/files.h"
#include "platform/ini.h"

namespace seal {
namespace {

// Information reply, offsets from the start of the reply frame:
//
//   offset  size    field            conversion
//   10      11      SerialNumber     text
//   21      3       Date             BCD yy mm dd
//   24      3       Time             BCD hh nn ss
//   27      4       DailySignatures  text
//   31      1       (skipped)
//   32      8       TotalSignatures  text
//   40      1       (skipped)
//   41      4       TotalZReports    text
//   45      1       (skipped)
//   46      20      LastSignature    40 hexadecimal digits
//   66      5       Version          text
//   71      6 x 33  header lines     attribute byte (alignment << 4 | size), text 32
//   269     3       HeaderChanges    text
//   272     6 x 33  tail lines       as header lines; only when the reply carries tails
//
// then, somewhere after the last field: "/" and six hexadecimal digits Sta1 Sta2 Sta3.
constexpr std::size_t kInfoFirstField = 10;
// Offsets of the blocks after the first field, used by the static_asserts to check that the table
// adds up.
constexpr std::size_t kInfoHeaderLines = 71;
constexpr std::size_t kInfoHeaderChanges = 269;
constexpr std::size_t kInfoTailLines = 272;
// 272 + 198 = 470, the first byte after the six tail groups.
constexpr std::size_t kInfoEndWithTail = kInfoTailLines + TEsdInformation::kHeaderDataSize;
// Six 33-byte header groups starting at 71 end exactly where HeaderChanges starts: 71 + 198 = 269.
static_assert(kInfoHeaderLines + TEsdInformation::kHeaderDataSize == kInfoHeaderChanges);
static_assert(kInfoEndWithTail == 470);
// The 7 bytes are "/" and six hex digits: 470 + 7 = 477 bytes fit the reply.
static_assert(kInfoEndWithTail + 7 <= 1024, "the status must fit a 1024-byte reply behind the tails");

// Each entry names a status byte (1 for Sta1, 2 for Sta2, 3 for Sta3) and a bit in it. Bits that
// have no entry, such as Sta1 bit 0 or Sta3 bits 0 to 3, never produce a text.
constexpr std::array<TStatusBitText, 18> kStatusBits = {{
    {1, 1, "a zero set session is in progress"},
    {1, 2, "a re-feed session is in progress"},
    {1, 3, "a slip signature session is in progress"},
    {1, 5, "a slip has been already issued after daily zero set"},
    {1, 6, "a slip signature is ready"},
    {1, 7, "a day signature is ready"},
    {2, 0, "are expired 24 hours from the first  slip"},
    {2, 1, "the printer is out of paper"},
    {2, 2, "a CMOS ram reset has been performed"},
    {2, 3, "a fatal error is present"},
    {2, 4, "backup battery voltage level is not NORMAL, must be replaced"},
    {2, 5, "the maximum number of daily slip signature has been reached"},
    {2, 6, "in fiscal memory the is space for no more than 50 daily zero set"},
    {2, 7, "the fiscal memory is full"},
    {3, 4, "Technician mode"},
    {3, 5, "Real Time Clock error"},
    {3, 6, "Invalid  header"},
    {3, 7, "User error"},
}};

// Copies the trimmed view into an owned string, because the view would otherwise point into a
// temporary.
std::string trimmed(std::string_view text) { return std::string(TrimBlanks(text)); }

// Keeps only the last two decimal digits: 7 gives "07" and 123 gives "23".
std::string twoDigits(int value) {
    return std::string{static_cast<char>('0' + (value / 10) % 10), static_cast<char>('0' + value % 10)};
}

// Accepts decimal digits only, with no sign and no blanks, so "07" gives 7 while "" and " 7" give
// nothing.
std::optional<int> digitsValue(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

// "yyyyMMdd": characters 1-4 year, 5-6 month, 7-8 day. Anything that does not
// form a real date is date-time 0, and so is the day date-time 0 prints as.
EsdDateTime parseInfoDate(std::string_view text) {
    // Text shorter than 8 characters is date-time 0. Any characters after the eighth are ignored.
    if (text.size() < 8) {
        return {};
    }
    const auto year = digitsValue(text.substr(0, 4));
    const auto month = digitsValue(text.substr(4, 2));
    const auto day = digitsValue(text.substr(6, 2));
    if (!year || !month || !day || !isValidDate(*year, *month, *day)) {
        return {};
    }
    EsdDateTime date;
    date.year = *year;
    date.month = *month;
    date.day = *day;
    // The calendar day that formatInfoDate writes for date-time 0 is read back as date-time 0, so
    // the value survives a save and reload.
    return date == ZeroDateAsCalendar() ? EsdDateTime{} : date;
}

// "HH:mm:ss" (seconds may be left out); a text that is no time of day is time 0.
EsdDateTime parseInfoTime(std::string_view text) {
    // Blanks around the time are dropped before it is split at the colons.
    const std::string clean = trimmed(text);
    std::array<int, 3> parts{};
    std::size_t partCount = 0;
    std::size_t start = 0;
    // Reads at most three colon-separated pieces. An empty or non-digit piece makes the whole text
    // time 0, as in "12::30". A colon after the third piece also gives time 0, as in "1:2:3:4".
    while (partCount < parts.size()) {
        const auto colon = clean.find(':', start);
        const auto piece = std::string_view(clean).substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        const auto value = digitsValue(piece);
        if (!value) {
            return {};
        }
        parts[partCount++] = *value;
        if (colon == std::string::npos) {
            break;
        }
        start = colon + 1;
        if (partCount == parts.size()) {
            return {};
        }
    }
    // A lone hour such as "12" is rejected. With seconds left out, parts[2] stays 0, so "9:05"
    // becomes 09:05:00.
    if (partCount < 2 || parts[0] > 23 || parts[1] > 59 || parts[2] > 59) {
        return {};
    }
    EsdDateTime time;
    time.hour = parts[0];
    time.minute = parts[1];
    time.second = parts[2];
    return time;
}

std::string formatInfoDate(const EsdDateTime& date) {
    // Date-time 0 is written as the zero calendar day, the form parseInfoDate turns back into 0.
    const EsdDateTime shown = IsZeroDateTime(date) ? ZeroDateAsCalendar() : date;
    return std::to_string(shown.year) + twoDigits(shown.month) + twoDigits(shown.day);
}

std::string formatInfoTime(const EsdDateTime& time) {
    // Seconds are always written, even when they were left out on reading.
    return twoDigits(time.hour) + ":" + twoDigits(time.minute) + ":" + twoDigits(time.second);
}

// Positions beyond the buffer read as 0, so a short reply still decodes.
std::uint8_t byteOf(std::span<const std::uint8_t> buffer, std::size_t pos) {
    return pos < buffer.size() ? buffer[pos] : 0;
}

// Keeps the low four bits so the value fits its half of the attribute byte: 18 becomes 2 and -1
// becomes 15.
std::uint8_t nibble(long long value) {
    return static_cast<std::uint8_t>(value & 0x0F);
}

// A default no INI value can hold, to tell a missing key from an empty one.
constexpr std::string_view kMissing = "\x01";

// key("head", 1) gives "head1". The INI keys count 1 to 6 while the arrays count 0 to 5.
std::string key(std::string_view name, int index) {
    return std::string(name) + std::to_string(index);
}

}  // namespace

void TEsdInformation::DecodeInfoReply(std::span<const std::uint8_t> reply, bool withTail) {
    ConvValue value;
    // Bytes 0 to 9 of the frame are not read. Decoding starts at SerialNumber.
    std::size_t pos = kInfoFirstField;
    // Each call reads count bytes at pos as text. It relies on Decode moving pos forward, which is
    // why the field reads need no explicit offsets.
    const auto text = [&](int count) {
        converter_.Decode(ckText, reply, value, 0, count, pos);
        return std::get<std::string>(value);
    };

    // Manufacturer and Model are fixed values and do not come from the reply.
    Manufacturer = std::string(kManufacturer);
    Model = std::string(kModel);
    SerialNumber = text(11);
    converter_.Decode(ckDate, reply, value, 0, 3, pos);
    Date = std::get<EsdDateTime>(value);
    converter_.Decode(ckTime, reply, value, 0, 3, pos);
    Time = std::get<EsdDateTime>(value);
    DailySignatures = text(4);
    // Steps over the unread separator byte at offset 31. The two later ++pos skip offsets 40 and
    // 45.
    ++pos;
    TotalSignatures = text(8);
    ++pos;
    TotalZReports = text(4);
    ++pos;
    // 20 bytes become the 40 hexadecimal digits of LastSignature.
    converter_.Decode(ckHex, reply, value, 0, 20, pos);
    LastSignature = std::get<std::string>(value);
    Version = text(5);

    // Each of the six groups is one attribute byte and then 32 bytes of text. Attribute 0x21 gives
    // alignment 2 and size 1.
    const auto readLines = [&](std::array<std::string, kLines>& lines, std::array<std::uint8_t, kLines>& align,
                               std::array<std::uint8_t, kLines>& sizes) {
        for (int i = 0; i < kLines; ++i) {
            const std::uint8_t attribute = byteOf(reply, pos);
            ++pos;
            align[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(attribute >> 4);
            sizes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(attribute & 0x0F);
            lines[static_cast<std::size_t>(i)] = text(kLineWidth);
        }
    };
    readLines(head, alignment, size);
    // HeaderChanges follows the six header groups at offset 269.
    HeaderChanges = text(3);
    // Without withTail, tail, tailalignment and tailsize keep whatever they held before the call.
    if (withTail) {
        readLines(tail, tailalignment, tailsize);
    }

    // The status follows somewhere behind the last field as "/" and six hex digits.
    for (std::size_t i = pos; i + 7 <= reply.size(); ++i) {
        // The scan starts at pos, which is 272 without tails or 470 with them. The loop bound
        // makes sure "/" and six more bytes fit inside the reply.
        if (reply[i] != '/') {
            continue;
        }
        std::array<int, 6> digits{};
        for (std::size_t d = 0; d < digits.size(); ++d) {
            digits[d] = HexDigitValue(reply[i + 1 + d]);
        }
        // All six characters must be hex digits. Otherwise the status bytes keep their earlier
        // values.
        if (std::all_of(digits.begin(), digits.end(), [](int d) { return d >= 0; })) {
            // "/0A1F00" gives Sta1 = 10, Sta2 = 31 and Sta3 = 0.
            Sta1 = static_cast<std::uint8_t>(digits[0] * 16 + digits[1]);
            Sta2 = static_cast<std::uint8_t>(digits[2] * 16 + digits[3]);
            Sta3 = static_cast<std::uint8_t>(digits[4] * 16 + digits[5]);
        }
        // Only the first "/" found is tried. A later "/" is never examined, even when the first
        // one was not followed by six hex digits.
        break;
    }
}

void TEsdInformation::LoadFromIni(const std::filesystem::path& path) {
    const IniFile ini(path);
    Manufacturer = ini.readString(kSection, "Manufacturer");
    Model = ini.readString(kSection, "Model");
    Version = ini.readString(kSection, "Version");
    SerialNumber = ini.readString(kSection, "SerialNumber");

    // The clock is read once, so a missing Date and a missing Time both come from the same
    // instant.
    const LocalDateTime now = toLocal(clock_->wallNow());
    // Only a missing key gives today's date. A Date key that is present but empty or not a real
    // date gives date-time 0.
    const std::string date = ini.readString(kSection, "Date", kMissing);
    if (date == kMissing) {
        Date = EsdDateTime{.year = now.year, .month = now.month, .day = now.day};
    } else {
        Date = parseInfoDate(date);
    }
    const std::string time = ini.readString(kSection, "Time", kMissing);
    if (time == kMissing) {
        Time = EsdDateTime{.hour = now.hour, .minute = now.minute, .second = now.second};
    } else {
        Time = parseInfoTime(time);
    }

    // A missing counter key gives "0", but a key that is present and empty gives "".
    DailySignatures = trimmed(ini.readString(kSection, "DailySignatures", "0"));
    TotalSignatures = trimmed(ini.readString(kSection, "TotalSignatures", "0"));
    TotalZReports = trimmed(ini.readString(kSection, "TotalZReports", "0"));
    HeaderChanges = trimmed(ini.readString(kSection, "HeaderChanges", "0"));
    LastSignature = ini.readString(kSection, "LastSignature");
    // Only the low 8 bits are kept, so 300 becomes 44.
    Sta1 = static_cast<std::uint8_t>(ini.readInt(kSection, "Sta1", 0));
    Sta2 = static_cast<std::uint8_t>(ini.readInt(kSection, "Sta2", 0));
    Sta3 = static_cast<std::uint8_t>(ini.readInt(kSection, "Sta3", 0));
}

// Reads only the header set. The tail keys and the other information fields are left as they are.
void TEsdInformation::LoadHeaderFromIni(const std::filesystem::path& path) {
    const IniFile ini(path);
    for (int i = 0; i < kLines; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        head[slot] = ini.readString(kSection, key("head", i + 1));
        // nibble keeps alignment and size within the four bits each has in the attribute byte.
        alignment[slot] = nibble(ini.readInt(kSection, key("alignment", i + 1), 0));
        size[slot] = nibble(ini.readInt(kSection, key("size", i + 1), 0));
    }
    Sta1 = static_cast<std::uint8_t>(ini.readInt(kSection, "Sta1", 0));
    Sta2 = static_cast<std::uint8_t>(ini.readInt(kSection, "Sta2", 0));
    Sta3 = static_cast<std::uint8_t>(ini.readInt(kSection, "Sta3", 0));
}

bool TEsdInformation::SaveEsdInfoToIni(const std::filesystem::path& path, bool withTail) const {
    // The whole file is made in memory and written once: a reader (the station,
    // another call) sees the old file or the new one, never one half edited.
    std::string text = "[" + std::string(kSection) + "]\r\n";
    // ok turns false at the first value holding CR or LF. The text is still built, but it is never
    // written.
    bool ok = true;
    const auto put = [&](std::string_view name, std::string_view value) {
        // A line break in a value would write further keys into the file.
        ok = ok && value.find_first_of("\r\n") == std::string_view::npos;
        text.append(name).append("=").append(value).append("\r\n");
    };
    const auto putInt = [&](std::string_view name, long long value) { put(name, std::to_string(value)); };

    put("Manufacturer", Manufacturer);
    put("Model", Model);
    put("Version", Version);
    put("SerialNumber", SerialNumber);
    // Written through formatInfoDate so that parseInfoDate reads the same value back, including
    // date-time 0.
    put("Date", formatInfoDate(Date));
    put("Time", formatInfoTime(Time));
    put("DailySignatures", trimmed(DailySignatures));
    put("TotalSignatures", TotalSignatures);
    put("TotalZReports", TotalZReports);
    put("HeaderChanges", HeaderChanges);
    put("LastSignature", LastSignature);
    // Keys are written as six head lines, then six alignments, then six sizes.
    for (int i = 0; i < kLines; ++i) {
        put(key("head", i + 1), head[static_cast<std::size_t>(i)]);
    }
    for (int i = 0; i < kLines; ++i) {
        putInt(key("alignment", i + 1), alignment[static_cast<std::size_t>(i)]);
    }
    for (int i = 0; i < kLines; ++i) {
        putInt(key("size", i + 1), size[static_cast<std::size_t>(i)]);
    }
    if (withTail) {
        for (int i = 0; i < kLines; ++i) {
            put(key("tail", i + 1), tail[static_cast<std::size_t>(i)]);
        }
        for (int i = 0; i < kLines; ++i) {
            putInt(key("tailalignment", i + 1), tailalignment[static_cast<std::size_t>(i)]);
        }
        for (int i = 0; i < kLines; ++i) {
            putInt(key("tailsize", i + 1), tailsize[static_cast<std::size_t>(i)]);
        }
    }
    putInt("Sta1", Sta1);
    putInt("Sta2", Sta2);
    putInt("Sta3", Sta3);
    // The && stops the write when a value held a line break, so the old file stays as it was.
    return ok && writeFileReplacing(path, text);
}

// Header-write data: six groups of 33 bytes,
//   offset 0   1   attribute: alignment << 4 | size
//   offset 1   32  the line as text 32 (one 0x00 after a shorter line)
bool TEsdInformation::BuildHeaderData(std::span<std::uint8_t> data, int& count, bool withTail) const {
    // Cleared first so that a refused call leaves count at 0.
    count = 0;
    if (data.size() < static_cast<std::size_t>(kHeaderDataSize)) {
        return false;
    }
    // A call builds one set only, either the header lines or, with withTail, the tail lines.
    const auto& lines = withTail ? tail : head;
    const auto& align = withTail ? tailalignment : alignment;
    const auto& sizes = withTail ? tailsize : size;
    std::size_t pos = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(kLines); ++i) {
        // Alignment 2 with size 1 gives the attribute byte 0x21. Both values are masked to four
        // bits.
        data[pos] = static_cast<std::uint8_t>(((align[i] & 0x0F) << 4) | (sizes[i] & 0x0F));
        ++pos;
        // Encode writes the line as 32 bytes at pos and is expected to move pos on. Six groups of
        // 1 + 32 bytes fill the 198 bytes.
        converter_.Encode(ckText, lines[i], 0, kLineWidth, pos, data);
    }
    // count is set only after all six groups have been written.
    count = kHeaderDataSize;
    return true;
}

std::span<const TStatusBitText> TEsdInformation::StatusBitTexts() {
    return kStatusBits;
}

// byteNo picks the status byte and bit the bit within it. Sta2 = 0x82 sets bits 1 and 7, which
// gives the paper text and then the full-memory text.
std::vector<std::string_view> TEsdInformation::ActiveStatusTexts() const {
    std::vector<std::string_view> texts;
    const std::array<std::uint8_t, 3> bytes = {Sta1, Sta2, Sta3};
    for (const auto& bit : kStatusBits) {
        if ((bytes[static_cast<std::size_t>(bit.byteNo - 1)] >> bit.bit) & 1) {
            texts.push_back(bit.text);
        }
    }
    return texts;
}

}  // namespace seal
