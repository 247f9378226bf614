// sealdesk api token [--new]: the bearer token the station's HTTP API asks
// for, printed for the person who sets up a client (made on first use; --new
// replaces it, and the old one stops working at once).

#include <filesystem>
#include <iostream>

#include "sealdesk/api/apitoken.h"
#include "sealdesk/cli/commands.h"

namespace seal::station::cli {
namespace {

constexpr const char* kUsage =
    "usage: sealdesk [--home DIR] api token [--new]\n"
    "  Prints the bearer token of the station's HTTP API ([Api] Listen in\n"
    "  sealdesk.ini), made on first use and kept in Data/api.token (mode 0600).\n"
    "  --new replaces it: clients with the old token are refused from then on.\n"
    "  A client sends it as the header: Authorization: Bearer TOKEN\n";

}  // namespace

int ApiCommand(const std::string& home, Args args) {
    if (args.wantsHelp()) {
        std::cout << kUsage;
        return kExitDone;
    }
    const std::string action = args.take("the action (token)");
    if (action != "token") {
        throw UsageError("unknown api action '" + action + "' (see sealdesk api --help)");
    }
    const bool replace = args.flag("--new");
    args.finish();
    std::error_code ignored;
    std::filesystem::create_directories(home + "Data", ignored);
    const auto token = seal::api::EnsureApiToken(home, replace);
    if (!token) {
        std::cerr << "sealdesk: the API token cannot be written to " << seal::api::ApiTokenPath(home) << "\n";
        return kExitFailed;
    }
    std::cout << *token << "\n";
    return kExitDone;
}

}  // namespace seal::station::cli
