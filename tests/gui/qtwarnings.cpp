#include "tests/gui/qtwarnings.h"

#include <QtGlobal>

#include <cstdio>
#include <mutex>

namespace seal::test {
namespace {

std::mutex warningsMutex;
QStringList warnings;

void record(QtMsgType type, const QMessageLogContext& /*context*/, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg) {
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
