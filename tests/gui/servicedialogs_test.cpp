// The Services and System menus' windows against a simulated ESD: each
// command opens its window, and each window does its job through the engine.

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "common/finreport.h"
#include "platform/files.h"
#include "platform/ini.h"
#include "sealapi/sealapi.h"
#include "sealdesk/gui/ereportwindow.h"
#include "sealdesk/gui/esdstatusdialog.h"
#include "sealdesk/gui/finreportwindow.h"
#include "sealdesk/gui/logrecdialog.h"
#include "sealdesk/gui/readfiscalrptdialog.h"
#include "sealdesk/gui/refeeddialog.h"
#include "sealdesk/gui/selectbrdatadialog.h"
#include "sealdesk/closing/zfiling.h"
#include "sealdesk/gui/signaturelookupdialog.h"
#include "tests/gui/guistation.h"
#include "tests/gui/qtwarnings.h"
#include "tests/sealdesk/stationtestkit.h"
#include "tests/support/tempdir.h"
#include "tests/support/workbookread.h"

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
    // Polls every 10 ms for the active modal; the timer only fires while an event loop runs, so it
    // answers boxes opened from inside a dialog's own exec loop or a triggered command.
    MessageAnswers() {
        poll_.setInterval(10);
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                texts_ << box->text();
                // The default button's standard answer when a default exists, otherwise Ok.
                box->done(box->defaultButton() != nullptr ? box->standardButton(box->defaultButton())
                                                          : QMessageBox::Ok);
            } else if (auto* input = qobject_cast<QInputDialog*>(modal)) {
                // Rejecting leaves the asked-for number ungiven, so the command sees a cancelled
                // input.
                input->reject();
            }
        });
        poll_.start();
    }
    const QStringList& texts() const { return texts_; }

private:
    // Runs from construction to destruction, so answers cover only the scope the test declares it
    // in.
    QTimer poll_;
    QStringList texts_;
};

// Triggers the named command, lets AnswerModal hand over the modal that opens, checks it is of
// type Dialog, runs the test's body on it and closes it as rejected; the body therefore runs while
// the dialog is really shown.
template <typename Dialog>
void withDialog(GuiStation& gui, const char* command, const std::function<void(Dialog&)>& use) {
    const QString opened = AnswerModal([&] { gui.window().command(command).trigger(); },
                                       [&](QWidget& modal) {
                                           auto* dialog = qobject_cast<Dialog*>(&modal);
                                           ASSERT_NE(dialog, nullptr) << command;
                                           use(*dialog);
                                           dialog->done(QDialog::Rejected);
                                       });
    // AnswerModal returns the class name of the modal it met, compared here with the expected
    // type's meta-object name.
    ASSERT_EQ(opened.toStdString(), Dialog::staticMetaObject.className()) << command;
}

class ServiceDialogsTest : public ::testing::Test {
protected:
    // Each test starts from the main window restored, so its commands are reachable.
    void SetUp() override { gui_.window().restore(); }
    // The root folder under which ESD files lie, as serial then a four-digit day folder then the
    // file.
    std::string abc() { return gui_.station().config().abcFile; }

    GuiStation gui_;
    seal::test::TempDir scratch_;
};

TEST_F(ServiceDialogsTest, EachServicesAndSystemCommandOpensItsWindow) {
    // Clears warnings gathered so far, so the check at the end counts only this test's.
    seal::test::ForgetQtWarnings();
    const std::pair<const char*, const char*> cases[] = {
        {"actEsdStatus", "seal::gui::EsdStatusDialog"},
        {"actRefeed", "seal::gui::RefeedDialog"},
        {"actGetSlipSignature", "seal::gui::SignatureLookupDialog"},
        {"actGetZSignature", "seal::gui::SignatureLookupDialog"},
        {"actReadFiscalRpt", "seal::gui::ReadFiscalRptDialog"},
        {"actLogRec", "seal::gui::LogRecDialog"},
        {"actEReport", "seal::gui::EReportWindow"},
        {"actFinReport", "seal::gui::FinReportWindow"},
        {"actBackupData", "seal::gui::SelectBRDataDialog"},
        {"actRestoreData", "seal::gui::SelectBRDataDialog"},
    };
    // Backup and Restore both open a selection dialog first; rejecting it must stop before the
    // folder question, which this asker records.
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
        // The station has one ESD, and it is selected on opening.
        EXPECT_EQ(dialog.esdList().count(), 1);
        EXPECT_EQ(dialog.esdList().currentRow(), 0);
        // Reads the ESD now, so the fields hold its values before they are compared.
        dialog.refresh();
        const QStringList values = dialog.fields().values();
        EXPECT_EQ(values.at(0).toStdString(), gui_.serial());
        // The counter fields end with their limits: 5000, 1830 and 20.
        EXPECT_TRUE(values.at(3).endsWith(" of 5000")) << qPrintable(values.at(3));
        EXPECT_TRUE(values.at(5).endsWith(" of 1830")) << qPrintable(values.at(5));
        EXPECT_TRUE(values.at(6).endsWith(" of 20")) << qPrintable(values.at(6));
        int shown = 0;
        // Three status bytes of eight bits give 24 boxes, named chkbFlag followed by byte and bit,
        // e.g. chkbFlag11.
        for (int byteNo = 0; byteNo < 3; ++byteNo) {
            for (int bit = 0; bit < 8; ++bit) {
                QCheckBox& box = dialog.bitBox(byteNo, bit);
                EXPECT_EQ(box.objectName(), QString("chkbFlag%1%2").arg(byteNo).arg(bit));
                shown += box.isVisibleTo(&dialog) ? 1 : 0;
            }
        }
        // 24 boxes less six hidden (0.4, 0.0 and the four of 2.3 to 2.0) leaves 18 shown.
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
    // An S file for day 0012 lies in its day folder, so the lookup has a file for 12 and none for
    // 13.
    const std::string zFolder = abc() + gui_.serial() + "/0012/";
    const std::string name = gui_.serial() + "2612130012_s.txt";
    // The tail "2612130012_s.txt" has 16 characters, so the serial must have 11 to give 27.
    ASSERT_EQ(name.size(), 27u);
    ASSERT_TRUE(fs::create_directories(zFolder));
    ASSERT_TRUE(seal::writeFileReplacing(zFolder + name, "E line\r\n"));
    // Made before the dialog opens, so it answers the boxes lookUp shows inside it.
    MessageAnswers messages;
    withDialog<SignatureLookupDialog>(gui_, "actGetZSignature", [&](SignatureLookupDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Get Z Signature");
        dialog.numberField().setValue(12);
        dialog.lookUp();
        dialog.numberField().setValue(13);
        dialog.lookUp();
    });
    // Number 12 gives "Z report not issued yet." and 13 gives "Not found.", in that order.
    EXPECT_EQ(messages.texts(), (QStringList{"Z report not issued yet.", "Not found."}));
}

TEST_F(ServiceDialogsTest, GetSlipSignatureFoundOnTwoEsdsWritesOneReportOfFourLines) {
    // A second simulated ESD is started and stored with its port; reload and settle let the
    // station and window see it.
    const std::string second = seal::test::FreshSerial();
    const auto secondEsd = seal::test::StartEsd(second);
    ASSERT_TRUE(gui_.station().data().SaveEsd(seal::test::EsdRow(second, secondEsd->port())));
    gui_.station().reload();
    gui_.settle();
    // The same slip file, holding number 77 as 00000077, is placed in day 0003 of both ESDs.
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
        // The opener records the report's path instead of showing it, so the test can read the
        // file.
        dialog.setReportOpener([&](const QString& path) { opened << path; });
        dialog.numberField().setValue(77);
        dialog.lookUp();
    });
    // Finding the slip on both ESDs raises no message box.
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
    // The apostrophes test that the search text is matched as text.
    data.AppendLogRecord("O'Brien's invoice refused");
    data.AppendLogRecord("another line");
    withDialog<LogRecDialog>(gui_, "actLogRec", [&](LogRecDialog& dialog) {
        const int all = dialog.grid().rowCount();
        EXPECT_GE(all, 2) << "the window opens with every row";
        struct Case {
            const char* search;
            int rows;
        };
        // A quote inside a name finds its row; text shaped like a query condition or a statement
        // finds none, being matched literally.
        for (const Case& c : {Case{"O'Brien", 1}, Case{"' or '1'='1", 0}, Case{"'); delete from LogRec; --", 0}}) {
            dialog.searchField().setText(c.search);
            dialog.find();
            EXPECT_EQ(dialog.grid().rowCount(), c.rows) << c.search;
        }
        dialog.searchField().setText("O'Brien");
        dialog.find();
        ASSERT_EQ(dialog.grid().rowCount(), 1);
        // Column 2 holds the log text, under the header "Log".
        EXPECT_EQ(dialog.grid().item(0, 2)->text(), "O'Brien's invoice refused");
        EXPECT_EQ(dialog.grid().horizontalHeaderItem(2)->text(), "Log");
        dialog.searchField().clear();
        dialog.find();
        // Clearing the search shows every row again, the same count as at opening, so no search
        // deleted anything.
        EXPECT_EQ(dialog.grid().rowCount(), all) << "no search removed a row";
    });
}

TEST_F(ServiceDialogsTest, BackupThenRestoreFromTheWindowsGivesTheHomeBack) {
    auto& data = gui_.station().data();
    // One unsigned document and one C record file in day 0001 give the backup something to bring
    // back.
    data.AppendUnsigned("refused", "Invoice0001.txt");
    const std::string record = abc() + gui_.serial() + "/0001/" + gui_.serial() + "2612130001_c.txt";
    ASSERT_TRUE(fs::create_directories(fs::path(record).parent_path()));
    ASSERT_TRUE(seal::writeFileReplacing(record, "C LINE\r\n"));
    const QString folder = QString::fromStdString(scratch_.folder() + "save");
    ASSERT_TRUE(fs::create_directories(folder.toStdString()));
    // Every folder question answers the scratch save folder, for backup and restore alike.
    gui_.window().setFolderAsker([&](DataCopy) { return folder; });
    // Answers the selection dialog by clicking All Data, which must check all six choices, then
    // accepting.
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
    // The result box comes after the selection dialog has closed, so the test waits for it.
    ASSERT_TRUE(seal::test::WaitFor([&] { return !messages.texts().isEmpty(); }));
    EXPECT_EQ(messages.texts().back(), "Backup Data OK");
    // The backup folder holds EsdSet.txt.
    EXPECT_TRUE(fs::exists(folder.toStdString() + "/EsdSet.txt"));
    EXPECT_FALSE(gui_.window().statusPane().text().isEmpty()) << "the steps were shown";

    // Removes the unsigned list, the record file and the ESD row, so only Restore can bring them
    // back.
    data.DeleteAllDocuments(seal::station::DocumentList::Unsigned);
    fs::remove(record);
    ASSERT_TRUE(data.RemoveEsd(gui_.serial()));
    AnswerModal([&] { gui_.window().command("actRestoreData").trigger(); }, everything);
    // Two texts, because the backup's message is still the first.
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
        // Refeeding a day with no documents still runs the progress bar to its end.
        dialog.refeed();
        EXPECT_EQ(dialog.progress().value(), dialog.progress().maximum());
    });
    const std::string folder = abc() + gui_.serial() + "/0001/";
    // The message names day 0001's folder under the ESD's serial.
    EXPECT_TRUE(messages.texts().contains(QString::fromStdString("Fetch a file fail in directory: " + folder)))
        << qPrintable(messages.texts().join("\n"));
    // Refeed closes the day anyway: the Z files of day 1 exist afterwards.
    EXPECT_TRUE(seal::station::ZFilesExist(gui_.station().config(), gui_.serial(), 1));
}

TEST_F(ServiceDialogsTest, ReadFiscalReportShowsTheReportAndItsLog) {
    const std::string zFile = scratch_.folder() + "z.txt";
    // PrintZReport returns 0 when it has written the Z report to the file.
    ASSERT_EQ(PrintZReport(gui_.serial().c_str(), zFile.c_str()), 0);
    const std::string report = scratch_.folder() + "rep.txt";
    MessageAnswers messages;
    withDialog<ReadFiscalRptDialog>(gui_, "actReadFiscalRpt", [&](ReadFiscalRptDialog& dialog) {
        // All is the type chosen at opening, and it hides the Z range.
        EXPECT_TRUE(dialog.allType().isChecked());
        EXPECT_FALSE(dialog.fromZ().isVisibleTo(&dialog));
        // Choosing Z shows the Z range and hides the date range.
        dialog.zType().setChecked(true);
        EXPECT_TRUE(dialog.fromZ().isVisibleTo(&dialog));
        EXPECT_FALSE(dialog.fromDate().isVisibleTo(&dialog));
        dialog.allType().setChecked(true);
        // The report goes to rep.txt, and its log is written beside it as rep_log.txt.
        dialog.setFileAsker([&] { return QString::fromStdString(report); });
        dialog.read();
        EXPECT_FALSE(dialog.reportPage().toPlainText().isEmpty());
        EXPECT_TRUE(fs::exists(scratch_.folder() + "rep_log.txt"));
    });
    EXPECT_TRUE(messages.texts().isEmpty()) << qPrintable(messages.texts().join("\n"));
}

// Three documents of one ESD as it files them: two of day 0001 (with the
// day's S file and its D line) and one of day 0002; document 2 also lies in
// day 0002's folder, as a second copy of the same signature.
class ReportWindowsTest : public ServiceDialogsTest {
protected:
    void SetUp() override {
        ServiceDialogsTest::SetUp();
        // Day 0001 holds documents 1 at 10:15 and 2 at 10:45 on 2024-03-09; day 0002 holds
        // document 3 at 11:30 on 2024-03-10; totals 12.40 plus 24.80 make 37.20 for day 0001, and
        // with 6.26 make 43.46.
        const std::string first = eLine("2403091015;1;1;0001", "10.00", "2.40", "12.40");
        const std::string second = eLine("2403091045;2;2;0001", "20.00", "4.80", "24.80");
        const std::string third = eLine("2403101130;1;3;0002", "5.05", "1.21", "6.26");
        write("0001", "24030900010001_e.txt", first);
        write("0001", "24030900010002_e.txt", second);
        // The S file of day 0001 holds both of its E lines followed by a line of 40 zeros.
        write("0001", "24030918000001_s.txt", first + second + std::string(40, '0') + "\r\n");
        write("0002", "24031000020001_e.txt", third);
        // Document 2 again, under day 0002.
        write("0002", "24031000020002_e.txt", second);
    }

    // A semicolon-separated E record: fixed leading fields, the ESD serial, the signing fields
    // given (time, two numbers and the day), then amtA, four zero amounts, vatA, three zero
    // amounts, the total, and a closing zero and SIG.
    std::string eLine(const std::string& signing, const std::string& amtA, const std::string& vatA,
                      const std::string& total) const {
        return "123456789;AB-12345;" + gui_.serial() + ";;" + signing + ";173;A;1;" + amtA + ";0.00;0.00;0.00;0.00;" +
               vatA + ";0.00;0.00;0.00;" + total + ";0;SIG\r\n";
    }
    // The result of creating the folder is not checked, since the day's folder may already exist
    // from an earlier write.
    void write(const std::string& z, const std::string& tail, const std::string& text) {
        const std::string folder = abc() + gui_.serial() + "/" + z + "/";
        fs::create_directories(folder);
        ASSERT_TRUE(seal::writeFileReplacing(folder + gui_.serial() + tail, text));
    }
    // The cells of a grid's row as shown.
    static QStringList rowOf(const QTableWidget& grid, int row) {
        // A missing item shows as an empty cell, so the list always has one entry per column.
        QStringList cells;
        for (int column = 0; column < grid.columnCount(); ++column) {
            cells << (grid.item(row, column) != nullptr ? grid.item(row, column)->text() : QString());
        }
        return cells;
    }
};

TEST_F(ReportWindowsTest, EReportShowsTheEnginesRecordsAndTotalsForEachSearchType) {
    const struct {
        const char* name;
        std::function<void(EReportWindow&)> choose;
        seal::ERptQuery query;
        int records;
    } cases[] = {
        {"All", [](EReportWindow& w) { w.allType().setChecked(true); }, {}, 3},
        {"Z To Z",
         [](EReportWindow& w) {
             w.zType().setChecked(true);
             w.fromZ().setValue(2);
             w.toZ().setValue(2);
         },
         {.type = seal::ERptSearchType::ZToZ, .fromZ = 2, .toZ = 2, .fromDate = {}, .toDate = {}}, 2},
        {"Date To Date, the end before the second document's minute",
         [](EReportWindow& w) {
             w.dateType().setChecked(true);
             w.fromDate().setDate(QDate(2024, 3, 9));
             w.fromTime().setTime(QTime(0, 0));
             w.toDate().setDate(QDate(2024, 3, 9));
             w.toTime().setTime(QTime(10, 44));
         },
         {.type = seal::ERptSearchType::DateToDate, .fromDate = {2024, 3, 9, 0, 0}, .toDate = {2024, 3, 9, 10, 44}},
         1},
        {"No To No",
         [](EReportWindow& w) {
             w.noType().setChecked(true);
             w.fromNo().setValue(2);
             w.toNo().setValue(3);
         },
         {.type = seal::ERptSearchType::NoToNo, .fromDate = {}, .toDate = {}, .fromNo = 2, .toNo = 3}, 2},
    };
    MessageAnswers messages;
    withDialog<EReportWindow>(gui_, "actEReport", [&](EReportWindow& window) {
        EXPECT_EQ(window.esdSelect().currentText().toStdString(), gui_.serial());
        // The window opens on the station's ESD, with Z from 1 and number to 1, and the number
        // range hidden under the default type.
        EXPECT_EQ(window.fromZ().value(), 1);
        EXPECT_EQ(window.toNo().value(), 1);
        EXPECT_FALSE(window.fromNo().isVisibleTo(&window));
        for (const auto& c : cases) {
            c.choose(window);
            window.search();
            seal::TERptList engine;
            // The engine runs the same query, so the window's grids are checked against what it
            // finds and sums.
            seal::SearchEReport(abc(), gui_.serial(), c.query, engine);
            const auto totals = engine.TotalsPerZ();
            ASSERT_EQ(window.recordGrid().rowCount(), c.records) << c.name;
            ASSERT_EQ(static_cast<int>(engine.Rows().size()), c.records) << c.name;
            // The totals page: one row per Z and the grand total, as the engine sums them.
            ASSERT_EQ(window.totalGrid().rowCount(), static_cast<int>(totals.size()) + 1) << c.name;
            for (std::size_t z = 0; z < totals.size(); ++z) {
                const QStringList row = rowOf(window.totalGrid(), static_cast<int>(z));
                EXPECT_EQ(row.at(0).toStdString(), totals[z].zno) << c.name;
                // Column 0 is the Z number, 2 the amtA sum and 11 the recordGt sum.
                EXPECT_EQ(row.at(2).toStdString(), seal::MoneyText(totals[z].sums[seal::EAmounts::AmtA])) << c.name;
                EXPECT_EQ(row.at(11).toStdString(), seal::MoneyText(totals[z].sums[seal::EAmounts::RecordGt]))
                    << c.name;
            }
            const auto grand = seal::TERptList::GrandTotal(totals);
            const QStringList last = rowOf(window.totalGrid(), window.totalGrid().rowCount() - 1);
            EXPECT_EQ(last.at(0), "TOTAL") << c.name;
            EXPECT_EQ(last.at(11).toStdString(), seal::MoneyText(grand.sums[seal::EAmounts::RecordGt])) << c.name;
            // The documents-total field shows the grand total's document count.
            EXPECT_EQ(window.documentsTotal().text().toLongLong(), grand.documents) << c.name;
        }
    });
    EXPECT_TRUE(messages.texts().isEmpty()) << qPrintable(messages.texts().join("\n"));
}

TEST_F(ReportWindowsTest, EReportWithoutAnEsdAsksForOne) {
    MessageAnswers messages;
    withDialog<EReportWindow>(gui_, "actEReport", [&](EReportWindow& window) {
        // Index -1 leaves no ESD selected.
        window.esdSelect().setCurrentIndex(-1);
        window.search();
        EXPECT_EQ(window.recordGrid().rowCount(), 0);
    });
    withDialog<FinReportWindow>(gui_, "actFinReport", [&](FinReportWindow& window) {
        // Fails the test if anything is sent to print.
        window.setPrinter([](const std::string&, const std::string&) {
            ADD_FAILURE() << "printed without an ESD";
            return 0;
        });
        window.findChild<QComboBox*>("cbSelectEsd")->setCurrentIndex(-1);
        window.printOnEsd();
        // No ESD means no search ran, so there is no summary.
        EXPECT_FALSE(window.summary().has_value());
    });
    // Both windows give the same message once each.
    EXPECT_EQ(messages.texts(), (QStringList{"Please select ESD first", "Please select ESD first"}));
}

TEST_F(ReportWindowsTest, EReportSavesEachPageAsAWorkbookWithNumbersAsNumbers) {
    const std::string records = scratch_.folder() + "records.xlsx";
    const std::string totals = scratch_.folder() + "totals.xlsx";
    withDialog<EReportWindow>(gui_, "actEReport", [&](EReportWindow& window) {
        window.search();
        // saveAs asks for the file through the asker, and saves the page shown, which is records.
        window.setFileAsker([&] { return QString::fromStdString(records); });
        window.saveAs();
        // Page 1 is the totals page.
        window.pages().setCurrentIndex(1);
        ASSERT_TRUE(window.saveTo(QString::fromStdString(totals)));
        // A .txt name is refused, so the name's extension picks what is written.
        EXPECT_FALSE(window.saveTo(QString::fromStdString(scratch_.folder() + "list.txt")));
    });
    // Reads the sheet from the xlsx archive; an empty result means the member is not there.
    const std::string recordSheet = seal::test::ZipMember(records, "xl/worksheets/sheet1.xml");
    ASSERT_FALSE(recordSheet.empty()) << "the workbook does not open";
    EXPECT_TRUE(seal::test::ZipMember(records, "xl/worksheets/sheet2.xml").empty()) << "the current page only";
    // Rows in the order found; daily number (F), amtA (L), recordGt (U) as numbers.
    EXPECT_TRUE(seal::test::IsNumberCell(recordSheet, "F3", "2"));
    EXPECT_TRUE(seal::test::IsNumberCell(recordSheet, "L2", "10"));
    EXPECT_TRUE(seal::test::IsNumberCell(recordSheet, "U3", "24.8"));
    const std::string totalSheet = seal::test::ZipMember(totals, "xl/worksheets/sheet1.xml");
    // Z 0001: highest daily number 2, amtA 30; Z 0002: 1, 5.05; the grand total: 3 documents, amtA
    // 35.05, recordGt 43.46.
    EXPECT_TRUE(seal::test::IsNumberCell(totalSheet, "B2", "2"));
    EXPECT_TRUE(seal::test::IsNumberCell(totalSheet, "C2", "30"));
    EXPECT_TRUE(seal::test::IsNumberCell(totalSheet, "C3", "5.05"));
    EXPECT_TRUE(seal::test::IsNumberCell(totalSheet, "B4", "3"));
    EXPECT_TRUE(seal::test::IsNumberCell(totalSheet, "C4", "35.05"));
    EXPECT_TRUE(seal::test::IsNumberCell(totalSheet, "L4", "43.46"));
    EXPECT_NE(seal::test::ZipMember(totals, "xl/sharedStrings.xml").find(">TOTAL<"), std::string::npos);
}

// The page images of a PDF (pdftoppm), and whether each has some ink.
std::vector<bool> pagesWithInk(const std::string& pdf, const std::string& folder) {
    // pdftoppm renders each page at 40 dpi as a PNG whose name starts with the prefix "page".
    fs::create_directories(folder);
    const std::string prefix = folder + "page";
    EXPECT_EQ(std::system(("pdftoppm -r 40 -png '" + pdf + "' '" + prefix + "'").c_str()), 0);
    std::vector<bool> inked;
    // Files come in directory order, not page order, so callers only count pages without ink.
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind("page", 0) != 0) {
            continue;
        }
        const QImage page(QString::fromStdString(entry.path().string()));
        bool ink = false;
        for (int y = 0; y < page.height() && !ink; ++y) {
            for (int x = 0; x < page.width() && !ink; ++x) {
                // A pixel darker than mid-gray counts as ink; scanning stops at the first one.
                ink = qGray(page.pixel(x, y)) < 128;
            }
        }
        // An image that fails to load counts as without ink.
        inked.push_back(!page.isNull() && ink);
    }
    return inked;
}

TEST_F(ReportWindowsTest, EReportPrintoutAsPdfHasInkOnEveryPage) {
    // Page 0 prints the records and page 1 the totals, each into its own temporary folder.
    for (const int page : {0, 1}) {
        seal::test::TempDir out;
        const std::string pdf = out.folder() + "report.pdf";
        withDialog<EReportWindow>(gui_, "actEReport", [&](EReportWindow& window) {
            window.search();
            window.pages().setCurrentIndex(page);
            ASSERT_TRUE(window.saveTo(QString::fromStdString(pdf)));
        });
        const auto inked = pagesWithInk(pdf, out.folder() + "png/");
        ASSERT_FALSE(inked.empty()) << "page " << page;
        EXPECT_EQ(std::count(inked.begin(), inked.end(), false), 0) << "page " << page;
    }
}

TEST_F(ReportWindowsTest, EReportPrintoutWithoutItsTemplateWritesNothing) {
    // Removing the printout template under the home's Data folder makes saving as PDF fail.
    fs::remove(gui_.home() + "Data/espec.html");
    withDialog<EReportWindow>(gui_, "actEReport", [&](EReportWindow& window) {
        window.search();
        EXPECT_FALSE(window.saveTo(QString::fromStdString(scratch_.folder() + "report.pdf")));
    });
    EXPECT_FALSE(fs::exists(scratch_.folder() + "report.pdf"));
}

TEST_F(ReportWindowsTest, EReportKeepsItsColumnLayoutBetweenOpenings) {
    withDialog<EReportWindow>(gui_, "actEReport", [&](EReportWindow& window) {
        // Record column 4 is dt and logical column 7 is zno, moved to the first place.
        window.recordGrid().setColumnWidth(4, 211);
        window.recordGrid().horizontalHeader()->moveSection(7, 0);
        window.totalGrid().setColumnWidth(0, 97);
    });
    // The layout file keeps each grid under its own section, with keys of the form field.Width and
    // field.Position.
    const seal::IniFile layout(EReportWindow::LayoutFile(gui_.home()));
    EXPECT_EQ(layout.readInt("cxeFile", "dt.Width", 0), 211);
    EXPECT_EQ(layout.readInt("cxeFile", "zno.Position", -1), 0);
    EXPECT_EQ(layout.readInt("cxeTotal", "zno.Width", 0), 97);
    withDialog<EReportWindow>(gui_, "actEReport", [&](EReportWindow& window) {
        EXPECT_EQ(window.recordGrid().columnWidth(4), 211);
        // On reopening, column 7 is first again and column 0 moves to the second place.
        EXPECT_EQ(window.recordGrid().horizontalHeader()->visualIndex(7), 0);
        EXPECT_EQ(window.recordGrid().horizontalHeader()->visualIndex(0), 1);
        EXPECT_EQ(window.totalGrid().columnWidth(0), 97);
    });
}

TEST_F(ReportWindowsTest, FinancialReportShowsTheEnginesSummaryAndPrintsItOnTheEsd) {
    MessageAnswers messages;
    std::vector<std::string> sent;
    int answer = 0;
    withDialog<FinReportWindow>(gui_, "actFinReport", [&](FinReportWindow& window) {
        // The stub records what is sent and returns answer: 0 gives the OK message, -1 the Fail
        // one.
        window.setPrinter([&](const std::string& esdNo, const std::string& values) {
            sent.push_back(esdNo + "|" + values);
            return answer;
        });
        // No search yet: Print on ESD searches first (every closed day: the S file of day 0001).
        window.printOnEsd();
        ASSERT_TRUE(window.summary().has_value());
        seal::TERptList engine;
        seal::SearchFinReport(abc(), gui_.serial(), {}, engine);
        const seal::FinRptSummary expected = seal::SummarizeFinReport(engine, {});
        // Two documents of day 0001: revenue 12.40 plus 24.80 is 37.20, amounts 10.00 plus 20.00
        // is 30.00 and VAT 2.40 plus 4.80 is 7.20.
        EXPECT_EQ(window.summary()->docCnt, 2);
        EXPECT_EQ(window.summary()->totalRev, expected.totalRev);
        EXPECT_EQ(window.summary()->amt, expected.amt);
        const QString shown = window.report().toPlainText();
        for (const char* text : {"**NON FISCAL RECEIPT**", "FINANCIAL REPORT", "FROM Z 0001 TO Z 0001",
                                 "TOTAL NO DOCUMENTS", "37.20", "30.00", "7.20"}) {
            EXPECT_TRUE(shown.contains(text)) << text << "\n" << qPrintable(shown);
        }
        // The second print is to fail.
        answer = -1;
        window.zType().setChecked(true);
        window.fromZ().setValue(2);
        window.toZ().setValue(2);
        window.search();
        // Without an S file for day 0002 the range finds nothing, and the report shows Z 0000 for
        // both ends.
        EXPECT_EQ(window.summary()->docCnt, 0) << "day 0002 has no S file yet";
        EXPECT_TRUE(window.report().toPlainText().contains("FROM Z 0000 TO Z 0000"));
        window.printOnEsd();
    });
    ASSERT_EQ(sent.size(), 2u);
    // The values sent: first and last signing times with seconds 00 added, from and to Z, count 2,
    // amounts 30.00, then VAT 7.20 in the sixth amount place.
    EXPECT_EQ(sent[0], gui_.serial() + "|240309101500;240309104500;0001;0001;2;30.00;0.00;0.00;0.00;0.00;7.20;0.00;0.00;0.00");
    // Checked from the Z range on, since the times before it depend on the empty search.
    EXPECT_EQ(sent[1].substr(sent[1].find(";0000;")), ";0000;0000;0;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00");
    EXPECT_EQ(messages.texts(),
              (QStringList{"Print Financial Report on ESD OK", "Print Financial Report on ESD Fail"}));
}

TEST_F(ReportWindowsTest, FinancialReportOfTodayCountsTheOpenDaysEFiles) {
    MessageAnswers messages;
    withDialog<FinReportWindow>(gui_, "actFinReport", [&](FinReportWindow& window) {
        // Today reads the open day's E files instead of a closed day's S file.
        window.todayType().setChecked(true);
        window.search();
        ASSERT_TRUE(window.summary().has_value());
        // The simulated ESD has not closed a day: its open day is 0001, whose E files hold two documents.
        EXPECT_EQ(window.summary()->docCnt, 2);
        EXPECT_EQ(window.summary()->lowestZ, 1);
        // 3720 matches 12.40 plus 24.80 counted in hundredths.
        EXPECT_EQ(window.summary()->totalRev, 3720);
    });
    EXPECT_TRUE(messages.texts().isEmpty()) << qPrintable(messages.texts().join("\n"));
}

}  // namespace
