// sealdesk backup / restore: the station's data copied to a folder and back.

#include <iostream>

#include "sealdesk/cli/commands.h"
#include "sealdesk/core/backup.h"

namespace seal::station::cli {
namespace {

// The part flags, shared by the backup and the restore usage text.
constexpr const char* kChoices =
    "  --settings  sealdesk.ini and the ESD list     --rules     the sign rules\n"
    "  --abc       the ABC record tree               --srpt      the S-file list\n"
    "  --unsigned  the unsigned documents list       --signed    the signed documents list\n"
    "  no choice: all of them.\n";

TBackupChoice readChoice(Args& args) {
    TBackupChoice choice;
    choice.esdSettings = args.flag("--settings");
    choice.signRules = args.flag("--rules");
    choice.abcFiles = args.flag("--abc");
    choice.sFileList = args.flag("--srpt");
    choice.unsignedList = args.flag("--unsigned");
    choice.signedList = args.flag("--signed");
    // When no part flag is given, all six parts are chosen; all six fields are set to true, so the
    // order of the fields does not matter.
    if (!(choice.esdSettings || choice.signRules || choice.abcFiles || choice.sFileList || choice.unsignedList ||
          choice.signedList)) {
        choice = {true, true, true, true, true, true};
    }
    return choice;
}

int run(const std::string& home, Args& args, bool restore) {
    const char* name = restore ? "restore" : "backup";
    // No arguments prints the usage and exits 2; --help prints it and exits 0.
    if (args.empty() || args.wantsHelp()) {
        std::cout << "usage: sealdesk [--home DIR] " << name << " DIR [--settings] [--rules] [--abc] [--srpt]"
                  << " [--unsigned] [--signed]\n"
                  << (restore ? "  copies the chosen parts back from DIR; record files the station has are kept,\n"
                                "  a sealdesk.ini the station has is kept.\n"
                              : "  copies the chosen parts of the station into DIR (made when missing).\n")
                  << kChoices;
        return args.empty() ? kExitUsage : kExitDone;
    }
    // take skips flags, so DIR may come before or after the part flags.
    std::string folder = args.take("DIR");
    if (folder.empty()) {
        throw UsageError("DIR is empty");
    }
    const TBackupChoice choice = readChoice(args);
    // Runs after readChoice has removed the part flags, so only leftover or unknown words are
    // refused.
    args.finish();
    // The folder always ends in '/' when it is handed on.
    if (folder.back() != '/') {
        folder += '/';
    }
    auto data = OpenStationData(home);
    // Each step is flushed as it is reported, so progress shows while a long copy runs.
    const auto status = [](const std::string& step) { std::cout << "  " << step << "\n" << std::flush; };
    const TBackupResult result = restore ? RestoreData(*data, home, choice, folder, status)
                                         : BackupData(*data, home, choice, folder, status);
    (result.ok ? std::cout : std::cerr) << result.text << "\n";
    return result.ok ? kExitDone : kExitFailed;
}

}  // namespace

// Both commands share run and differ only in the restore flag.
int BackupCommand(const std::string& home, Args args) { return run(home, args, false); }
int RestoreCommand(const std::string& home, Args args) { return run(home, args, true); }

}  // namespace seal::station::cli
