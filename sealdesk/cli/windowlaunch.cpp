/*
 * Finds the window program beside this one and replaces this process with it, passing --home. A
 * missing program is reported only through found, and nothing is printed, so the caller decides
 * what to say. A missing display is checked only after the program is found. A display counts as
 * available when any of DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM is set and not empty.
 */
#include "sealdesk/cli/windowlaunch.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "platform/paths.h"
#include "sealdesk/cli/cliargs.h"

namespace seal::station::cli {
namespace {

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as unset.
    return value != nullptr && *value != '\0';
}

}  // namespace

bool DisplayAvailable() { return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM"); }

std::string NoDisplayMessage() {
    return "sealdesk: no display to show the station's windows on (DISPLAY is not set); "
           "run the station without windows with: sealdesk --headless";
}

int RunWithWindows(const std::string& home, bool& found) {
    const std::string program = programFolder() + kWindowProgram;
    std::error_code error;
    found = std::filesystem::is_regular_file(program, error);
    if (!found) {
        return kExitFailed;
    }
    if (!DisplayAvailable()) {
        std::cerr << NoDisplayMessage() << "\n";
        return kExitFailed;
    }
    const char* arguments[] = {program.c_str(), "--home", home.c_str(), nullptr};
    ::execv(program.c_str(), const_cast<char* const*>(arguments));
    std::cerr << "sealdesk: cannot start " << program << ": " << std::strerror(errno) << "\n";
    return kExitFailed;
}

}  // namespace seal::station::cli
