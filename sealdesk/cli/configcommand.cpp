// sealdesk config: one value of sealdesk.ini read or written.

#include <iostream>

#include "sealdesk/cli/commands.h"
#include "sealdesk/core/config.h"

namespace seal::station::cli {
namespace {

// Help text, printed for --help; no arguments at all is refused instead.
constexpr const char* kUsage =
    "usage: sealdesk [--home DIR] config get SECTION KEY\n"
    "       sealdesk [--home DIR] config set SECTION KEY VALUE\n"
    "  get  prints the value (the default when the file does not set a known key)\n"
    "  set  writes the value; other lines and comments of the file stay as they are.\n"
    "       A station running for the home reloads its settings.\n";

}  // namespace

int ConfigCommand(const std::string& home, Args args) {
    if (args.wantsHelp()) {
        std::cout << kUsage;
        return kExitDone;
    }
    // No arguments is a usage error, exit 2, and not the help text.
    if (args.empty()) {
        throw UsageError("config needs an action: get or set (see sealdesk config --help)");
    }
    // All three words are taken before the action is checked, so "config foo" reports a missing
    // SECTION before the unknown action.
    const std::string action = args.take("the action (get or set)");
    const std::string section = args.take("SECTION");
    const std::string key = args.take("KEY");
    if (action == "get") {
        // get takes no VALUE, so a fourth word is refused here.
        args.finish();
        const auto value = ReadConfigValue(home, section, key);
        if (!value) {
            std::cerr << "sealdesk: [" << section << "] " << key << " is not set\n";
            // A missing value exits 1, not 2: the arguments themselves were well formed.
            return kExitFailed;
        }
        std::cout << *value << "\n";
        return kExitDone;
    }
    if (action == "set") {
        const std::string value = args.take("VALUE");
        args.finish();
        if (value.find_first_of("\r\n") != std::string::npos) {
            // Each setting is one line of the file: a break would start another.
            throw UsageError("a value of sealdesk.ini is one line: [" + section + "] " + key + " has a line break");
        }
        // The data is opened before the write, seeding a new home, and it stays open for
        // ApplySettingsChange to record the save.
        auto data = OpenStationData(home);
        if (!WriteConfigValue(home, section, key, value)) {
            std::cerr << "sealdesk: cannot write [" << section << "] " << key << " into " << ConfigFilePath(home) << "\n";
            return kExitFailed;
        }
        ApplySettingsChange(home, *data);
        return kExitDone;
    }
    // Reached for any action other than get or set.
    throw UsageError("unknown config action '" + action + "' (get, set)");
}

}  // namespace seal::station::cli
