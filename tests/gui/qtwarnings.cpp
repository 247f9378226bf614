#include "tests/gui/qtwarnings.h"

#include <QtGlobal>

#include <cstdio>
#include <mutex>

namespace seal::test {
namespace {

std::mutex warningsMutex;
QStringList warnings;

void record(QtMsgType type, const QMessageLogContext& /*context*/, const QString& message) {
    // The offscreen platform says what it cannot do (raise a window, pass
    // size hints to a window manager it does not have): its limits, not ours.
    if (type == QtDebugMsg || type == QtInfoMsg || message.startsWith("This plugin does not support")) {
        return;
    }
    std::fprintf(stderr, "Qt: %s\n", qPrintable(message));
    std::lock_guard lock(warningsMutex);
    warnings << message;
}

}  // namespace

void RecordQtWarnings() { qInstallMessageHandler(record); }

QStringList QtWarnings() {
    std::lock_guard lock(warningsMutex);
    return warnings;
}

void ForgetQtWarnings() {
    std::lock_guard lock(warningsMutex);
    warnings.clear();
}

}  // namespace seal::test
