#pragma once

// What the station knows about one ESD: identity, clock, counters, the header
// and tail lines it prints and its three status bytes. The library fills it
// from the information reply and passes it to the station through the
// information file (INI section "KX8"); the same record turns header lines
// read from an INI file into the data of the header-write command.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/dataconv.h"
#include "platform/clock.h"

namespace seal {

// One status bit the station shows, with its text.
struct TStatusBitText {
    int byteNo;  // 1, 2 or 3: Sta1, Sta2, Sta3
    int bit;     // 0 is the least significant bit
    std::string_view text;
};

class TEsdInformation {
public:
    static constexpr int kLines = 6;
    static constexpr int kLineWidth = 32;
    // One header or tail line on the wire: attribute byte, then the line as text 32.
    static constexpr int kLineGroup = 1 + kLineWidth;
    static constexpr int kHeaderDataSize = kLines * kLineGroup;
    static_assert(kHeaderDataSize == 198);

    static constexpr std::string_view kSection = "KX8";
    static constexpr std::string_view kManufacturer = "Oxmar";
    static constexpr std::string_view kModel = "Oxmar ESD";

    // The clock gives "today" and "now" to LoadFromIni when the file lacks them.
    explicit TEsdInformation(Clock& clock = systemClock()) : clock_(&clock) {}

    // Fills the record from a reply buffer of the information command. Never
    // fails: fields beyond the buffer read as zero bytes, invalid BCD dates and
    // times give date-time 0, and the status bytes keep their values when no
    // "/" with six hexadecimal digits follows the last field.
    void DecodeInfoReply(std::span<const std::uint8_t> reply, bool withTail);

    // Reads the information file. Missing keys take their defaults (today's
    // date, the current time, "0" for the counters, empty texts, status 0).
    void LoadFromIni(const std::filesystem::path& path);
    // Reads head1..6, alignment1..6, size1..6 and Sta1..Sta3.
    void LoadHeaderFromIni(const std::filesystem::path& path);
    // Writes the information file whole, in one write (section "KX8" alone;
    // tail keys only with withTail). False, with nothing written, when a
    // value holds a line break or the file could not be written.
    bool SaveEsdInfoToIni(const std::filesystem::path& path, bool withTail) const;

    // Writes the six header lines (or tail lines with withTail) as six 33-byte
    // groups into zero-filled data and sets count to 198. False, with nothing
    // written and count 0, when data holds fewer than 198 bytes.
    bool BuildHeaderData(std::span<std::uint8_t> data, int& count, bool withTail) const;

    // The status bits the station shows and their texts, in table order.
    static std::span<const TStatusBitText> StatusBitTexts();
    // The texts of the bits set in Sta1..Sta3, in table order.
    std::vector<std::string_view> ActiveStatusTexts() const;

    std::string Manufacturer;
    std::string Model;
    std::string Version;
    std::string SerialNumber;
    EsdDateTime Date;  // date part only
    EsdDateTime Time;  // time part only
    std::string DailySignatures;
    std::string TotalSignatures;
    std::string TotalZReports;
    std::string HeaderChanges;
    std::string LastSignature;
    std::array<std::string, kLines> head;
    std::array<std::uint8_t, kLines> alignment{};  // 0 centred, 1 left, 2 right
    std::array<std::uint8_t, kLines> size{};       // 0 normal, 1 bold
    std::array<std::string, kLines> tail;
    std::array<std::uint8_t, kLines> tailalignment{};
    std::array<std::uint8_t, kLines> tailsize{};
    std::uint8_t Sta1 = 0;
    std::uint8_t Sta2 = 0;
    std::uint8_t Sta3 = 0;

private:
    TDataConv converter_;
    Clock* clock_;
};

}  // namespace seal
