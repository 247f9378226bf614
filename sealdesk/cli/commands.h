#pragma once

// The subcommands of `sealdesk`. Each takes the station home and the
// arguments after its name, prints what a person needs, and returns the
// program's exit code (0 done, 1 failed); bad arguments throw UsageError.

#include <string>

#include "sealdesk/cli/cliargs.h"

namespace seal::station::cli {

int RunStationCommand(const std::string& home, Args args);
int EsdCommand(const std::string& home, Args args);
int ConfigCommand(const std::string& home, Args args);
int BackupCommand(const std::string& home, Args args);
int RestoreCommand(const std::string& home, Args args);
int StatusCommand(const std::string& home, Args args);
int DropCommand(const std::string& home, Args args);
int QueueCommand(const std::string& home, Args args);
// queue retry|release: action is "retry" or "release", args what follows it.
int QueueHeldCommand(const std::string& home, const std::string& action, Args args);
int EReportCommand(const std::string& home, Args args);
int FinReportCommand(const std::string& home, Args args);
int ReportCommand(const std::string& home, Args args);
int SRptCommand(const std::string& home, Args args);
int ApiCommand(const std::string& home, Args args);

}  // namespace seal::station::cli
