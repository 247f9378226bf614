/*
 * Implements what every subcommand uses to read its arguments. Args is a list the command
 * consumes: flags and options are taken by name wherever they stand, positionals in order, and
 * finish refuses whatever is left. The other helpers parse a whole number, read a trimmed line
 * from standard input, open the station's data after seeding the home, and ask a running station
 * to reload.
 */
#include "sealdesk/cli/cliargs.h"

#include <algorithm>
#include <charconv>
#include <iostream>

#include "common/locale.h"
#include "platform/instance.h"
#include "sealdesk/core/stationhome.h"

namespace seal::station::cli {
namespace {

// Only words starting with "--" count as named, so "-" and "-h" are positional.
bool isPositional(const std::string& item) { return item.size() < 2 || item.compare(0, 2, "--") != 0; }

}  // namespace

bool Args::wantsHelp() const {
    return std::any_of(items_.begin(), items_.end(), [](const std::string& item) { return item == "--help" || item == "-h"; });
}

// The first positional is taken even when flags stand before it, so "DIR --abc" and "--abc DIR"
// both give DIR.
std::string Args::take(const std::string& what) {
    const auto it = std::find_if(items_.begin(), items_.end(), isPositional);
    if (it == items_.end()) {
        throw UsageError("missing " + what);
    }
    std::string value = *it;
    items_.erase(it);
    return value;
}

std::optional<std::string> Args::takeIfAny() {
    // take cannot throw here, because a positional was just found.
    return std::any_of(items_.begin(), items_.end(), isPositional) ? std::optional(take({})) : std::nullopt;
}

// Only the first occurrence is removed, so a repeated flag leaves one copy for finish to refuse.
bool Args::flag(const std::string& name) {
    const auto it = std::find(items_.begin(), items_.end(), name);
    if (it == items_.end()) {
        return false;
    }
    items_.erase(it);
    return true;
}

std::optional<std::string> Args::option(const std::string& name) {
    const auto it = std::find(items_.begin(), items_.end(), name);
    if (it == items_.end()) {
        return std::nullopt;
    }
    if (it + 1 == items_.end()) {
        throw UsageError(name + " needs a value");
    }
    // The value is taken as it stands, even when it starts with "--".
    std::string value = *(it + 1);
    items_.erase(it, it + 2);
    return value;
}

std::optional<std::pair<std::string, std::string>> Args::optionPair(const std::string& name) {
    const auto it = std::find(items_.begin(), items_.end(), name);
    if (it == items_.end()) {
        return std::nullopt;
    }
    // Two words must follow the name, so the name and at least two more items must remain.
    if (items_.end() - it < 3) {
        throw UsageError(name + " needs two values");
    }
    std::pair<std::string, std::string> values{*(it + 1), *(it + 2)};
    items_.erase(it, it + 3);
    return values;
}

void Args::finish() const {
    if (!items_.empty()) {
        throw UsageError("unexpected argument '" + items_.front() + "'");
    }
}

int WholeNumberArgument(const std::string& text, const std::string& what) {
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // Refuses empty text, text from_chars cannot read (a leading '+' or a value too large for
    // int), trailing characters as in "12a", and negatives such as "-3".
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || number < 0) {
        throw UsageError(what + " needs a number, not '" + text + "'");
    }
    return number;
}

std::string ReadSecretLine() {
    std::string line;
    std::getline(std::cin, line);
    // "  abc \r" gives "abc"; a line of blanks only gives the empty string.
    const auto first = line.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = line.find_last_not_of(" \t\r\n");
    return line.substr(first, last - first + 1);
}

std::unique_ptr<TDataMod> OpenStationData(const std::string& home) {
    // The home is seeded before the database is opened, so a new home has its files first.
    SeedHome(home, InstalledDataFolder());
    return std::make_unique<TDataMod>(home);
}

void ApplySettingsChange(const std::string& home, TDataMod& data) {
    // A report job holding the home ends soon and reads the settings afresh
    // next time: only a station reloads.
    if (sendInstanceRequest(home, "reload") == kStationReply) {
        std::cout << "The running station reloaded its settings.\n";
    } else {
        data.AppendLogRecord(Text("sESDSettingSaveStr"));
    }
}

}  // namespace seal::station::cli
