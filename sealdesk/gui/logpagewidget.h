#pragma once

// The Log page: every log line of the station and the device library as it
// arrives, with "Save Log" (the lines into a file the person chooses) and
// "Clear Log". The lines themselves live in the engine's log page, which
// saves them to the home's Log folder past 20,000 lines and at exit; this
// page shows them and empties itself by the same rule.

#include <QPlainTextEdit>
#include <QWidget>

#include "sealdesk/core/logpage.h"

namespace seal::gui {

class LogPageWidget final : public QWidget {
    Q_OBJECT

public:
    explicit LogPageWidget(station::LogPage& page, QWidget* parent = nullptr);
    void addLine(const QString& line);
    // "Save Log" without its file question; false when the file cannot be written.
    bool saveTo(const QString& file);
    void clearLog();
    int lineCount() const;
    QStringList lines() const;

private:
    void askAndSave();

    station::LogPage& page_;
    QPlainTextEdit* memo_;
};

}  // namespace seal::gui
