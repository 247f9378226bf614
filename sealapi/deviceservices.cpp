/*
 * Wraps single ESD operations run through CallDevice and turns their replies into strings, numbers
 * or an information object. Each function returns CallDevice's result: -99 for an unregistered
 * serial and -1 for an ESD that cannot be reached. The status string is filled only on a zero
 * result.
 */
#include "sealapi/deviceservices.h"

#include <charconv>

#include "common/pubfunc.h"
#include "common/tempfile.h"
#include "platform/files.h"
#include "sealapi/devicecall.h"

namespace seal {
namespace {

std::string rearrangedStatus(const ReplyBuffer& reply) {
    // Bytes 4 and 5 hold a big-endian length, of which four bytes are not text. The text is also
    // clamped to what the buffer holds after the frame head: a length of 16 gives 12 characters,
    // and a length of 2 gives none.
    const std::size_t length = (static_cast<std::size_t>(reply[4]) << 8) | reply[5];
    const std::size_t textLength = std::min(length >= 4 ? length - 4 : 0, reply.size() - kFrameHeadSize);
    std::string text(reinterpret_cast<const char*>(reply.data()) + kFrameHeadSize, textLength);
    // Cuts at the first NUL byte, if there is one.
    text = text.substr(0, text.find('\0'));
    const auto slash = text.find('/');
    if (slash == std::string::npos) {
        return text;
    }
    // Up to six characters after the slash come first, then everything before it: "ABC/123456"
    // becomes "123456ABC".
    return text.substr(slash + 1, 6) + text.substr(0, slash);
}

}  // namespace

int EsdStatusText(const EsdSerial& serial, std::string& status) {
    return CallDevice(serial, [&](auto& client) {
        ReplyBuffer reply{};
        const int result = client.GetESDStatus(reply);
        if (result == 0) {
            status = rearrangedStatus(reply);
        }
        return result;
    });
}

std::optional<int> OpenDayOf(const std::string& status) {
    if (status.size() < 16) {
        return std::nullopt;
    }
    int day = 0;
    const char* first = status.data() + 12;
    // The whole four-character field at offset 12 must parse as one integer: "0042" gives 42, and
    // "42ab" gives nothing.
    const auto [end, error] = std::from_chars(first, first + 4, day);
    if (error != std::errc() || end != first + 4) {
        return std::nullopt;
    }
    return day;
}

std::optional<TEsdInformation> ReadEsdInformation(const EsdSerial& serial) {
    const TempFile file("EsdInfo");
    const int result = CallDevice(serial, [&](auto& client) { return client.GetEsdInfo(file.path(), false); });
    if (result != 0) {
        return std::nullopt;
    }
    // The object gets the library clock, then is filled from the file the ESD wrote during the
    // call.
    TEsdInformation info(LibraryClock());
    info.LoadFromIni(file.path());
    return info;
}

int LostBFileText(const EsdSerial& serial, int documentNo, std::string& text) {
    return CallDevice(serial, [&](auto& client) {
        // Only the low 16 bits of documentNo are sent, so 65537 asks for document 1.
        return client.GetLostBFile(static_cast<std::uint16_t>(documentNo & 0xFFFF), text);
    });
}

int LostZReportText(const EsdSerial& serial, int zNo, std::string& text) {
    // The request carries four digits; any other number would fetch another day.
    if (zNo < 1 || zNo > 9999) {
        // An unknown serial still gives -99, as CallDevice would, before the out-of-range number
        // gives -1.
        return Registry().Find(serial) ? kResultNoReply : kResultUnknownSerial;
    }
    const std::string number = std::to_string(zNo);
    return CallDevice(serial, [&](auto& client) { return client.GetLostZReport(number, text); });
}

int ZReportToFile(const EsdSerial& serial, const std::string& outFile) {
    return CallDevice(serial, [&](auto& client) {
        // Checked before the ESD is asked: a Z report it has issued cannot be
        // asked for again, and a device node must not be replaced by a file.
        return outFile.empty() || mayWriteFile(outFile) ? client.PrintZReport(outFile) : kResultNoReply;
    });
}

}  // namespace seal
