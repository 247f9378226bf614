// sealdesk drop: hands an invoice to the station as a business program does
// (invoice first, command last, each written beside and renamed in, so the
// station never reads half a file), then waits for the answer, prints it and
// removes it as the business program would.

#include <chrono>
#include <iostream>
#include <thread>

#include "common/pubfunc.h"
#include "platform/files.h"
#include "sealdesk/cli/commands.h"
#include "sealdesk/cli/requestdrop.h"
#include "sealdesk/core/config.h"
#include "sealdesk/road/commandnames.h"
#include "tools/cli/commandline.h"

namespace seal::station::cli {
namespace {

constexpr const char* kUsage =
    "usage: sealdesk [--home DIR] drop INVOICE [--command I] [--timeout SECONDS]\n"
    "  puts the invoice and its command file into the station's Request folder and,\n"
    "  for the command I (sign the invoice), waits for the answer (default 60 s),\n"
    "  prints its lines and removes it. Exit 0 when the invoice was signed (answer\n"
    "  code 0), 1 when it was answered otherwise or no answer came.\n";

// Used when --timeout is absent; the usage text quotes the same 60 s.
constexpr long kDefaultTimeout = 60;

}  // namespace

int DropCommand(const std::string& home, Args args) {
    if (args.wantsHelp()) {
        std::cout << kUsage;
        return kExitDone;
    }
    const std::string invoiceFile = args.take("INVOICE");
    const std::string command = args.option("--command").value_or("I");
    const auto timeoutText = args.option("--timeout");
    args.finish();
    long timeout = kDefaultTimeout;
    if (timeoutText) {
        const auto value = seal::cli::ParseInteger(*timeoutText);
        // ParseInteger yields nothing for text that is not a number, so "abc", "0" and "-5" all
        // end here as a UsageError rather than as a zero-length wait.
        if (!value || *value < 1) {
            throw UsageError("--timeout takes a number of seconds: '" + *timeoutText + "'");
        }
        timeout = *value;
    }
    // The command is written as a line of the command file, so a CR or LF inside it would make
    // more than one line; an empty command is refused as well.
    if (command.empty() || command.find_first_of("\r\n") != std::string::npos) {
        throw UsageError("--command takes one line, such as I, ?, X or Z");
    }
    const auto invoice = readFileBytes(invoiceFile);
    if (!invoice) {
        std::cerr << "sealdesk: cannot read the invoice " << invoiceFile << "\n";
        return kExitFailed;
    }

    // Nothing is printed here when the drop fails; the result holds the paths of the dropped
    // command file and of the answer expected for it.
    const auto dropped = DropIntoRequest(CommandFoldersFrom(ReadConfig(home)), command, invoice);
    if (!dropped) {
        return kExitFailed;
    }
    std::cout << "Dropped " << dropped->commandPath << "\n" << std::flush;
    if (command != "I") {
        return kExitDone;
    }
    // steady_clock keeps the wait at the given seconds even if the wall clock is set while
    // waiting.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
    while (std::chrono::steady_clock::now() < deadline) {
        // Polls every 5 ms; the first successful read of the answer file is printed and then
        // removed, as the business program would remove it.
        if (const auto answer = readFileBytes(dropped->answerPath)) {
            std::cout << *answer << std::flush;
            std::remove(dropped->answerPath.c_str());
            // rfind with position 0 is a prefix test: "0\r\n..." (answer code 0, signed) exits 0,
            // while "12\r\n..." or "01\r\n..." exit 1.
            return answer->rfind("0\r\n", 0) == 0 ? kExitDone : kExitFailed;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::cerr << "sealdesk: no answer in " << timeout << " s (is the station running? sealdesk --headless)\n";
    return kExitFailed;
}

}  // namespace seal::station::cli
