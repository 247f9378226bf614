// The library's windows in a program that has its own Qt application: on the
// program's thread they run inside its application; from a worker thread they
// are carried to that thread while the worker waits.

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "sealapi/sealapi.h"

namespace {

int failures = 0;

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "CHECK failed: %s\n", what);
        ++failures;
    }
}

// Names the script of the next windows; gives the file its record goes to.
QString script(const QTemporaryDir& home, const char* name, const char* steps) {
    const QString file = home.filePath(QString::fromLatin1(name));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        std::exit(2);
    }
    out.write(steps);
    out.close();
    qputenv("SEALAPI_CONSOLE_SCRIPT", QFile::encodeName(file));
    return file + QStringLiteral(".out");
}

QByteArray recorded(const QString& file) {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QTemporaryDir home;
    qputenv("SEALAPI_HOME", QFile::encodeName(home.path()));
    check(SetCommParam("ER012345678", "127.0.0.1", 5001, "", 0) == 0, "registered");

    // On the program's own thread: inside its application.
    QString out = script(home, "main.txt", "items DllCmdPop/cmbEsd\nclick DllCmdPop/btnClose\n");
    check(GetPopupControl("ER012345678", "") == 0, "console on the program's thread");
    check(recorded(out).contains("items cmbEsd: ER012345678 (selected ER012345678)"), "console shown");

    // From a worker: carried to the program's thread, the worker waiting.
    out = script(home, "worker.txt", "title DllEReport\nclick DllEReport/btnCancel\n");
    std::atomic<bool> done{false};
    int result = -1;
    std::thread worker([&] {
        result = PrintEReport();
        done = true;
    });
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done) {
            loop.quit();
        }
    });
    poll.start(20);
    loop.exec();
    worker.join();
    check(result == 0, "e-report from a worker");
    check(recorded(out).contains("title DllEReport: E Report"), "e-report shown on the program's thread");
    std::printf("%d failures\n", failures);
    return failures == 0 ? 0 : 1;
}
