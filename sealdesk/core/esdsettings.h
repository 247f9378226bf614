#pragma once

// What the ESD settings page asks of the device library, without a window:
// the connection test with the parameters as typed (before any Save), the
// Z-printing option byte written to an ESD, the attached USB devices and the
// rule for when their list changes, and the name of a font's character set.

#include <string>
#include <vector>

#include "sealdesk/device/esdentry.h"

namespace seal::station {

// Registers the ESD with the library as given (a serial never saved
// included), then asks it for its information into a working file under
// tempFolder that is gone afterwards. True when the ESD answered. A serial
// that cannot be part of a file name fails without any library call.
bool TestEsdConnection(const std::string& tempFolder, const TCommInfoRec& esd);

// The option byte as two lower-case hexadecimal digits: 1 print Z after 24
// hours, 2 print Z at memory full, 4 print Z daily to all fiscal memories.
std::string EsdOptionsText(bool prnZ24h, bool prnZMf, bool prnZToFmu);

// Writes the option text to the ESD of that serial (WriteOptions). True when
// the ESD took it; an empty serial or one the library does not know fails.
bool WriteEsdOptions(const std::string& serial, const std::string& options);

// The USB device names the library reports, in its order.
std::vector<std::string> ListUsbDevices();

// True when a list showing current should be replaced by fresh: another
// count, a name it does not show, or nothing shown yet.
bool UsbDeviceListChanged(const std::vector<std::string>& current, const std::vector<std::string>& fresh);

// The Windows name of a font character-set number ("GREEK_CHARSET" for 161);
// "ANSI_CHARSET" for a number without one.
std::string CharsetName(int charSet);

}  // namespace seal::station
