/*
 * Wraps the device library calls used by the ESD settings page. The connection test registers the
 * typed parameters, creates the communication object and asks for information into a working file
 * that is removed on return. The three Z-printing flags become one hex byte for WriteOptions. The
 * USB list is read from one tab-separated buffer and compared with the list on display, and
 * charset names come from a fixed table.
 */
#include "sealdesk/core/esdsettings.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "common/blanks.h"
#include "common/pubfunc.h"
#include "platform/paths.h"
#include "sealapi/sealapi.h"
#include "common/fileremover.h"

namespace seal::station {
namespace {

// Room for every attached device's name, well beyond what the library fills.
constexpr std::size_t kUsbDeviceBuffer = 8192;

enum OptionBit : unsigned {
    kPrintZAfter24h = 1,
    kPrintZAtMemoryFull = 2,
    kPrintZDailyToAllFmu = 4,
};

}  // namespace

bool TestEsdConnection(const std::string& tempFolder, const TCommInfoRec& esd) {
    // The serial as typed becomes part of the working file's name.
    if (esd.EsdNo.empty() || !isSafePathComponent(esd.EsdNo)) {
        return false;
    }
    const std::string& address = esd.isUsb() ? esd.usbDevName : esd.IpAddr;
    // For USB the device name is the address and the last argument is 1; otherwise the IP address
    // and port are passed with 0.
    SetCommParam(esd.EsdNo.c_str(), address.c_str(), esd.IpPort, esd.aesKey.c_str(), esd.isUsb() ? 1 : 0);
    CreateCommObj();
    const std::string file = MakeTempName(tempFolder, esd.EsdNo + "esdinfo_");
    // The remover deletes the working file on return, whatever GetEsdInfo answered.
    const FileRemover removeFile(file);
    return GetEsdInfo(esd.EsdNo.c_str(), file.c_str()) == 0;
}

std::string EsdOptionsText(bool prnZ24h, bool prnZMf, bool prnZToFmu) {
    // Example: 24h and daily-to-FMU set gives 1|4 = 5, printed as "05".
    const unsigned options = (prnZ24h ? kPrintZAfter24h : 0u) | (prnZMf ? kPrintZAtMemoryFull : 0u) |
                             (prnZToFmu ? kPrintZDailyToAllFmu : 0u);
    char text[16];
    std::snprintf(text, sizeof text, "%2.2x", options);
    return text;
}

bool WriteEsdOptions(const std::string& serial, const std::string& options) {
    return WriteOptions(serial.c_str(), options.c_str()) == 0;
}

std::vector<std::string> ListUsbDevices() {
    std::vector<char> buffer(kUsbDeviceBuffer, '\0');
    GetUsbDevs(buffer.data());
    // Forcing the last byte to zero keeps the text terminated even if the library filled the whole
    // buffer.
    buffer.back() = '\0';
    std::vector<std::string> devices;
    SplitText(TrimBlanks(buffer.data()), "\t", devices);
    return devices;
}

bool UsbDeviceListChanged(const std::vector<std::string>& current, const std::vector<std::string>& fresh) {
    // An empty current list always counts as changed, so the first fresh list is shown even when
    // it is empty too.
    if (current.empty() || current.size() != fresh.size()) {
        return true;
    }
    // The order of names is ignored: with equal counts, only a fresh name absent from current
    // counts as a change.
    return std::ranges::any_of(fresh, [&](const std::string& name) {
        return std::ranges::find(current, name) == current.end();
    });
}

std::string CharsetName(int charSet) {
    static constexpr std::array<std::pair<int, const char*>, 19> kNames{{
        {0, "ANSI_CHARSET"},          {1, "DEFAULT_CHARSET"},     {2, "SYMBOL_CHARSET"},
        {77, "MAC_CHARSET"},          {128, "SHIFTJIS_CHARSET"},  {129, "HANGEUL_CHARSET"},
        {130, "JOHAB_CHARSET"},       {134, "GB2312_CHARSET"},    {136, "CHINESEBIG5_CHARSET"},
        {161, "GREEK_CHARSET"},       {162, "TURKISH_CHARSET"},   {163, "VIETNAMESE_CHARSET"},
        {177, "HEBREW_CHARSET"},      {178, "ARABIC_CHARSET"},    {186, "BALTIC_CHARSET"},
        {204, "RUSSIAN_CHARSET"},     {222, "THAI_CHARSET"},      {238, "EASTEUROPE_CHARSET"},
        {255, "OEM_CHARSET"},
    }};
    // A linear search over the 19 pairs; an unknown number falls through to the ANSI default.
    for (const auto& [number, name] : kNames) {
        if (number == charSet) {
            return name;
        }
    }
    return "ANSI_CHARSET";
}

}  // namespace seal::station
