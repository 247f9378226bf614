// sealdesk esd: the ESD connections of the station (table EsdSet), for
// stations without a display: what the ESD settings page edits.

#include <cstdio>
#include <iostream>
#include <string>

#include "common/hexdigit.h"
#include "common/locale.h"
#include "common/pubfunc.h"
#include "platform/paths.h"
#include "sealapi/sealapi.h"
#include "sealdesk/cli/commands.h"
#include "sealdesk/core/config.h"
#include "sealdesk/device/esdregistration.h"
#include "sealdesk/core/esdsettings.h"
#include "tools/cli/commandline.h"

namespace seal::station::cli {
namespace {

constexpr const char* kUsage =
    "usage: sealdesk [--home DIR] esd list\n"
    "       sealdesk [--home DIR] esd add SERIAL (--tcp HOST:PORT | --usb DEVICE) [--key -] [--name TEXT]\n"
    "                                     [--sd-manager]\n"
    "       sealdesk [--home DIR] esd remove SERIAL\n"
    "       sealdesk [--home DIR] esd test SERIAL\n"
    "       sealdesk [--home DIR] esd options SERIAL HEX\n"
    "  list     the configured ESDs (keys are never shown)\n"
    "  add      adds an ESD or changes the one with this serial; --key - reads the\n"
    "           64-digit AES key from standard input (an ESD being changed keeps its\n"
    "           key without --key)\n"
    "  remove   removes the ESD from the station (its records stay)\n"
    "  test     asks the ESD for its information: \"Test OK\" (exit 0) or \"Test Fail\" (exit 1)\n"
    "  options  writes the option byte (two hexadecimal digits: 1 print Z after 24 hours,\n"
    "           2 print Z at memory full, 4 print Z daily to all FMU) to the ESD\n"
    "A station running for the home reloads its settings after add and remove.\n";

// An ESD serial has exactly 11 characters; an AES key is 64 hexadecimal digits, which encode 32
// bytes.
constexpr std::size_t kSerialLength = 11;
constexpr std::size_t kKeyLength = 64;
// A host name in the DNS is at most 253 characters; anything longer is no host.
constexpr std::size_t kLongestHostName = 253;

// Returns true for an empty string, so callers check the length first.
bool allHex(const std::string& text) {
    for (const char c : text) {
        if (HexDigitValue(c) < 0) {
            return false;
        }
    }
    return true;
}

std::string checkedSerial(const std::string& serial) {
    // Refuses any length other than 11, anything isSafePathComponent rejects and any blank; the
    // serial is returned unchanged when it passes.
    if (serial.size() != kSerialLength || !isSafePathComponent(serial) || serial.find(' ') != std::string::npos) {
        throw UsageError("an ESD serial is 11 characters without blanks or separators: '" + serial + "'");
    }
    return serial;
}

// Linear search of the stored ESDs; the first record with this serial is returned as a copy, or
// nothing.
std::optional<TCommInfoRec> findEsd(TDataMod& data, const std::string& serial) {
    for (auto& esd : data.ListEsd()) {
        if (esd.EsdNo == serial) {
            return esd;
        }
    }
    return std::nullopt;
}

// Like findEsd, but an unknown serial is a usage error that points to sealdesk esd list.
TCommInfoRec requireEsd(TDataMod& data, const std::string& serial) {
    auto esd = findEsd(data, serial);
    if (!esd) {
        throw UsageError("no ESD " + serial + " is configured (see: sealdesk esd list)");
    }
    return *esd;
}

// Prints one row per configured ESD; the key column says only "set" or "missing", never the key.
int list(const std::string& home) {
    auto data = OpenStationData(home);
    const auto esds = data->ListEsd();
    if (esds.empty()) {
        std::cout << "No ESD is configured. Add one with: sealdesk esd add SERIAL --tcp HOST:PORT --key -\n";
        return kExitDone;
    }
    std::printf("%-11s  %-28s  %-7s  %-10s  %s\n", "SERIAL", "CONNECTION", "AES KEY", "SD MANAGER", "NAME");
    for (const auto& esd : esds) {
        const std::string connection =
            esd.isUsb() ? "usb " + esd.usbDevName : "tcp " + esd.IpAddr + ":" + std::to_string(esd.IpPort);
        std::printf("%-11s  %-28s  %-7s  %-10s  %s\n", esd.EsdNo.c_str(), connection.c_str(),
                    esd.aesKey.empty() ? "missing" : "set", esd.flgSDManager ? "yes" : "no", esd.EsdName.c_str());
    }
    return kExitDone;
}

// Creates the ESD when the serial is unknown, otherwise changes the stored record in place of the
// fields given.
int add(const std::string& home, Args& args) {
    const std::string serial = checkedSerial(args.take("SERIAL"));
    const auto tcp = args.option("--tcp");
    const auto usb = args.option("--usb");
    const auto key = args.option("--key");
    const auto name = args.option("--name");
    const bool sdManager = args.flag("--sd-manager");
    args.finish();
    // Exactly one connection: giving both options or neither is refused.
    if (tcp.has_value() == usb.has_value()) {
        throw UsageError("give the connection: either --tcp HOST:PORT or --usb DEVICE");
    }
    // The only accepted value is "-", which means read the key from standard input below.
    if (key && *key != "-") {
        // A key on the command line is visible to every user of the machine.
        throw UsageError("--key takes only '-': the key is read from standard input");
    }

    auto data = OpenStationData(home);
    // An unknown serial starts from a default record, whose empty EsdNo is what marks it as new.
    TCommInfoRec esd = findEsd(*data, serial).value_or(TCommInfoRec{});
    const bool isNew = esd.EsdNo.empty();
    esd.EsdNo = serial;
    if (tcp) {
        const auto endpoint = seal::cli::ParseEndpoint(*tcp);
        // Port 0 and an empty host are refused even when ParseEndpoint accepts the text.
        if (!endpoint || endpoint->port == 0 || endpoint->address.empty()) {
            throw UsageError("--tcp needs HOST:PORT with a port from 1 to 65535: '" + *tcp + "'");
        }
        if (endpoint->address.size() > kLongestHostName) {
            throw UsageError("--tcp: a host name is at most " + std::to_string(kLongestHostName) + " characters");
        }
        esd.kind = kEsdKindTcp;
        esd.IpAddr = endpoint->address;
        esd.IpPort = endpoint->port;
        // Switching to TCP clears the USB device name; switching to USB below leaves the stored
        // TCP address and port as they were.
        esd.usbDevName.clear();
    } else {
        if (usb->empty()) {
            throw UsageError("--usb needs the device name (see the devices the library reports)");
        }
        esd.kind = kEsdKindUsb;
        esd.usbDevName = *usb;
    }
    // Without --key the stored key is kept, so a changed ESD keeps its key and a new one stays
    // without one.
    if (key) {
        const std::string secret = ReadSecretLine();
        if (secret.size() != kKeyLength || !allHex(secret)) {
            throw UsageError("the AES key read from standard input must be 64 hexadecimal digits");
        }
        esd.aesKey = secret;
    }
    if (name) {
        esd.EsdName = *name;
    }
    // The flag can be set here but never cleared: an existing ESD that had it keeps it when
    // --sd-manager is left out.
    esd.flgSDManager = sdManager || (!isNew && esd.flgSDManager);
    if (!data->SaveEsd(esd)) {
        std::cerr << "sealdesk: the ESD could not be stored\n";
        return kExitFailed;
    }
    std::cout << (isNew ? "Added ESD " : "Changed ESD ") << serial << (esd.aesKey.empty() ? " (no AES key yet)" : "")
              << ".\n";
    // Only after a successful save, so a running station reloads settings that were actually
    // stored.
    ApplySettingsChange(home, *data);
    return kExitDone;
}

// The serial is not format-checked here; RemoveEsd returning false covers both unknown and
// malformed serials.
int remove(const std::string& home, Args& args) {
    const std::string serial = args.take("SERIAL");
    args.finish();
    auto data = OpenStationData(home);
    if (!data->RemoveEsd(serial)) {
        std::cerr << "sealdesk: no ESD " << serial << " is configured\n";
        return kExitFailed;
    }
    std::cout << "Removed ESD " << serial << "; its record files stay.\n";
    ApplySettingsChange(home, *data);
    return kExitDone;
}

// Registers the stored ESD with the library of this process.
TCommInfoRec registered(const std::string& home, const std::string& serial) {
    // Order matters: the ESD must be configured, is then registered with the library using the
    // configuration's dialog and time-sync flags, and only then is the communication object
    // created.
    auto data = OpenStationData(home);
    const TCommInfoRec esd = requireEsd(*data, serial);
    const TConfigRec config = ReadConfig(home);
    RegisterEsdWithLibrary(esd, config.flgPopDlg, config.flgSyncDT);
    CreateCommObj();
    return esd;
}

int test(const std::string& home, Args& args) {
    const std::string serial = args.take("SERIAL");
    args.finish();
    // home is joined to "Temp/" without a separator, so it is expected to end with one.
    const bool ok = TestEsdConnection(home + "Temp/", registered(home, serial));
    std::cout << (ok ? Text("sConnTestOK") : Text("sConnTestFail")) << "\n";
    return ok ? kExitDone : kExitFailed;
}

int options(const std::string& home, Args& args) {
    const std::string serial = args.take("SERIAL");
    const std::string hex = args.take("HEX");
    args.finish();
    // Exactly two hexadecimal digits, for example "03" asks for a Z after 24 hours and at memory
    // full.
    if (hex.size() != 2 || !allHex(hex)) {
        throw UsageError("the options are two hexadecimal digits, e.g. 03: '" + hex + "'");
    }
    // The returned record is not needed; the call registers the ESD with the library before
    // WriteEsdOptions addresses it by serial.
    registered(home, serial);
    const bool ok = WriteEsdOptions(serial, hex);
    std::cout << (ok ? Text("sWriteOptionsToEsdOK") : Text("sWriteOptionsToEsdFail")) << "\n";
    return ok ? kExitDone : kExitFailed;
}

}  // namespace

int EsdCommand(const std::string& home, Args args) {
    if (args.wantsHelp()) {
        std::cout << kUsage;
        return kExitDone;
    }
    // Checked before take so a bare "esd" gets a message that lists the actions.
    if (args.empty()) {
        throw UsageError("esd needs an action: list, add, remove, test or options (see sealdesk esd --help)");
    }
    const std::string action = args.take("the action");
    if (action == "list") {
        // list accepts nothing more; finish rejects any extra argument.
        args.finish();
        return list(home);
    }
    if (action == "add") {
        return add(home, args);
    }
    if (action == "remove") {
        return remove(home, args);
    }
    if (action == "test") {
        return test(home, args);
    }
    if (action == "options") {
        return options(home, args);
    }
    throw UsageError("unknown esd action '" + action + "' (list, add, remove, test, options)");
}

}  // namespace seal::station::cli
