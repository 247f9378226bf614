// The GUI tests' main: a real Qt application on the offscreen platform (no
// display is ever needed), with every Qt warning recorded so that a test can
// fail on it.

#include <QApplication>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>

#include "tests/gui/qtwarnings.h"

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // A desktop session has its runtime folder; a test run may not.
    char runtime[] = "/tmp/sealgui-runtime-XXXXXX";
    const bool ownRuntime = std::getenv("XDG_RUNTIME_DIR") == nullptr && ::mkdtemp(runtime) != nullptr;
    if (ownRuntime) {
        ::setenv("XDG_RUNTIME_DIR", runtime, 1);
    }
    seal::test::RecordQtWarnings();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (ownRuntime) {
        std::error_code ignored;
        std::filesystem::remove_all(runtime, ignored);
    }
    return result;
}
