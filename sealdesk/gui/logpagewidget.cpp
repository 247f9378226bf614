/*
 * Shows the engine's log page as read-only, unwrapped text and keeps the widget in step with that
 * page. At construction it takes the lines the page already holds, and addLine() appends each new
 * one. Clear and Save act on the engine's page; Clear also empties the widget.
 */
#include "sealdesk/gui/logpagewidget.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

#include "sealdesk/gui/displaytext.h"

namespace seal::gui {

LogPageWidget::LogPageWidget(station::LogPage& page, QWidget* parent)
    : QWidget(parent), page_(page), memo_(new QPlainTextEdit) {
    memo_->setObjectName("memLog");
    memo_->setReadOnly(true);
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* save = new QPushButton("Save Log");
    save->setObjectName("btnSaveLog");
    auto* clear = new QPushButton("Clear Log");
    clear->setObjectName("btnClearLog");
    connect(save, &QPushButton::clicked, this, &LogPageWidget::askAndSave);
    connect(clear, &QPushButton::clicked, this, &LogPageWidget::clearLog);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(save);
    buttons->addWidget(clear);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(memo_, 1);
    // Lines logged before this widget existed come from the engine's page, so the view starts
    // complete.
    for (const auto& line : page_.lines()) {
        addLine(DisplayText(line));
    }
}

void LogPageWidget::addLine(const QString& line) {
    memo_->appendPlainText(line);
    // Clears the view once its line count passes the engine's page limit, matching the engine
    // starting a new page at that size.
    if (memo_->blockCount() > static_cast<int>(station::kLogPageLimit)) {
        // The engine has saved these lines to the Log folder and begun a new page.
        memo_->clear();
    }
}

// Only the file name is converted here. The writing itself is done by the engine's page.
bool LogPageWidget::saveTo(const QString& file) { return page_.saveAs(StationText(file)); }

void LogPageWidget::askAndSave() {
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({"Log Files(*.log)", "All Files(*.*)"});
    dialog.setDefaultSuffix("log");
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        // saveTo's result is not examined here: a failed write gives no message in this method.
        saveTo(dialog.selectedFiles().first());
    }
}

// Clears the engine's page as well as the view, so the cleared lines are not saved later.
void LogPageWidget::clearLog() {
    page_.clear();
    memo_->clear();
}

// An empty QPlainTextEdit still counts one block, so an empty document is reported as 0 lines
// rather than 1.
int LogPageWidget::lineCount() const { return memo_->document()->isEmpty() ? 0 : memo_->blockCount(); }

QStringList LogPageWidget::lines() const {
    QStringList all;
    for (QTextBlock block = memo_->document()->begin(); block.isValid(); block = block.next()) {
        all << block.text();
    }
    // For the same reason, an empty document returns no lines instead of a single empty string.
    return memo_->document()->isEmpty() ? QStringList() : all;
}

}  // namespace seal::gui
