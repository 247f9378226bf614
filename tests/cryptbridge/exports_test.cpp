// The library's dynamic symbol table holds the ten C functions and nothing
// else: no C++ names a caller could come to depend on.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace {

TEST(CryptbridgeExports, OnlyTheTenFunctionsAreExported) {
    if (std::system("nm --version >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "the nm command is not installed";
    }
    const std::string command = std::string("nm -D --defined-only --format=posix '") + CRYPTBRIDGE_LIBRARY_FILE + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> exported;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        const std::string entry = line;
        exported.insert(entry.substr(0, entry.find(' ')));
    }
    ASSERT_EQ(pclose(pipe), 0);
    const std::set<std::string> expected = {
        "GerRandomBytes",
        "AES256CBCNoPaddingEncrypt",
        "AES256CBCNoPaddingDecrypt",
        "AESDecrypt",
        "RSASign",
        "RSANohashSign",
        "RSADecrypt",
        "SignVerify",
        "ValueVerify",
        "SslVerifyPeer",
    };
    EXPECT_EQ(exported, expected);
}

}  // namespace
