#include "sealdesk/road/commandfile.h"

#include "platform/files.h"

namespace seal::station {

std::optional<std::string> CommandLineOf(std::string_view bytes) {
    if (bytes.empty()) {
        return std::nullopt;
    }
    return std::string(bytes.substr(0, bytes.find_first_of("\r\n")));
}

std::optional<std::string> ReadCommandLine(const std::string& commandPath) {
    const auto bytes = readFileBytes(commandPath);
    if (!bytes) {
        return std::nullopt;
    }
    return CommandLineOf(*bytes);
}

bool IsCommandReady(const std::string& commandPath, const std::string& invoicePath) {
    const auto command = ReadCommandLine(commandPath);
    if (!command) {
        return false;
    }
    return *command != kCommandSignInvoice || readFileBytes(invoicePath).has_value();
}

}  // namespace seal::station
