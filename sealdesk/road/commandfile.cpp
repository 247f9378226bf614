/*
 * Reads command files and invoices through readRegularFile under kInvoiceSizeLimit and decides
 * whether a command can be taken now, taking its first line and, for the signing commands,
 * weighing the invoice.
 */
#include "sealdesk/road/commandfile.h"

#include "platform/files.h"

namespace seal::station {

std::optional<std::string> CommandLineOf(std::string_view bytes) {
    if (bytes.empty()) {
        return std::nullopt;
    }
    // find_first_of gives npos when there is no line end, and substr then keeps every byte:
    // "I\r\n" gives "I", "X" gives "X", but "\nI" gives an empty command, not none.
    return std::string(bytes.substr(0, bytes.find_first_of("\r\n")));
}

std::optional<std::string> InvoiceProblem(const std::string& invoicePath) {
    // Unreadable falls through with None, so only a link, a non-regular file or one over the limit
    // counts as a problem.
    switch (regularFileProblem(invoicePath, kInvoiceSizeLimit)) {
        case RegularFileProblem::None:
        case RegularFileProblem::Unreadable:
            break;
        case RegularFileProblem::Link:
            return "The invoice " + invoicePath + " is a symbolic link; it is not read";
        case RegularFileProblem::NotRegular:
            return "The invoice " + invoicePath + " is no regular file; it is not read";
        case RegularFileProblem::TooLarge:
            return "The invoice " + invoicePath + " is larger than " + std::to_string(kInvoiceSizeLimit) +
                   " bytes; it is not read";
    }
    return std::nullopt;
}

std::optional<std::string> ReadInvoice(const std::string& invoicePath) {
    return readRegularFile(invoicePath, kInvoiceSizeLimit);
}

std::optional<std::string> ReadCommandLine(const std::string& commandPath) {
    const auto bytes = readRegularFile(commandPath, kInvoiceSizeLimit);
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
    // A missing or unreadable invoice leaves the command not ready for a later scan; an invoice
    // with a problem makes it ready, so the road can answer it.
    const bool signsInvoice = *command == kCommandSignInvoice || *command == kCommandSignSplitDocument;
    return !signsInvoice || ReadInvoice(invoicePath).has_value() ||
           InvoiceProblem(invoicePath).has_value();
}

}  // namespace seal::station
