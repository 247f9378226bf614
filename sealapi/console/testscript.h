#pragma once

// A hook for tests, not for business programs: when SEALAPI_CONSOLE_SCRIPT
// names a file, the library's windows are driven by its steps, one a line,
// and what they show is appended to that file's name + ".out". Each step acts
// on the window that is modal at the time and waits until that window (and
// the named part) is there:
//   click WINDOW/NAME        press a button
//   trigger WINDOW/TEXT      trigger the window's action of that text (a tool bar's, a menu's)
//   type WINDOW/NAME TEXT    set an edit's text (a drop-down list's choice, a tab widget's page)
//   check WINDOW/NAME 0|1    set a check box or a radio button
//   value WINDOW/NAME        record "value NAME: TEXT"
//   items WINDOW/NAME        record "items NAME: A,B,..." of a drop-down list
//   title WINDOW             record "title WINDOW: CAPTION" of the modal window
//   shot WINDOW FILE         save a picture of the modal window as FILE (PNG)
//   rows WINDOW/NAME         record "row NAME: A|B|..." for each row of a grid
//   timer WINDOW/NAME        record "timer NAME: INTERVAL" of a timer
//   message                  record "message: TEXT" of the box shown and press OK
//   answer yes|no            record "question: TEXT" and answer it
//   accept                   accept the modal window as its OK would (a file dialog)
//   closed WINDOW            wait until the window closed by itself, record "closed WINDOW"
// A step that cannot be done within 20 s records "timeout: STEP" and every
// window is closed.

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <memory>

namespace seal::console {

class TestScript final : public QObject {
    Q_OBJECT
public:
    TestScript(QStringList steps, QString outFile);
    ~TestScript() override;

private:
    void tick();
    bool runStep(const QString& step);
    void record(const QString& line);

    QStringList steps_;
    QString outFile_;
    QTimer timer_;
    int waited_ = 0;
    bool aborted_ = false;
};

// The runner when the environment asks for one and none runs yet (a window
// opened from a window keeps the first runner); nothing otherwise.
std::unique_ptr<TestScript> StartTestScriptIfAsked();

}  // namespace seal::console
