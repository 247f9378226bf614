/*
 * Builds each request frame of the ESD command set. Most builders size a DataWriter to the exact
 * data length and append fixed-width fields in wire order. frame() then stores the command code in
 * the shared TProtocol and wraps the data with BuildFrame. Commands without data go through noData
 * instead. A builder therefore leaves CommandCode set on the protocol it was given, so the request
 * it returns belongs to the call that built it.
 */
#include "devicelink/esdrequests.h"

#include <array>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "common/hexdigit.h"

namespace seal::requests {
namespace {

// Fills a zero-filled data buffer field by field at a running position.
class DataWriter {
public:
    // The buffer starts all zero, so any part of a field that is not written stays 0x00 on the
    // wire.
    explicit DataWriter(std::size_t size) : data_(size, 0) {}

    DataWriter& text(std::string_view value, int width) {
        // The converter is handed the running position, so consecutive calls lay fields end to end
        // at the widths the builders give.
        converter_.Encode(ckText, std::string(value), 0, width, pos_, data_);
        return *this;
    }
    DataWriter& number(std::int64_t value, int width) {
        converter_.Encode(ckNumber, value, 0, width, pos_, data_);
        return *this;
    }
    DataWriter& byte(std::uint8_t value) {
        // at() throws std::out_of_range if a builder writes past the size it asked for.
        data_.at(pos_++) = value;
        return *this;
    }
    DataWriter& bytes(std::span<const std::uint8_t> value) {
        // The copy starts at the running position, and the position then moves by the span's
        // length. The builder must have sized the buffer to hold it.
        std::copy(value.begin(), value.end(), data_.begin() + static_cast<std::ptrdiff_t>(pos_));
        pos_ += value.size();
        return *this;
    }
    Frame frame(TProtocol& protocol, std::uint32_t command) const {
        // The code must be set before BuildFrame, which builds the head from the protocol's
        // current state.
        protocol.CommandCode = command;
        return protocol.BuildFrame(data_);
    }

private:
    TDataConv converter_;
    std::vector<std::uint8_t> data_;
    std::size_t pos_ = 0;
};

Frame noData(TProtocol& protocol, std::uint32_t command) {
    protocol.CommandCode = command;
    return protocol.BuildFrame({});
}

}  // namespace

std::string ZNo4(int number) {
    std::array<char, 16> text{};
    // Precision 4 pads with leading zeros without cutting: 7 gives "0007" and 12345 gives "12345".
    // The text field then cuts the longer form to four characters.
    std::snprintf(text.data(), text.size(), "%.4d", number);  // the "%0.4d" of the wire texts
    return text.data();
}

std::string ZNoText4(std::string_view number) {
    // A text of four or more characters is returned as it is. The field width cuts it later.
    if (number.size() >= 4) {
        return std::string(number);
    }
    // "7" becomes "0007", and an empty text becomes "0000".
    return std::string(4 - number.size(), '0') + std::string(number);
}

std::string DateDDMMYY(const EsdDateTime& date) {
    // The modulo keeps two digits of each part. For example, day 5, month 3, year 2024 give
    // "050324".
    const EsdDateTime shown = IsZeroDateTime(date) ? ZeroDateAsCalendar() : date;
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "%02d%02d%02d", shown.day % 100, shown.month % 100, shown.year % 100);
    return text.data();
}

// 1:  0 size 4 | 4 serial 11 | 15 mode 1 | 16 E file
Frame SignStart(TProtocol& protocol, std::uint32_t aFileSize, std::string_view serial, bool mode,
                std::span<const std::uint8_t> eFile) {
    // The fields before the E file take 16 bytes (size 4, serial 11, mode 1), so only the rest of
    // a frame's data is left for the file.
    if (eFile.size() > kMaxFrameData - 16) {
        throw std::length_error("the E file does not fit a command frame");
    }
    return DataWriter(16 + eFile.size())
        .number(aFileSize, 4)
        .text(serial, kSerialWidth)
        .byte(mode ? '0' : '1')
        .bytes(eFile)
        .frame(protocol, cmdSign);
}

Frame SignEnd(TProtocol& protocol) {
    return noData(protocol, cmdSignEnd);
}

// 4:  0 serial 11
Frame Status(TProtocol& protocol, std::string_view serial) {
    return DataWriter(kSerialWidth).text(serial, kSerialWidth).frame(protocol, cmdStatus);
}

// 5:  0 '0'/'1' | 1 serial 11
Frame ZReport(TProtocol& protocol, bool issue, std::string_view serial) {
    return DataWriter(1 + kSerialWidth).byte(issue ? '1' : '0').text(serial, kSerialWidth).frame(protocol, cmdZReport);
}

// 6:  0 '2' | 1 ZNo 4
Frame LostZReport(TProtocol& protocol, std::string_view zNo) {
    return DataWriter(5).byte('2').text(ZNoText4(zNo), 4).frame(protocol, cmdReports);
}

// 6:  0 "11" | 2 from 6 | 8 to 6
Frame PrintFiscalByDate(TProtocol& protocol, const EsdDateTime& from, const EsdDateTime& to) {
    return DataWriter(14).text("11", 2).text(DateDDMMYY(from), 6).text(DateDDMMYY(to), 6).frame(protocol, cmdReports);
}

// 6:  0 "10" | 2 from 4 | 6 to 4
Frame PrintFiscalByZNo(TProtocol& protocol, std::string_view fromNo, std::string_view toNo) {
    return DataWriter(10).text("10", 2).text(ZNoText4(fromNo), 4).text(ZNoText4(toNo), 4).frame(protocol, cmdReports);
}

// 6:  0 "01" | 2 from 6 | 8 to 6
Frame ReadFiscalByDate(TProtocol& protocol, const EsdDateTime& from, const EsdDateTime& to) {
    return DataWriter(14).text("01", 2).text(DateDDMMYY(from), 6).text(DateDDMMYY(to), 6).frame(protocol, cmdReports);
}

// 6:  0 "00" | 2 from 4 | 6 to 4
Frame ReadFiscalByZNo(TProtocol& protocol, int fromNo, int toNo) {
    return DataWriter(10).text("00", 2).text(ZNo4(fromNo), 4).text(ZNo4(toNo), 4).frame(protocol, cmdReports);
}

Frame Info(TProtocol& protocol) {
    return noData(protocol, cmdInfo);
}

// 11: 6 x (attribute 1 | line 32)
Frame WriteHeader(TProtocol& protocol, std::span<const std::uint8_t, kHeaderDataSize> header) {
    return DataWriter(kHeaderDataSize).bytes(header).frame(protocol, cmdWriteHeader);
}

// 21: 0 from 4 | 4 to 4
Frame XReport(TProtocol& protocol, int fromNo, int toNo) {
    return DataWriter(8)
        .text(ZNo4(fromNo), 4)
        .text(toNo >= 9999 ? std::string("FFFF") : ZNo4(toNo), 4)
        .frame(protocol, cmdXReport);
}

// 22: 0 option bits 1
Frame Options(TProtocol& protocol, std::string_view options) {
    // Only the first two characters count. "1F3" gives 0x1F, and a single "A" gives 10.
    const std::string_view digits = options.substr(0, 2);
    if (digits.empty()) {
        throw std::invalid_argument("no options given");
    }
    int value = 0;
    for (char c : digits) {
        const int digit = HexDigitValue(c);
        if (digit < 0) {
            throw std::invalid_argument("options are not hexadecimal: " + std::string(options));
        }
        // Digits accumulate most significant first: "1F" is 1 * 16 + 15 = 31.
        value = value * 16 + digit;
    }
    return DataWriter(1).byte(static_cast<std::uint8_t>(value)).frame(protocol, cmdOptions);
}

// 23: 0 number 2
Frame LostBFile(TProtocol& protocol, std::uint16_t number) {
    return DataWriter(2).number(number, 2).frame(protocol, cmdLostBFile);
}

// 24: 0 first 4 | 4 last 4
Frame SignatureLines(TProtocol& protocol, int first, int last) {
    return DataWriter(8).text(ZNo4(first), 4).text(ZNo4(last), 4).frame(protocol, cmdSignatureLines);
}

// 25: 0 '0'
Frame GetDateTime(TProtocol& protocol) {
    return DataWriter(1).byte('0').frame(protocol, cmdDateTime);
}

// 25: 0 '1' | 1 date-time 12
Frame SetDateTime(TProtocol& protocol, std::string_view dateTime) {
    return DataWriter(13).byte('1').text(dateTime, 12).frame(protocol, cmdDateTime);
}

Frame Refeed(TProtocol& protocol) {
    return noData(protocol, cmdRefeed);
}

// 27: 0 '1' | 1 from 6 | 7 to 6
Frame ReprintZByDate(TProtocol& protocol, const EsdDateTime& from, const EsdDateTime& to) {
    return DataWriter(13).byte('1').text(DateDDMMYY(from), 6).text(DateDDMMYY(to), 6).frame(protocol, cmdReprintZ);
}

// 27: 0 '0' | 1 from 4 | 5 to 4
Frame ReprintZByZNo(TProtocol& protocol, int fromNo, int toNo) {
    return DataWriter(9).byte('0').text(ZNo4(fromNo), 4).text(ZNo4(toNo), 4).frame(protocol, cmdReprintZ);
}

// 28: 0 text 9 "%d%0.4d%0.4d"
Frame ReportLines(TProtocol& protocol, bool continuation, int first, int last) {
    // The flag digit comes first and then two four-digit numbers. Continuation true, first 1 and
    // last 25 give "100010025", which is exactly the nine-character field.
    const std::string text = std::string(continuation ? "1" : "0") + ZNo4(first) + ZNo4(last);
    return DataWriter(9).text(text, 9).frame(protocol, cmdReportLines);
}

Frame FinancialReport(TProtocol& protocol, const TFinRptRec& record) {
    // BuildData always returns exactly kDataSize bytes, so the copy fills the buffer completely.
    return DataWriter(TFinRptRec::kDataSize).bytes(record.BuildData()).frame(protocol, cmdFinancialReport);
}

// 31: 0 '1'/'0'
Frame Warn48h(TProtocol& protocol, int value) {
    // Any value other than 1, including 0 and negative numbers, is sent as '0'.
    return DataWriter(1).byte(value == 1 ? '1' : '0').frame(protocol, cmd48hZWarn);
}

}  // namespace seal::requests
