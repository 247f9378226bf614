// gsissim: a simulated tax server for S-file uploads, for demos, training and tests.
//
//   gsissim --listen 127.0.0.1:0 --keys FILE --state FILE [fault switches]
//           [--tls-cert FILE --tls-key FILE]
//
// The first line on standard output is the bound address, "127.0.0.1:PORT";
// the program serves until SIGINT or SIGTERM. One line per upload goes to
// standard error unless --quiet.

#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "tools/cli/commandline.h"
#include "tools/gsissim/server.h"

namespace {

// Printed after every usage error and for --help.
constexpr const char* kUsage =
    "usage: gsissim --keys FILE [--state FILE] [--listen ADDRESS:PORT] [--quiet]\n"
    "               [--http-error STATUS] [--error-count N] [--drop N] [--delay MS]\n"
    "               [--reply TEXT] [--reply-count N] [--tls-cert FILE --tls-key FILE]\n"
    "  --keys         INI file with a section [Keys], one line SERIAL=64 hex digits per ESD\n"
    "  --state        INI file that keeps the last accepted Z per serial ([LastZ])\n"
    "  --listen       IPv4 address and port, port 0 = any free port (default 127.0.0.1:0)\n"
    "  --http-error   answer uploads with this HTTP status (for example 500)\n"
    "  --error-count  how many uploads get --http-error (default: every one)\n"
    "  --drop N       close the connection of the first N uploads unanswered (-1: every one)\n"
    "  --delay MS     hold every answer back MS milliseconds\n"
    "  --reply TEXT   answer uploads with this reply line (for example ERR;0) without\n"
    "                 judging them\n"
    "  --reply-count  how many uploads get --reply (default: every one)\n"
    "  --tls-cert     PEM certificate: the server speaks HTTPS only (needs --tls-key)\n"
    "  --tls-key      PEM private key of --tls-cert\n";

// Exit status 2 marks a bad command line; a server that does not start exits with 1.
int usageError(const std::string& message) {
    std::cerr << "gsissim: " << message << "\n" << kUsage;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using seal::gsissim::Server;

    seal::gsissim::Options options;
    std::string listen = "127.0.0.1:0";
    bool quiet = false;
    long httpError = 0;
    // By default every upload gets --http-error, as the usage text says.
    long errorCount = Server::kUntilCleared;
    // Zero: no upload is dropped unless --drop is given.
    long drop = 0;
    long delay = 0;
    std::string reply;
    long replyCount = Server::kUntilCleared;

    for (seal::cli::ArgumentReader args(argc, argv); args.next();) {
        const std::string_view arg = args.arg();
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (arg == "--keys") {
            const auto text = args.value();
            if (!text) return usageError("--keys needs a file");
            options.keyFile = *text;
        } else if (arg == "--state") {
            const auto text = args.value();
            if (!text) return usageError("--state needs a file");
            options.stateFile = *text;
        } else if (arg == "--listen") {
            const auto text = args.value();
            if (!text) return usageError("--listen needs a value");
            listen = *text;
        } else if (arg == "--tls-cert") {
            const auto text = args.value();
            if (!text) return usageError("--tls-cert needs a file");
            options.tlsCertificateFile = *text;
        } else if (arg == "--tls-key") {
            const auto text = args.value();
            if (!text) return usageError("--tls-key needs a file");
            options.tlsKeyFile = *text;
        } else if (arg == "--quiet") {
            quiet = true;
        } else if (arg == "--http-error") {
            // Only statuses from 100 to 599 are taken.
            if (!args.number(httpError) || httpError < 100 || httpError > 599) return usageError("--http-error needs a status");
        } else if (arg == "--error-count") {
            // -1 stands for every upload, any other negative count is refused.
            if (!args.number(errorCount) || errorCount < -1) return usageError("--error-count needs a count or -1");
        } else if (arg == "--drop") {
            if (!args.number(drop) || drop < -1) return usageError("--drop needs a count or -1");
        } else if (arg == "--reply") {
            const auto text = args.value();
            // An empty reply is refused because an empty text below means no reply switch.
            if (!text || text->empty()) return usageError("--reply needs a text");
            reply = *text;
        } else if (arg == "--reply-count") {
            if (!args.number(replyCount) || replyCount < -1) return usageError("--reply-count needs a count or -1");
        } else if (arg == "--delay") {
            if (!args.number(delay) || delay < 0) return usageError("--delay needs milliseconds");
        } else {
            return usageError("unknown argument " + std::string(arg));
        }
    }
    // Only the key file is required; the state file and the rest are optional.
    if (options.keyFile.empty()) return usageError("--keys is required");
    // TLS needs both files; giving just one of them is an error.
    if (options.tlsCertificateFile.empty() != options.tlsKeyFile.empty()) {
        return usageError("--tls-cert and --tls-key go together");
    }

    // The address and port are split here; port 0 lets the server pick a free one.
    const auto listenAt = seal::cli::ParseEndpoint(listen);
    if (!listenAt) return usageError("--listen needs ADDRESS:PORT");
    options.listenAddress = listenAt->address;
    options.port = listenAt->port;
    // Without a log function the server writes no per-upload lines.
    if (!quiet) {
        options.log = [](std::string_view line) { std::cerr << "gsissim: " << line << std::endl; };
    }

    // Made before the server starts, so SIGINT and SIGTERM are already caught while it starts and
    // serves.
    seal::cli::TerminationSignals termination;

    Server server(options);
    // A status of 0 means --http-error was not given, so no error switch is set.
    if (httpError != 0) server.setHttpStatus(static_cast<int>(httpError), static_cast<int>(errorCount));
    // Always set, so a drop count of 0 leaves every connection answered.
    server.setDrop(static_cast<int>(drop));
    if (!reply.empty()) server.setReply(reply, static_cast<int>(replyCount));
    // A delay of 0 holds nothing back.
    server.setDelay(std::chrono::milliseconds(delay));
    try {
        // A failing start, such as an address that cannot be bound, throws and ends the program
        // with status 1.
        server.start();
    } catch (const std::exception& error) {
        std::cerr << "gsissim: " << error.what() << "\n";
        return 1;
    }
    // The endpoint is the first line on standard output, and endl flushes it so a parent reading
    // the pipe learns the port at once.
    std::cout << server.endpoint() << std::endl;

    // Blocks until SIGINT or SIGTERM arrives and gives back its number for the closing line.
    const int received = termination.wait();
    // Stops serving before the program returns, so the server threads end first.
    server.stop();
    if (!quiet) std::cerr << "gsissim: stopped by signal " << received << "\n";
    return 0;
}
