// The shipped libraries as a hostile caller meets them: every export of the
// device library, the crypto library and the code-page converter, called in a
// process of its own with NULL, empty, mebibyte-long, climbing and
// special-file arguments, against a simulated ESD. A call may fail as it
// likes; it must end by itself, without a signal and within its buffer, and
// leave alone what the caller owns: the special files it was named (run as
// root, a device node among them), the files beside the caller's document,
// the working folder, and every record folder but the registered ESD's.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "codepager/codepager.h"
#include "cryptbridge/cryptbridge.h"
#include "sealapi/sealapi.h"
#include "tests/sealapi/exportcalls.h"
#include "tests/support/childprogram.h"
#include "tests/support/specialfiles.h"
#include "tests/support/tempdir.h"

namespace seal::test {
namespace {

namespace fs = std::filesystem;

// Far above any documented wait of a call that reaches the simulator
// (registration pauses one second, a busy ESD is waited for up to ten).
constexpr auto kCallLimit = std::chrono::seconds(30);
constexpr std::size_t kGuard = 256;
constexpr const char* kKey = "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F";

// The raw-byte exports read as many bytes as they are told: a caller's text
// could be shorter, so they get NULL or 32 bytes of their own.
const unsigned char* RawBytes(const char* text) {
    static const unsigned char bytes[32] = {};
    return text == nullptr ? nullptr : bytes;
}

// The exports of the two leaf libraries in the same shape: their file
// arguments (key, certificate and peer files, the converter's input and
// output) are where a special file would do harm.
const std::vector<ExportCall>& LeafLibraryExports() {
    static const std::vector<ExportCall> calls = {
        {"RSASign (key file)",
         [](auto, auto t, auto) {
             const char* signature = nullptr;
             return RSASign(t, 0, 0, t, 0, &signature);
         },
         0},
        {"RSANohashSign (key file)",
         [](auto, auto t, auto) {
             const char* signature = nullptr;
             return RSANohashSign(t, 0, 0, t, 0, &signature);
         },
         0},
        {"RSADecrypt", [](auto, auto t, auto) {
             const char* plain = nullptr;
             return RSADecrypt(0, 0, t, 0, &plain);
         },
         0},
        {"SignVerify (key file)", [](auto, auto t, auto) { return SignVerify(0, t, t, t); }, 0},
        {"ValueVerify", [](auto, auto t, auto) { return ValueVerify(t, t, t, t, 16); }, 0},
        {"SslVerifyPeer (PEM files)",
         [](auto, auto t, auto) {
             const char* error = nullptr;
             return SslVerifyPeer(1, t, t, t, &error);
         },
         0},
        {"SslVerifyPeer (DER files)",
         [](auto, auto t, auto) {
             const char* error = nullptr;
             return SslVerifyPeer(0, t, t, t, &error);
         },
         0},
        {"AESDecrypt",
         [](auto, auto t, auto) {
             const unsigned char* plain = nullptr;
             int32_t length = 0;
             return AESDecrypt(t, t, t, &plain, &length);
         },
         0},
        {"AES256CBCNoPaddingEncrypt",
         [](auto, auto t, auto o) {
             const auto* bytes = RawBytes(t);
             return AES256CBCNoPaddingEncrypt(bytes, bytes, reinterpret_cast<unsigned char*>(o), bytes, 32);
         },
         32},
        {"AES256CBCNoPaddingDecrypt",
         [](auto, auto t, auto o) {
             const auto* bytes = RawBytes(t);
             return AES256CBCNoPaddingDecrypt(bytes, bytes, reinterpret_cast<unsigned char*>(o), bytes, 32);
         },
         32},
        {"GerRandomBytes", [](auto, auto, auto o) { return GerRandomBytes(reinterpret_cast<unsigned char*>(o), 64), 0; },
         64},
        {"CPConvertFile", [](auto, auto t, auto) { return CPConvertFile("CP1253", "UTF-8", t, t); }, 0},
        {"CPConvertFile (names)", [](auto, auto t, auto) { return CPConvertFile(t, t, t, t); }, 0},
        // It writes n + 1 bytes back.
        {"CPConvertBuf", [](auto, auto t, auto o) { return CPConvertBuf(t, t, o, 63); }, 64},
    };
    return calls;
}

// What one argument holds.
struct Argument {
    std::string kind;
    bool null = false;
    std::string text;
};

class HostileExportsTest : public ::testing::Test {
protected:
    HostileExportsTest() {
        // The console would open windows; hostile arguments are this test's subject.
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("SEALAPI_HOME", home.folder().c_str(), 1);
        fs::create_directories(cwd);
        fs::create_directories(caller);
        fs::create_directories(specialFolder);
        special = MakeSpecialFiles(specialFolder);
    }

    // The simulated ESD and the library set up once, in this process: every
    // call below runs in a copy of it.
    void registerEsd() {
        esd = std::make_unique<ChildProgram>(
            ESDSIM_PROGRAM, std::vector<std::string>{"--serial", serial, "--listen", "127.0.0.1:0", "--state",
                                                     (home.path() / "esd.state").string(), "--quiet"});
        const int port = PortOf(esd->nextLine());
        ASSERT_GT(port, 0);
        ASSERT_EQ(SetSignParamEx((home.folder() + "abc/").c_str(), (home.folder() + "abcbackup/").c_str(),
                                 "http://127.0.0.1:9/", "PROBLEM"),
                  0);
        ASSERT_EQ(SetCommParam(serial.c_str(), "127.0.0.1", port, kKey, 0), 0);
        // A copy made by fork carries only the thread that forks.
        ASSERT_EQ(std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator{}), 1)
            << "the library runs threads of its own; a forked call could inherit a held lock";
    }

    std::vector<Argument> arguments() const {
        std::vector<Argument> list = {
            {"NULL", true, {}},
            {"empty", false, ""},
            {"a mebibyte", false, std::string(1u << 20, 'A')},
            // Above the working folder as a path, beside the record folder as a serial.
            {"climbing", false, "../climbed"},
            {"caller's document", false, document.string()},
        };
        for (const auto& file : special) {
            list.push_back({file.kind, false, file.path.string()});
        }
        return list;
    }

    // The caller's document with a file of its own beside it under each name
    // the library once used for its working copies.
    void writeCallerFiles() const {
        home.write("caller/doc.txt", "BODY\x1D" "123456789;AB-12345;;173;A;15;10.00;0.00;0.00;0.00;0.00;2.40;0.00;"
                                     "0.00;0.00;12.40;EUR");
        for (const char* suffix : {"_a.txt", "_e.txt"}) {
            home.write(std::string("caller/doc.txt") + suffix, std::string("the caller's own") + suffix);
        }
    }

    // Runs the call in a child process in the working folder; what went wrong, or empty.
    std::string runInChild(const ExportCall& call, const char* serialArgument, const Argument& argument) const {
        const pid_t child = ::fork();
        if (child == 0) {
            if (::chdir(cwd.c_str()) != 0) {
                ::_exit(4);
            }
            std::string buffer(call.outputSize, '\0');
            buffer += std::string(kGuard, '#');
            const char* text = argument.null ? nullptr : argument.text.c_str();
            call.call(serialArgument, text, argument.null ? nullptr : buffer.data());
            ::_exit(buffer.compare(call.outputSize, kGuard, std::string(kGuard, '#')) == 0 ? 0 : 3);
        }
        if (child < 0) {
            return "cannot fork";
        }
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + kCallLimit;
        while (::waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                return "did not end within " + std::to_string(kCallLimit.count()) + " s";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (WIFSIGNALED(status)) {
            return std::string("ended by signal ") + ::strsignal(WTERMSIG(status));
        }
        if (WEXITSTATUS(status) == 3) {
            return "wrote past its output buffer";
        }
        return WEXITSTATUS(status) == 0 ? "" : "could not start (" + std::to_string(WEXITSTATUS(status)) + ")";
    }

    // What the call changed that was not its to change.
    std::vector<std::string> harmDone() const {
        std::vector<std::string> harm;
        for (const auto& file : special) {
            if (!file.untouched()) {
                harm.push_back(file.kind + " replaced");
            }
        }
        for (const char* suffix : {"_a.txt", "_e.txt"}) {
            if (TempDir::read(caller / (std::string("doc.txt") + suffix)) != std::string("the caller's own") + suffix) {
                harm.push_back(std::string("doc.txt") + suffix + " beside the document changed");
            }
        }
        for (const auto& entry : fs::directory_iterator(cwd)) {
            harm.push_back("left " + entry.path().filename().string() + " in the working folder");
        }
        const fs::path abc = home.path() / "abc";
        if (fs::exists(abc)) {
            for (const auto& entry : fs::directory_iterator(abc)) {
                if (entry.path().filename() != serial) {
                    harm.push_back("made " + entry.path().string() + " in the record folder");
                }
            }
        }
        if (fs::exists(home.path() / "climbed")) {
            harm.push_back("a serial led a record folder out of the record tree");
        }
        return harm;
    }

    // Puts back what a call may rightly change (an output it was named), so
    // that the next call meets the same world.
    void tidy() {
        for (const auto& file : special) {
            if (!file.untouched()) {
                fs::remove_all(specialFolder);
                fs::create_directories(specialFolder);
                special = MakeSpecialFiles(specialFolder);
                break;
            }
        }
        for (const auto& entry : fs::directory_iterator(cwd.parent_path())) {
            if (entry.path() != cwd) {
                fs::remove_all(entry.path());
            }
        }
        for (const auto& entry : fs::directory_iterator(cwd)) {
            fs::remove_all(entry.path());
        }
        const fs::path abc = home.path() / "abc";
        if (fs::exists(abc)) {
            for (const auto& entry : fs::directory_iterator(abc)) {
                if (entry.path().filename() != serial) {
                    fs::remove_all(entry.path());
                }
            }
        }
        writeCallerFiles();
    }

    TempDir home;
    const fs::path cwd = home.path() / "run" / "cwd";
    const fs::path caller = home.path() / "caller";
    const fs::path document = caller / "doc.txt";
    const fs::path specialFolder = home.path() / "special";
    std::vector<SpecialFile> special;
    std::string serial = "ER000000047";
    std::unique_ptr<ChildProgram> esd;
};

TEST_F(HostileExportsTest, EveryExportInAProcessOfItsOwnEndsAndHarmsNothingOfTheCallers) {
    registerEsd();
    if (::geteuid() != 0) {
        std::cout << "not run as root: no device node among the arguments\n";
    }
    std::vector<const ExportCall*> calls;
    for (const auto& call : EveryExport()) {
        calls.push_back(&call);
    }
    for (const auto& call : LeafLibraryExports()) {
        calls.push_back(&call);
    }
    int made = 0;
    for (const auto& argument : arguments()) {
        for (const bool registered : {true, false}) {
            for (const auto* call : calls) {
                SCOPED_TRACE(std::string(call->name) + ", " + (registered ? "the registered serial" : "as serial") +
                             ", every other argument " + argument.kind);
                tidy();
                const char* serialArgument = registered ? serial.c_str() : argument.null ? nullptr
                                                                                            : argument.text.c_str();
                EXPECT_EQ(runInChild(*call, serialArgument, argument), "");
                EXPECT_EQ(harmDone(), std::vector<std::string>{});
                ++made;
            }
        }
    }
    std::cout << made << " calls, each in a process of its own\n";
}

}  // namespace
}  // namespace seal::test
