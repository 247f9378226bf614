// esdsim: a simulated ESD on TCP (and on the link) for demos, training and tests.
//
//   esdsim --serial ER012345678 --listen 127.0.0.1:0 --state FILE [--link-udp 127.0.0.1:0] [--link-pty]
//          [--clock yymmddhhmmss] [fault switches]
//   esdsim --state FILE --list-signed
//
// The first line on standard output is the bound address, "127.0.0.1:PORT";
// then "link-udp 127.0.0.1:PORT" and "link-pty /dev/pts/N" for the link
// listeners asked for. The program serves until SIGINT or SIGTERM. Exchanges
// and printouts are logged on standard error unless --quiet. With
// --list-signed it prints the documents the state file's device has signed,
// one line each, and exits.

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "tools/cli/commandline.h"
#include "tools/esdsim/fiscalstate.h"
#include "tools/esdsim/simulator.h"
#include "tools/esdsim/startedclock.h"

namespace {

// Printed to standard output for --help and to standard error after every usage error.
constexpr const char* kUsage =
    "usage: esdsim [--serial SERIAL] [--listen ADDRESS:PORT] [--state FILE] [--quiet]\n"
    "              [--link-udp ADDRESS:PORT] [--link-pty] [--clock yymmddhhmmss]\n"
    "              [--busy N] [--refuse TEXT] [--drop N] [--silent] [--latency MS]\n"
    "              [--paper-out] [--expired-24h] [--fatal] [--warning-48h] [--previous-z]\n"
    "  --serial       serial number of a new device (default ER012345678; an existing\n"
    "                 state file must belong to it)\n"
    "  --listen       IPv4 address and port, port 0 = any free port (default 127.0.0.1:0)\n"
    "  --state        file that keeps the fiscal memory across restarts\n"
    "  --list-signed  print every document the --state file's device signed, one line\n"
    "                 each, \"ZZZZ DDDD TTTTTTTTT E-LINE\" (Z, daily and total number),\n"
    "                 closed days first in signing order, and exit\n"
    "  --clock        start the host clock the device runs on at this local date and\n"
    "                 time, yymmddhhmmss (for example 240309101500); it runs on at the\n"
    "                 real pace. Default: the machine's clock\n"
    "  --link-udp     also answer link frames on this UDP address and port (0 = any free\n"
    "                 port); prints \"link-udp ADDRESS:PORT\"\n"
    "  --link-pty     also answer link frames on a pseudo-terminal; prints \"link-pty PATH\"\n"
    "  --busy N       answer the first N commands busy\n"
    "  --refuse TEXT  refuse every command with TEXT\n"
    "  --drop N       close the connection on each of the first N commands (-1: always)\n"
    "  --silent       read every command, answer none\n"
    "  --latency MS   hold every reply back MS milliseconds\n"
    "  --paper-out, --expired-24h, --fatal, --warning-48h, --previous-z\n"
    "                 start with that device condition\n";

// Exit status 2 marks a bad command line, apart from status 1 for a state file or start-up
// failure.
int usageError(const std::string& message) {
    std::cerr << "esdsim: " << message << "\n" << kUsage;
    return 2;
}

// Prints nothing when the file cannot be read. A parse error, or any other exception while
// listing, is reported on standard error with status 1, though lines already printed stay on
// standard output.
int listSigned(const std::filesystem::path& stateFile) {
    const auto text = seal::readFileBytes(stateFile);
    if (!text) {
        std::cerr << "esdsim: cannot read state file " << stateFile.string() << "\n";
        return 1;
    }
    try {
        for (const auto& entry : seal::esdsim::signedDocuments(seal::esdsim::parseState(*text))) {
            std::cout << seal::esdsim::formatSignedEntry(entry) << "\n";
        }
    } catch (const std::exception& error) {
        std::cerr << "esdsim: " << error.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

// Every argument is read before anything is done, so the switches may come in any order and a
// repeated one keeps its last value. --help exits at once, even when later arguments are wrong.
int main(int argc, char** argv) {
    using seal::esdsim::Simulator;

    seal::esdsim::Options options;
    std::string listen = "127.0.0.1:0";
    bool quiet = false;
    int busy = 0;
    int drop = 0;
    std::string refusal;
    bool silent = false;
    long latency = 0;
    bool paperOut = false, expired = false, fatal = false, warning = false, previousZ = false;
    bool listOnly = false;
    // Owns the clock that options.clock points at. It is declared before the simulator, so it is
    // destroyed after it and outlives every use by the device.
    std::unique_ptr<seal::esdsim::StartedClock> startedClock;

    for (seal::cli::ArgumentReader args(argc, argv); args.next();) {
        const std::string_view arg = args.arg();
        // Scratch for the numeric switches; --latency reads straight into its own variable
        // instead.
        long n = 0;
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (arg == "--serial") {
            const auto text = args.value();
            if (!text) return usageError("--serial needs a value");
            options.serial = *text;
        } else if (arg == "--listen") {
            const auto text = args.value();
            if (!text) return usageError("--listen needs a value");
            listen = *text;
        } else if (arg == "--state") {
            const auto text = args.value();
            if (!text) return usageError("--state needs a value");
            options.stateFile = *text;
        } else if (arg == "--link-udp") {
            const auto text = args.value();
            // A missing value and an unparsable endpoint both end in the same usage error.
            const auto parsed = text ? seal::cli::ParseEndpoint(*text) : std::nullopt;
            if (!parsed) return usageError("--link-udp needs ADDRESS:PORT");
            options.linkUdpAddress = parsed->address;
            options.linkUdpPort = parsed->port;
        } else if (arg == "--list-signed") {
            listOnly = true;
        } else if (arg == "--clock") {
            const auto text = args.value();
            const auto start = text ? seal::esdsim::ParseClockStart(*text) : std::nullopt;
            if (!start) return usageError("--clock needs a local date and time yymmddhhmmss");
            // A repeated --clock makes a new clock and frees the old one, and options.clock is
            // moved to the new one in the same step.
            startedClock = std::make_unique<seal::esdsim::StartedClock>(*start);
            options.clock = startedClock.get();
        } else if (arg == "--link-pty") {
            options.linkPty = true;
        } else if (arg == "--quiet") {
            quiet = true;
        } else if (arg == "--busy") {
            if (!args.number(n) || n < 0) return usageError("--busy needs a count");
            busy = static_cast<int>(n);
        } else if (arg == "--drop") {
            // -1 is let through as "always": a negative count is never counted down by the rule,
            // so it keeps matching.
            if (!args.number(n) || n < -1) return usageError("--drop needs a count or -1");
            drop = static_cast<int>(n);
        } else if (arg == "--refuse") {
            const auto text = args.value();
            // An empty text is refused here because the simulator takes an empty refusal text as
            // the switch being off.
            if (!text || text->empty()) return usageError("--refuse needs a text");
            refusal = *text;
        } else if (arg == "--silent") {
            silent = true;
        } else if (arg == "--latency") {
            if (!args.number(latency) || latency < 0) return usageError("--latency needs milliseconds");
        } else if (arg == "--paper-out") {
            paperOut = true;
        } else if (arg == "--expired-24h") {
            expired = true;
        } else if (arg == "--fatal") {
            fatal = true;
        } else if (arg == "--warning-48h") {
            warning = true;
        } else if (arg == "--previous-z") {
            previousZ = true;
        } else {
            return usageError("unknown argument " + std::string(arg));
        }
    }

    // Checked after the loop, so --list-signed may come before --state. No simulator is built on
    // this path.
    if (listOnly) {
        if (options.stateFile.empty()) return usageError("--list-signed needs --state");
        return listSigned(options.stateFile);
    }
    const auto listenAt = seal::cli::ParseEndpoint(listen);
    if (!listenAt) return usageError("--listen needs ADDRESS:PORT");
    options.listenAddress = listenAt->address;
    options.port = listenAt->port;
    // An empty serial skips the check. Any other serial must be exactly 11 characters, like the
    // default ER012345678.
    if (!options.serial.empty() && options.serial.size() != 11) return usageError("a serial number has 11 characters");
    if (!quiet) {
        // std::endl flushes each log line, so a reader of standard error sees exchanges as they
        // happen.
        options.log = [](std::string_view line) { std::cerr << "esdsim: " << line << std::endl; };
    }

    // Set up before the simulator starts its threads, and waited on only after the addresses are
    // printed.
    seal::cli::TerminationSignals termination;

    Simulator simulator(options);
    // A count of 0 leaves the busy and drop rules off. Refusal is set only for a given text, and
    // the 48-hour warning only when asked for.
    simulator.setBusy(busy);
    if (!refusal.empty()) simulator.setRefusal(refusal);
    simulator.setDrop(drop);
    simulator.setSilent(silent);
    simulator.setLatency(std::chrono::milliseconds(latency));
    simulator.setPaperOut(paperOut);
    simulator.setExpired24h(expired);
    simulator.setFatalError(fatal);
    simulator.setPreviousZ(previousZ);
    if (warning) simulator.setWarning48h(true);
    // Fails on a bad address, a port that cannot be bound, or a link port that cannot be opened.
    // Nothing is printed on standard output then, and the status is 1.
    try {
        simulator.start();
    } catch (const std::exception& error) {
        std::cerr << "esdsim: " << error.what() << "\n";
        return 1;
    }
    // The port shown is the one actually bound, so a requested port 0 appears here as the real
    // number. The flush lets a parent process read it from a pipe at once.
    std::cout << simulator.endpoint() << std::endl;
    if (options.linkUdpAddress) {
        std::cout << "link-udp " << *options.linkUdpAddress << ":" << simulator.linkUdpPort() << std::endl;
    }
    if (options.linkPty) {
        std::cout << "link-pty " << simulator.linkPtyPath() << std::endl;
    }

    // Blocks until SIGINT or SIGTERM and returns the signal's number for the log line below.
    const int received = termination.wait();
    // Joins every thread and closes every descriptor before the program exits.
    simulator.stop();
    if (!quiet) std::cerr << "esdsim: stopped by signal " << received << "\n";
    return 0;
}
