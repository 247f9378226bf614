#pragma once

// What every subcommand of the station's command line shares: its arguments,
// the one-line refusal of bad arguments (exit 2), failures (exit 1), reading
// a secret from standard input, and telling a running station to reload.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "sealdesk/core/dm.h"

namespace seal::station::cli {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
// The home or its settings keep the station from working (a folder it cannot
// use, a database that is not one): a restart does not help, a person must.
inline constexpr int kExitConfiguration = 3;

// Bad arguments: main prints "sealdesk: " + the text and exits 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The arguments after the subcommand, taken one by one.
class Args {
public:
    explicit Args(std::vector<std::string> items) : items_(std::move(items)) {}

    bool empty() const { return items_.empty(); }
    // True when --help or -h is among them.
    bool wantsHelp() const;
    // The next positional argument; UsageError naming what when there is none.
    std::string take(const std::string& what);
    // The next positional argument, when there is one.
    std::optional<std::string> takeIfAny();
    // Removes the flag when present; true when it was.
    bool flag(const std::string& name);
    // Removes "--name VALUE" when present and gives VALUE; UsageError when
    // the value is missing.
    std::optional<std::string> option(const std::string& name);
    // Removes "--name FIRST SECOND" when present and gives the two values;
    // UsageError when either is missing.
    std::optional<std::pair<std::string, std::string>> optionPair(const std::string& name);
    // UsageError when anything is left.
    void finish() const;

private:
    std::vector<std::string> items_;
};

// A whole number of 0 or more written in decimal digits, for a command's
// argument; UsageError naming the argument for anything else.
int WholeNumberArgument(const std::string& text, const std::string& what);

// Reads one line from standard input without echoing anything (a key given
// by "--key -"); surrounding blanks removed.
std::string ReadSecretLine();

// The home made ready (seeded when new) and its database opened.
std::unique_ptr<TDataMod> OpenStationData(const std::string& home);

// After a change of the settings or the ESD list: the station running for
// the home reloads them (and records the save); without a running station
// the save is recorded here.
void ApplySettingsChange(const std::string& home, TDataMod& data);

}  // namespace seal::station::cli
