#include "sealdesk/gui/startfailure.h"

#include <QApplication>
#include <QMessageBox>

#include <memory>

namespace seal::gui {

void ShowStartFailure(int argc, char** argv, const std::string& reason) {
    // The start's own application is gone with the start; the box needs one.
    int boxArgc = argc;
    std::unique_ptr<QApplication> own;
    if (QApplication::instance() == nullptr) {
        own = std::make_unique<QApplication>(boxArgc, argv);
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Sealdesk"),
                    QStringLiteral("The signing station cannot start."), QMessageBox::Ok);
    box.setInformativeText(QString::fromLocal8Bit(reason));
    box.exec();
}

}  // namespace seal::gui
