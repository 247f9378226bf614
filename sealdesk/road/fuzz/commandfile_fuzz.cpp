// Feeds arbitrary bytes to the command-file reader and, as a file name, to the
// name rules. Both come from business programs; a name must never lead a path
// out of the Request or the Answer folder.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/paths.h"
#include "sealdesk/road/commandfile.h"
#include "sealdesk/road/commandnames.h"

namespace {

bool directlyIn(const std::string& path, const std::string& folder) {
    return path.starts_with(folder) && seal::isSafePathComponent(std::string_view(path).substr(folder.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 12) {
        return 0;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const auto line = seal::station::CommandLineOf(bytes);
    if (line.has_value() == bytes.empty() || (line && line->find_first_of("\r\n") != std::string::npos)) {
        __builtin_trap();
    }

    // A directory entry's name never holds "/" or NUL; anything else may come.
    if (bytes.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
        return 0;
    }
    static const seal::station::TCommandFolders folders{
        "/req/", "/ans/", seal::station::PrefixTriples("Invoice;InvoiceB;Order", "Command;CommandB;cmd", "Answer;AnswerB;Reply")};
    const auto command = seal::station::CommandRecFor("/req/" + std::string(bytes), folders);
    if (command && (!directlyIn(command->InvoicePath, "/req/") || !directlyIn(command->AnswerPath, "/ans/"))) {
        __builtin_trap();
    }
    return 0;
}
