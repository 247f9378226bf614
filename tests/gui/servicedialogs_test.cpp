// The Services and System menus' windows against a simulated ESD: each
// command opens its window, and each window does its job through the engine.

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/files.h"
#include "sealapi/sealapi.h"
#include "sealdesk/gui/esdstatusdialog.h"
#include "sealdesk/gui/logrecdialog.h"
#include "sealdesk/gui/readfiscalrptdialog.h"
#include "sealdesk/gui/refeeddialog.h"
#include "sealdesk/gui/selectbrdatadialog.h"
#include "sealdesk/documents/zfiling.h"
#include "sealdesk/gui/signaturelookupdialog.h"
#include "tests/gui/guistation.h"
#include "tests/gui/qtwarnings.h"
#include "tests/sealdesk/stationtestkit.h"
#include "tests/support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using seal::test::AnswerModal;
using seal::test::GuiStation;
using namespace seal::gui;

// Answers the message boxes the station shows while it lives: records each
// text and takes the box's default answer (a question's "No"); a number
// asked for is not given.
class MessageAnswers {
public:
    MessageAnswers() {
        poll_.setInterval(10);
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                texts_ << box->text();
                box->done(box->defaultButton() != nullptr ? box->standardButton(box->defaultButton())
                                                          : QMessageBox::Ok);
            } else if (auto* input = qobject_cast<QInputDialog*>(modal)) {
                input->reject();
            }
        });
        poll_.start();
    }
    const QStringList& texts() const { return texts_; }

private:
    QTimer poll_;
    QStringList texts_;
};

template <typename Dialog>
void withDialog(GuiStation& gui, const char* command, const std::function<void(Dialog&)>& use) {
    const QString opened = AnswerModal([&] { gui.window().command(command).trigger(); },
                                       [&](QWidget& modal) {
                                           auto* dialog = qobject_cast<Dialog*>(&modal);
                                           ASSERT_NE(dialog, nullptr) << command;
                                           use(*dialog);
                                           dialog->done(QDialog::Rejected);
                                       });
    ASSERT_EQ(opened.toStdString(), Dialog::staticMetaObject.className()) << command;
}

class ServiceDialogsTest : public ::testing::Test {
protected:
    void SetUp() override { gui_.window().restore(); }
    std::string abc() { return gui_.station().config().abcFile; }

    GuiStation gui_;
    seal::test::TempDir scratch_;
};

TEST_F(ServiceDialogsTest, EachServicesAndSystemCommandOpensItsWindow) {
    seal::test::ForgetQtWarnings();
    const std::pair<const char*, const char*> cases[] = {
        {"actEsdStatus", "seal::gui::EsdStatusDialog"},
        {"actRefeed", "seal::gui::RefeedDialog"},
        {"actGetSlipSignature", "seal::gui::SignatureLookupDialog"},
        {"actGetZSignature", "seal::gui::SignatureLookupDialog"},
        {"actReadFiscalRpt", "seal::gui::ReadFiscalRptDialog"},
        {"actLogRec", "seal::gui::LogRecDialog"},
        {"actBackupData", "seal::gui::SelectBRDataDialog"},
        {"actRestoreData", "seal::gui::SelectBRDataDialog"},
    };
    bool folderAsked = false;
    gui_.window().setFolderAsker([&](DataCopy) {
        folderAsked = true;
        return QString();
    });
    for (const auto& [command, window] : cases) {
        const QString opened = AnswerModal([&] { gui_.window().command(command).trigger(); },
                                           [](QWidget& modal) { qobject_cast<QDialog*>(&modal)->reject(); });
        EXPECT_EQ(opened.toStdString(), window) << command;
    }
    EXPECT_FALSE(folderAsked) << "a cancelled selection asks for no folder";
    EXPECT_TRUE(seal::test::QtWarnings().isEmpty()) << qPrintable(seal::test::QtWarnings().join("\n"));
}

TEST_F(ServiceDialogsTest, EsdStatusShowsTheCountersAndTheTwentyFourStatusBits) {
    withDialog<EsdStatusDialog>(gui_, "actEsdStatus", [&](EsdStatusDialog& dialog) {
        EXPECT_EQ(dialog.esdList().count(), 1);
        EXPECT_EQ(dialog.esdList().currentRow(), 0);
        dialog.refresh();
        const QStringList values = dialog.fields().values();
        EXPECT_EQ(values.at(0).toStdString(), gui_.serial());
        EXPECT_TRUE(values.at(3).endsWith(" of 5000")) << qPrintable(values.at(3));
        EXPECT_TRUE(values.at(5).endsWith(" of 1830")) << qPrintable(values.at(5));
        EXPECT_TRUE(values.at(6).endsWith(" of 20")) << qPrintable(values.at(6));
        int shown = 0;
        for (int byteNo = 0; byteNo < 3; ++byteNo) {
            for (int bit = 0; bit < 8; ++bit) {
                QCheckBox& box = dialog.bitBox(byteNo, bit);
                EXPECT_EQ(box.objectName(), QString("chkbFlag%1%2").arg(byteNo).arg(bit));
                shown += box.isVisibleTo(&dialog) ? 1 : 0;
            }
        }
        EXPECT_EQ(shown, 18) << "bits 0.4, 0.0 and 2.3-2.0 have no meaning to show";
        EXPECT_EQ(dialog.bitBox(1, 1).text(), "the printer is out of paper");
        EXPECT_FALSE(dialog.bitBox(1, 1).isChecked()) << "a fresh ESD has paper";

        // TEST mode reads nothing: the fields keep what they show.
        gui_.station().setTestMode(true, "50213054");
        dialog.refresh();
        EXPECT_EQ(dialog.fields().values(), values);
        gui_.station().setTestMode(false);
    });
    EXPECT_FALSE(gui_.station().config().TotalZReports.empty()) << "the Z count is kept for the reports";
}

TEST_F(ServiceDialogsTest, GetZSignatureOfADayNotClosedYetSaysSo) {
    const std::string zFolder = abc() + gui_.serial() + "/0012/";
    const std::string name = gui_.serial() + "2612130012_s.txt";
    ASSERT_EQ(name.size(), 27u);
    ASSERT_TRUE(fs::create_directories(zFolder));
    ASSERT_TRUE(seal::writeFileReplacing(zFolder + name, "E line\r\n"));
    MessageAnswers messages;
    withDialog<SignatureLookupDialog>(gui_, "actGetZSignature", [&](SignatureLookupDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Get Z Signature");
        dialog.numberField().setValue(12);
        dialog.lookUp();
        dialog.numberField().setValue(13);
        dialog.lookUp();
    });
    EXPECT_EQ(messages.texts(), (QStringList{"Z report not issued yet.", "Not found."}));
}

TEST_F(ServiceDialogsTest, GetSlipSignatureFoundOnTwoEsdsWritesOneReportOfFourLines) {
    const std::string second = seal::test::FreshSerial();
    const auto secondEsd = seal::test::StartEsd(second);
    ASSERT_TRUE(gui_.station().data().SaveEsd(seal::test::EsdRow(second, secondEsd->port())));
    gui_.station().reload();
    gui_.settle();
    for (const auto& serial : {gui_.serial(), second}) {
        const std::string folder = abc() + serial + "/0003/";
        ASSERT_TRUE(fs::create_directories(folder));
        ASSERT_TRUE(seal::writeFileReplacing(folder + serial + "261213120000030007_b.txt",
                                             "0A1B2C3D 0007 00000077 2612131200 " + serial + "\r\n"));
    }
    MessageAnswers messages;
    QStringList opened;
    withDialog<SignatureLookupDialog>(gui_, "actGetSlipSignature", [&](SignatureLookupDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Get Slip Signature");
        dialog.setReportOpener([&](const QString& path) { opened << path; });
        dialog.numberField().setValue(77);
        dialog.lookUp();
    });
    EXPECT_TRUE(messages.texts().isEmpty()) << qPrintable(messages.texts().join("\n"));
    ASSERT_EQ(opened.size(), 1);
    const auto report = seal::readFileBytes(opened.front().toStdString()).value_or("");
    const auto lines = seal::test::AnswerLines(report);
    ASSERT_EQ(lines.size(), 4u) << report;
    EXPECT_EQ(lines[0],
              "Found in file:" + abc() + gui_.serial() + "/0003/" + gui_.serial() + "261213120000030007_b.txt");
    // The language file gives the content caption (its value read trimmed).
    EXPECT_NE(report.find("content:0A1B2C3D 0007 00000077 2612131200 " + gui_.serial() + "\r\n"), std::string::npos)
        << report;
    EXPECT_TRUE(lines[2].find(second) != std::string::npos);
}

TEST_F(ServiceDialogsTest, LogRecordSearchTakesAQuoteAsText) {
    auto& data = gui_.station().data();
    data.AppendLogRecord("O'Brien's invoice refused");
    data.AppendLogRecord("another line");
    withDialog<LogRecDialog>(gui_, "actLogRec", [&](LogRecDialog& dialog) {
        const int all = dialog.grid().rowCount();
        EXPECT_GE(all, 2) << "the window opens with every row";
        struct Case {
            const char* search;
            int rows;
        };
        for (const Case& c : {Case{"O'Brien", 1}, Case{"' or '1'='1", 0}, Case{"'); delete from LogRec; --", 0}}) {
            dialog.searchField().setText(c.search);
            dialog.find();
            EXPECT_EQ(dialog.grid().rowCount(), c.rows) << c.search;
        }
        dialog.searchField().setText("O'Brien");
        dialog.find();
        ASSERT_EQ(dialog.grid().rowCount(), 1);
        EXPECT_EQ(dialog.grid().item(0, 2)->text(), "O'Brien's invoice refused");
        EXPECT_EQ(dialog.grid().horizontalHeaderItem(2)->text(), "Log");
        dialog.searchField().clear();
        dialog.find();
        EXPECT_EQ(dialog.grid().rowCount(), all) << "no search removed a row";
    });
}

TEST_F(ServiceDialogsTest, BackupThenRestoreFromTheWindowsGivesTheHomeBack) {
    auto& data = gui_.station().data();
    data.AppendUnsigned("refused", "Invoice0001.txt");
    const std::string record = abc() + gui_.serial() + "/0001/" + gui_.serial() + "2612130001_c.txt";
    ASSERT_TRUE(fs::create_directories(fs::path(record).parent_path()));
    ASSERT_TRUE(seal::writeFileReplacing(record, "C LINE\r\n"));
    const QString folder = QString::fromStdString(scratch_.folder() + "save");
    ASSERT_TRUE(fs::create_directories(folder.toStdString()));
    gui_.window().setFolderAsker([&](DataCopy) { return folder; });
    const auto everything = [](QWidget& modal) {
        auto* select = qobject_cast<SelectBRDataDialog*>(&modal);
        ASSERT_NE(select, nullptr);
        select->allData().click();
        for (int i = 0; i < 6; ++i) {
            EXPECT_TRUE(select->choiceBox(i).isChecked()) << "All Data sets choice " << i;
        }
        select->accept();
    };

    MessageAnswers messages;
    AnswerModal([&] { gui_.window().command("actBackupData").trigger(); }, everything);
    ASSERT_TRUE(seal::test::WaitFor([&] { return !messages.texts().isEmpty(); }));
    EXPECT_EQ(messages.texts().back(), "Backup Data OK");
    EXPECT_TRUE(fs::exists(folder.toStdString() + "/EsdSet.txt"));
    EXPECT_FALSE(gui_.window().statusPane().text().isEmpty()) << "the steps were shown";

    data.DeleteAllDocuments(seal::station::DocumentList::Unsigned);
    fs::remove(record);
    ASSERT_TRUE(data.RemoveEsd(gui_.serial()));
    AnswerModal([&] { gui_.window().command("actRestoreData").trigger(); }, everything);
    ASSERT_TRUE(seal::test::WaitFor([&] { return messages.texts().size() == 2; }));
    EXPECT_EQ(messages.texts().back(), "Restore Data OK");
    EXPECT_EQ(seal::readFileBytes(record).value_or(""), "C LINE\r\n");
    ASSERT_EQ(data.ListUnsigned().size(), 1u);
    EXPECT_EQ(data.ListUnsigned().front().docName, "Invoice0001.txt");
    ASSERT_EQ(data.ListEsd().size(), 1u);
    EXPECT_EQ(data.ListEsd().front().EsdNo, gui_.serial());
}

TEST_F(ServiceDialogsTest, RefeedOfADayWithoutDocumentsReportsItAndClosesTheDay) {
    MessageAnswers messages;
    withDialog<RefeedDialog>(gui_, "actRefeed", [&](RefeedDialog& dialog) {
        dialog.refeed();
        EXPECT_EQ(dialog.progress().value(), dialog.progress().maximum());
    });
    const std::string folder = abc() + gui_.serial() + "/0001/";
    EXPECT_TRUE(messages.texts().contains(QString::fromStdString("Fetch a file fail in directory: " + folder)))
        << qPrintable(messages.texts().join("\n"));
    EXPECT_TRUE(seal::station::ZFilesExist(gui_.station().config(), gui_.serial(), 1));
}

TEST_F(ServiceDialogsTest, ReadFiscalReportShowsTheReportAndItsLog) {
    const std::string zFile = scratch_.folder() + "z.txt";
    ASSERT_EQ(PrintZReport(gui_.serial().c_str(), zFile.c_str()), 0);
    const std::string report = scratch_.folder() + "rep.txt";
    MessageAnswers messages;
    withDialog<ReadFiscalRptDialog>(gui_, "actReadFiscalRpt", [&](ReadFiscalRptDialog& dialog) {
        EXPECT_TRUE(dialog.allType().isChecked());
        EXPECT_FALSE(dialog.fromZ().isVisibleTo(&dialog));
        dialog.zType().setChecked(true);
        EXPECT_TRUE(dialog.fromZ().isVisibleTo(&dialog));
        EXPECT_FALSE(dialog.fromDate().isVisibleTo(&dialog));
        dialog.allType().setChecked(true);
        dialog.setFileAsker([&] { return QString::fromStdString(report); });
        dialog.read();
        EXPECT_FALSE(dialog.reportPage().toPlainText().isEmpty());
        EXPECT_TRUE(fs::exists(scratch_.folder() + "rep_log.txt"));
    });
    EXPECT_TRUE(messages.texts().isEmpty()) << qPrintable(messages.texts().join("\n"));
}

}  // namespace
