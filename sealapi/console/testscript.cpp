/*
 * Drives the library's Qt windows from a step file for tests and appends what they show to an
 * output file. A QTimer calls tick every 50 ms. tick skips blank lines and tries the front step
 * through runStep, popping it on success or counting a wait otherwise. runStep splits a step into
 * verb, target and argument and finds widgets by object name under the matching window. record
 * appends one line per result. StartTestScriptIfAsked builds the runner from an environment
 * variable, and gRunning stops a second runner from starting while one lives.
 */
#include "sealapi/console/testscript.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabWidget>
#include <QTableWidget>

#include <cstdlib>

namespace seal::console {
namespace {

// With 50 ms ticks, kGiveUpTicks is 20000 / 50 = 400 ticks, about 20 s of retries for one step.
constexpr int kTickMs = 50;
// True from a runner's construction until its destruction; StartTestScriptIfAsked checks it so
// that windows opened from windows keep the first runner.
bool gRunning = false;
constexpr int kGiveUpTicks = 20000 / kTickMs;

// The modal window when it has this name (any modal window for an empty name).
QWidget* modalNamed(const QString& window) {
    QWidget* modal = QApplication::activeModalWidget();
    // Null while no modal window is up or a differently named one is; the step then fails and is
    // retried on the next tick.
    return modal != nullptr && (window.isEmpty() || modal->objectName() == window) ? modal : nullptr;
}

// A shown window of this name, modal or not (one that opened a message box stays readable).
QWidget* shownNamed(const QString& window) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->objectName() == window) {
            return top;
        }
    }
    return nullptr;
}

template <typename Part>
Part* partOf(const QString& path) {
    // For "Main/btnOk" the window is "Main" and the name is "btnOk"; section 1 onward keeps any
    // further slashes in the name.
    const QString window = path.section(QLatin1Char('/'), 0, 0);
    const QString name = path.section(QLatin1Char('/'), 1);
    QWidget* modal = modalNamed(window);
    return modal != nullptr ? modal->findChild<Part*>(name) : nullptr;
}

// The text of the box shown: a message box's, or the ESD message box's label.
QString boxText(QWidget* box) {
    if (auto* message = qobject_cast<QMessageBox*>(box)) {
        return message->text();
    }
    // The ESD message box is not a QMessageBox, so its text comes from the child label lblText, or
    // is empty without one.
    auto* label = box->findChild<QLabel*>(QStringLiteral("lblText"));
    return label != nullptr ? label->text() : QString();
}

}  // namespace

TestScript::TestScript(QStringList steps, QString outFile) : steps_(std::move(steps)), outFile_(std::move(outFile)) {
    gRunning = true;
    connect(&timer_, &QTimer::timeout, this, &TestScript::tick);
    // The first step is tried one tick after construction, not at once.
    timer_.start(kTickMs);
}

// Each leading "closed" step is tried once, without retries; the first that fails ends the loop,
// and gRunning is cleared either way.
TestScript::~TestScript() {
    // The call ends when its window closed: a "closed" step still due holds now.
    while (!steps_.isEmpty() && steps_.front().trimmed().startsWith(QLatin1String("closed ")) &&
           runStep(steps_.front().trimmed())) {
        steps_.pop_front();
    }
    gRunning = false;
}

void TestScript::record(const QString& line) {
    // The file is reopened in append mode for every line; when opening fails, the line is dropped
    // without notice.
    QFile out(outFile_);
    if (out.open(QIODevice::Append | QIODevice::Text)) {
        out.write(line.toUtf8() + '\n');
    }
}

void TestScript::tick() {
    if (aborted_) {
        // After a timeout, each tick rejects the active modal dialog through the event loop, so
        // stacked windows close one per tick.
        if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            QMetaObject::invokeMethod(modal, &QDialog::reject, Qt::QueuedConnection);
        }
        return;
    }
    // Steps are trimmed, so lines of only whitespace are skipped here too.
    while (!steps_.isEmpty() && steps_.front().trimmed().isEmpty()) {
        steps_.pop_front();
    }
    if (steps_.isEmpty()) {
        timer_.stop();
        return;
    }
    if (runStep(steps_.front().trimmed())) {
        steps_.pop_front();
        waited_ = 0;
    } else if (++waited_ > kGiveUpTicks) {
        record(QStringLiteral("timeout: ") + steps_.front());
        aborted_ = true;
    }
}

bool TestScript::runStep(const QString& step) {
    // "type Main/edName New name" gives verb "type", target "Main/edName" and argument "New name",
    // since section 2 onward keeps the spaces.
    const QString verb = step.section(QLatin1Char(' '), 0, 0);
    const QString target = step.section(QLatin1Char(' '), 1, 1);
    const QString argument = step.section(QLatin1Char(' '), 2);
    const QString name = target.section(QLatin1Char('/'), 1);
    if (verb == QLatin1String("click")) {
        auto* button = partOf<QAbstractButton>(target);
        // A missing or disabled button means not ready yet; returning false retries the step.
        if (button == nullptr || !button->isEnabled()) {
            return false;
        }
        // Queued: a button that opens a modal window must not block this step.
        QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
        return true;
    }
    if (verb == QLatin1String("trigger")) {
        QWidget* window = modalNamed(target.section(QLatin1Char('/'), 0, 0));
        const QList<QAction*> actions = window != nullptr ? window->findChildren<QAction*>() : QList<QAction*>();
        for (QAction* action : actions) {
            // Mnemonic ampersands are removed before comparing, so "&Save" matches a step naming
            // "Save".
            if (action->isEnabled() && action->text().remove(QLatin1Char('&')) == name) {
                QMetaObject::invokeMethod(action, &QAction::trigger, Qt::QueuedConnection);
                return true;
            }
        }
        return false;
    }
    if (verb == QLatin1String("type")) {
        if (auto* edit = partOf<QLineEdit>(target)) {
            edit->setText(argument);
            return true;
        }
        if (auto* combo = partOf<QComboBox>(target)) {
            // When the text is not listed, findText gives -1, which clears the selection; the step
            // still counts as done.
            combo->setCurrentIndex(combo->findText(argument));
            return true;
        }
        // Tabs match their exact text; when none matches, the step is retried until the timeout.
        if (auto* pages = partOf<QTabWidget>(target)) {
            for (int i = 0; i < pages->count(); ++i) {
                if (pages->tabText(i) == argument) {
                    pages->setCurrentIndex(i);
                    return true;
                }
            }
        }
        return false;
    }
    if (verb == QLatin1String("check")) {
        auto* box = partOf<QAbstractButton>(target);
        if (box != nullptr) {
            // Any argument other than "1" unchecks.
            box->setChecked(argument == QLatin1String("1"));
        }
        return box != nullptr;
    }
    if (verb == QLatin1String("value")) {
        // Unlike the other steps, this one reads a window that is shown but not modal, such as one
        // behind a message box.
        QWidget* window = shownNamed(target.section(QLatin1Char('/'), 0, 0));
        auto* edit = window != nullptr ? window->findChild<QLineEdit*>(name) : nullptr;
        if (edit != nullptr) {
            record(QStringLiteral("value ") + name + QStringLiteral(": ") + edit->text());
        }
        return edit != nullptr;
    }
    if (verb == QLatin1String("items")) {
        auto* combo = partOf<QComboBox>(target);
        if (combo == nullptr) {
            return false;
        }
        QStringList items;
        for (int i = 0; i < combo->count(); ++i) {
            items << combo->itemText(i);
        }
        record(QStringLiteral("items ") + name + QStringLiteral(": ") + items.join(QLatin1Char(',')) +
               QStringLiteral(" (selected ") + combo->currentText() + QStringLiteral(")"));
        return true;
    }
    if (verb == QLatin1String("shot")) {
        QWidget* window = modalNamed(target);
        // Without the window, or when saving fails, the step is retried.
        return window != nullptr && window->grab().save(argument);
    }
    if (verb == QLatin1String("title")) {
        QWidget* window = modalNamed(target);
        if (window != nullptr) {
            record(QStringLiteral("title ") + target + QStringLiteral(": ") + window->windowTitle());
        }
        return window != nullptr;
    }
    if (verb == QLatin1String("rows")) {
        auto* grid = partOf<QTableWidget>(target);
        if (grid == nullptr) {
            return false;
        }
        for (int r = 0; r < grid->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < grid->columnCount(); ++c) {
                cells << (grid->item(r, c) != nullptr ? grid->item(r, c)->text() : QString());
            }
            record(QStringLiteral("row ") + name + QStringLiteral(": ") + cells.join(QLatin1Char('|')));
        }
        return true;
    }
    if (verb == QLatin1String("timer")) {
        auto* timer = modalNamed(target.section(QLatin1Char('/'), 0, 0)) != nullptr
                          ? modalNamed(target.section(QLatin1Char('/'), 0, 0))->findChild<QTimer*>(name)
                          : nullptr;
        if (timer != nullptr) {
            record(QStringLiteral("timer ") + name + QStringLiteral(": ") + QString::number(timer->interval()));
        }
        return timer != nullptr;
    }
    // For "answer", the target field holds "yes" or "no", not a window.
    if (verb == QLatin1String("message") || verb == QLatin1String("answer")) {
        QWidget* modal = QApplication::activeModalWidget();
        auto* box = qobject_cast<QMessageBox*>(modal);
        // Either a QMessageBox or the library's own box named DllShowMsg qualifies.
        if (box == nullptr && (modal == nullptr || modal->objectName() != QLatin1String("DllShowMsg"))) {
            return false;
        }
        if (verb == QLatin1String("message")) {
            record(QStringLiteral("message: ") + boxText(modal));
            QMetaObject::invokeMethod(qobject_cast<QDialog*>(modal), &QDialog::accept, Qt::QueuedConnection);
            return true;
        }
        record(QStringLiteral("question: ") + boxText(modal));
        if (box != nullptr) {
            // Any target other than "yes" presses No; a box without that button is only recorded.
            QAbstractButton* answer = box->button(target == QLatin1String("yes") ? QMessageBox::Yes : QMessageBox::No);
            if (answer != nullptr) {
                QMetaObject::invokeMethod(answer, &QAbstractButton::click, Qt::QueuedConnection);
            }
        }
        return true;
    }
    if (verb == QLatin1String("accept")) {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog != nullptr) {
            QMetaObject::invokeMethod(dialog, &QDialog::accept, Qt::QueuedConnection);
        }
        return dialog != nullptr;
    }
    if (verb == QLatin1String("closed")) {
        QWidget* modal = QApplication::activeModalWidget();
        // Holds when no modal window is up or a different one is; the step does not check that the
        // window was ever shown.
        if (modal != nullptr && modal->objectName() == target) {
            return false;
        }
        record(QStringLiteral("closed ") + target);
        return true;
    }
    // An unknown step is recorded and counted as done, so the script goes on.
    record(QStringLiteral("unknown step: ") + step);
    return true;
}

std::unique_ptr<TestScript> StartTestScriptIfAsked() {
    const char* path = std::getenv("SEALAPI_CONSOLE_SCRIPT");
    // No runner for an unset or empty variable, or while another runner exists.
    if (path == nullptr || *path == '\0' || gRunning) {
        return nullptr;
    }
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return nullptr;
    }
    // Splitting keeps empty lines; tick skips them.
    const QStringList steps = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // Results go to the script's path with ".out" appended, for example steps.txt.out.
    return std::make_unique<TestScript>(steps, QString::fromLocal8Bit(path) + QStringLiteral(".out"));
}

}  // namespace seal::console
