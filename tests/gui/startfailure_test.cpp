// The reason the station with its windows could not start, shown to the
// person who started it from the menu, where standard error is read by nobody.

#include "sealdesk/gui/startfailure.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(StartFailure, TheReasonWaitsInABoxForItsOk) {
    const std::string reason = "the Request folder /srv/plain/Request/ cannot be used: Not a directory";
    QString shown;
    int polls = 0;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            // Never up: the test fails below instead of waiting for ever.
            if (++polls == 1000) {
                poll.stop();
                ADD_FAILURE() << "no box came up as the window a person must answer";
                for (QWidget* window : QApplication::topLevelWidgets()) {
                    if (auto* other = qobject_cast<QMessageBox*>(window)) {
                        other->done(QMessageBox::Ok);
                    }
                }
            }
            return;
        }
        poll.stop();
        shown = box->text() + "\n" + box->informativeText();
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        box->button(QMessageBox::Ok)->click();
    });
    poll.start();
    seal::gui::ShowStartFailure(0, nullptr, reason);
    EXPECT_TRUE(shown.contains(QString::fromStdString(reason))) << shown.toStdString();
}

}  // namespace
