/*
 * Drives the ESD settings page on a running station with one simulated ESD. The tests set controls
 * by object name and read results from the station's stored data, its running config, the view's
 * info messages and the simulated device. The fixture members are built in declaration order: the
 * counting road, the station that uses it, the recording view, the attached-device list, and last
 * the page that refers to all of them. TearDown waits for the page to go idle and checks that no
 * Qt warnings were raised. The final test works on the main window and checks where its settings
 * commands open their pages.
 */
#include "sealdesk/gui/esdsettingspage.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <atomic>
#include <string>
#include <vector>

#include "sealdesk/core/config.h"
#include "tests/sealdesk/countingroad.h"
#include "tests/gui/guistation.h"
#include "tests/gui/qtwarnings.h"
#include "tests/sealdesk/stationtestkit.h"
#include "tests/support/loopback.h"

namespace {

using seal::gui::EsdSetEditor;
using seal::gui::EsdSettingsPage;
using seal::test::GuiStation;
using seal::test::WaitFor;

// Matches on a substring, so a log row counts when it merely contains the text.
bool hasLine(const std::vector<std::string>& lines, const std::string& text) {
    return std::ranges::any_of(lines, [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// The page on a running station with one simulated ESD; USB devices come from
// the test.
class EsdSettingsPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Warnings left by earlier tests are cleared, so TearDown counts only this test's
        // warnings.
        seal::test::ForgetQtWarnings();
        page_.show();
    }
    void TearDown() override {
        // Waiting for busy to clear keeps a device call or Save that is still running from
        // outliving the test's checks.
        EXPECT_TRUE(WaitFor([&] { return !page_.busy(); }));
        EXPECT_TRUE(seal::test::QtWarnings().isEmpty()) << qPrintable(seal::test::QtWarnings().join("\n"));
    }

    template <typename Widget>
    Widget& control(const char* name) {
        // Looks for the control by object name anywhere under the page.
        auto* widget = page_.findChild<Widget*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return *widget;
    }
    void type(const char* name, const QString& text) {
        auto& field = control<QLineEdit>(name);
        field.setText(text);
        // setText alone does not emit textEdited, so the signal is emitted by hand to act like
        // typing. The editor enters Edit mode on that signal.
        emit field.textEdited(text);
    }
    void click(const char* name) { control<QPushButton>(name).click(); }
    // Clicks and waits until the device call or Save has finished.
    void clickAndWait(const char* name) {
        click(name);
        ASSERT_TRUE(WaitFor([&] { return !page_.busy(); })) << name;
    }
    std::string lastInfo() const {
        const auto infos = ui_.infos();
        // Gives the most recent info message, or an empty string when there is none.
        return infos.empty() ? std::string{} : infos.back();
    }
    bool esdStored(const std::string& serial) {
        const auto esds = gui_.station().data().ListEsd();
        return std::ranges::any_of(esds, [&](const auto& esd) { return esd.EsdNo == serial; });
    }

    // The station's road, counted as the station starts and stops it.
    seal::test::CountingRoad threads_;
    GuiStation gui_{&threads_};
    seal::test::RecordingView ui_;
    std::vector<std::string> attached_;
    // The last argument lists the USB devices by reading attached_ on each call, so a test changes
    // the devices by assigning to attached_.
    EsdSettingsPage page_{gui_.station(), ui_, nullptr, [this] { return attached_; }};
};

TEST_F(EsdSettingsPageTest, ShowsTheStoredEsdWithItsKeyMasked) {
    EXPECT_EQ(page_.pages().currentWidget()->objectName(), "tsGeneral");
    EXPECT_EQ(page_.esdEditor().rowCount(), 1);
    EXPECT_EQ(control<QLineEdit>("edtEsdNo").text().toStdString(), gui_.serial());
    EXPECT_EQ(control<QSpinBox>("edtIpPort").value(), gui_.esd().port());
    auto& key = control<QLineEdit>("edtAesKey");
    EXPECT_EQ(key.echoMode(), QLineEdit::Password);
    EXPECT_NE(key.displayText(), key.text()) << "the key is never shown";
    EXPECT_TRUE(control<QRadioButton>("rbTcp").isChecked());
    EXPECT_FALSE(control<QWidget>("gbPrefix").isHidden());
    EXPECT_TRUE(control<QCheckBox>("chkAnswer").isHidden());
    EXPECT_TRUE(control<QLineEdit>("edtNonFisFile").isHidden());
    EXPECT_EQ(control<QLineEdit>("edtExFolder").text(), "") << "a missing key shows empty";
    EXPECT_TRUE(control<QLabel>("lblFont").text().startsWith("Tahoma, 8, ")) << qPrintable(
        control<QLabel>("lblFont").text());
}

TEST_F(EsdSettingsPageTest, SaveStoresTheSettingsAndTheRunningStationTakesThem) {
    const int startedBefore = threads_.started;
    const int stoppedBefore = threads_.stopped;
    const std::string abc = gui_.home() + "Data ABC";
    // The folder is typed without a trailing slash. Save stores it with one and creates the ESD
    // serial's folder beneath it.
    type("edtabcFile", QString::fromStdString(abc));
    // Clearing the field makes Save store "PROBLEM", which the page then shows as its text.
    type("edtExFolder", "");
    type("edtGSISUrl", "http://127.0.0.1:1/upload");
    control<QCheckBox>("chkSyncDT").setChecked(true);
    control<QCheckBox>("chkPrnZMf").setChecked(false);

    clickAndWait("btnSave");
    const seal::station::TConfigRec saved = seal::station::ReadConfig(gui_.home());
    EXPECT_EQ(saved.abcFile, abc + "/");
    EXPECT_EQ(seal::station::ReadConfigValue(gui_.home(), "Folder", "exFolder"), "PROBLEM");
    EXPECT_EQ(saved.GSISUrl, "http://127.0.0.1:1/upload");
    EXPECT_TRUE(saved.flgSyncDT);
    EXPECT_FALSE(saved.prnZMf);
    EXPECT_TRUE(saved.chkcBZ) << "a hidden option keeps its value";

    const seal::station::TConfigRec running = gui_.station().config();
    EXPECT_EQ(running.abcFile, abc + "/");
    EXPECT_TRUE(running.flgSyncDT);
    EXPECT_TRUE(std::filesystem::is_directory(abc + "/" + gui_.serial())) << "the folders are made";
    // Save restarts the station's road once, so there is exactly one more stop and one more start
    // than before.
    EXPECT_EQ(threads_.stopped, stoppedBefore + 1);
    EXPECT_EQ(threads_.started, startedBefore + 1);
    const auto logRows =
        seal::test::TableLines(gui_.station().data(), "LogRec", gui_.home() + "Temp/");
    EXPECT_TRUE(hasLine(logRows, "ESD Setting save"));
    EXPECT_EQ(lastInfo(), "Save OK");
    EXPECT_EQ(control<QLineEdit>("edtExFolder").text(), "PROBLEM") << "the page shows what was stored";
}

TEST_F(EsdSettingsPageTest, SavePostsANewEsdAndTheStationRegistersIt) {
    const std::string second = seal::test::FreshSerial();
    auto esd = seal::test::StartEsd(second);
    page_.esdEditor().insert();
    EXPECT_EQ(page_.esdEditor().mode(), EsdSetEditor::Mode::Insert);
    type("edtEsdNo", QString::fromStdString(second));
    type("edtIpAddr", "127.0.0.1");
    control<QSpinBox>("edtIpPort").setValue(esd->port());
    // The key is 64 characters long, and the running config keeps it exactly as typed.
    type("edtAesKey", QString(64, 'B'));
    clickAndWait("btnSave");

    EXPECT_TRUE(esdStored(second));
    EXPECT_EQ(page_.esdEditor().mode(), EsdSetEditor::Mode::Browse);
    const auto running = gui_.station().config().esdList;
    // After Save, the running config lists two ESDs, with the new one second.
    ASSERT_EQ(running.size(), 2u);
    EXPECT_EQ(running[1].EsdNo, second);
    EXPECT_EQ(running[1].aesKey, std::string(64, 'B'));

    // Index 2 is the Option page. Its ESD box lists the station's ESDs with the first one
    // selected.
    page_.pages().setCurrentIndex(2);
    auto& selectEsd = control<QComboBox>("cbSelectEsd");
    ASSERT_EQ(selectEsd.count(), 2) << "the Option page lists the station's ESDs";
    EXPECT_EQ(selectEsd.currentText().toStdString(), gui_.serial());
}

TEST_F(EsdSettingsPageTest, ARowWithoutSerialIsNotStoredButTheRestIsSaved) {
    // A row inserted without a serial is dropped on Save and not stored. The URL typed alongside
    // it is still saved, and Save reports OK.
    page_.esdEditor().insert();
    type("edtIpAddr", "127.0.0.1");
    type("edtGSISUrl", "http://127.0.0.1:2/");
    clickAndWait("btnSave");
    EXPECT_EQ(gui_.station().data().ListEsd().size(), 1u);
    EXPECT_EQ(page_.esdEditor().rowCount(), 1);
    EXPECT_EQ(seal::station::ReadConfig(gui_.home()).GSISUrl, "http://127.0.0.1:2/");
    EXPECT_EQ(lastInfo(), "Save OK");
}

TEST_F(EsdSettingsPageTest, TheEditorPostsCancelsAndDeletesRows) {
    auto& editor = page_.esdEditor();
    // Typing in a browsed row switches the editor to Edit, and cancel restores the stored address.
    type("edtIpAddr", "10.0.0.9");
    EXPECT_EQ(editor.mode(), EsdSetEditor::Mode::Edit) << "typing edits the row";
    editor.cancel();
    EXPECT_EQ(control<QLineEdit>("edtIpAddr").text(), "127.0.0.1");

    const std::string second = seal::test::FreshSerial();
    editor.insert();
    type("edtEsdNo", QString::fromStdString(second));
    // Cancelling an insert removes the new row before anything is stored.
    editor.cancel();
    EXPECT_EQ(editor.rowCount(), 1);
    EXPECT_FALSE(esdStored(second));

    editor.insert();
    type("edtEsdNo", QString::fromStdString(second));
    // post stores the row and leaves it current at index 1.
    EXPECT_TRUE(editor.post());
    EXPECT_TRUE(esdStored(second));
    EXPECT_EQ(editor.rowCount(), 2);
    EXPECT_EQ(editor.currentIndex(), 1);

    const std::string renamed = seal::test::FreshSerial();
    // A new serial typed over a stored row and posted by leaving the row replaces that row instead
    // of adding another.
    type("edtEsdNo", QString::fromStdString(renamed));
    editor.first();  // leaving the row posts it
    EXPECT_TRUE(esdStored(renamed));
    EXPECT_FALSE(esdStored(second)) << "a changed serial replaces the row";
    EXPECT_EQ(editor.currentIndex(), 0);

    editor.last();
    // remove deletes the last row from storage, and the editor then shows the one row left.
    editor.remove();
    EXPECT_FALSE(esdStored(renamed));
    EXPECT_EQ(editor.rowCount(), 1);
    EXPECT_EQ(control<QLineEdit>("edtEsdNo").text().toStdString(), gui_.serial());
}

TEST_F(EsdSettingsPageTest, TestConnectionUsesTheTypedParametersOfAnUnsavedEsd) {
    const std::string unsaved = seal::test::FreshSerial();
    auto esd = seal::test::StartEsd(unsaved);
    page_.esdEditor().insert();
    type("edtEsdNo", QString::fromStdString(unsaved));
    type("edtIpAddr", "127.0.0.1");
    control<QSpinBox>("edtIpPort").setValue(esd->port());
    // The test uses the typed address and port of the unsaved row, reports "Test OK" and stores no
    // row.
    clickAndWait("btnTestConnection");
    EXPECT_EQ(lastInfo(), "Test OK");
    EXPECT_FALSE(esdStored(unsaved)) << "testing stores nothing";

    // ClosedPort gives a port where nothing answers, so the same test reports "Test Fail". cancel
    // then drops the unsaved row.
    control<QSpinBox>("edtIpPort").setValue(seal::test::ClosedPort());
    clickAndWait("btnTestConnection");
    EXPECT_EQ(lastInfo(), "Test Fail");
    page_.esdEditor().cancel();
}

TEST_F(EsdSettingsPageTest, WriteOptionsSendsTheCheckedOptionsToTheSelectedEsd) {
    page_.pages().setCurrentIndex(2);
    struct Case {
        bool prnZ24h, prnZMf;
        int sent;
    };
    // With prnZMf alone the ESD receives 0x02, and adding prnZ24h gives 0x03. The two cases differ
    // only in the low bit.
    for (const Case& c : {Case{false, true, 0x02}, Case{true, true, 0x03}}) {
        control<QCheckBox>("chkPrnZ24h").setChecked(c.prnZ24h);
        control<QCheckBox>("chkPrnZMf").setChecked(c.prnZMf);
        clickAndWait("btnWriteOptions");
        EXPECT_EQ(gui_.esd().snapshot().options, c.sent);
        EXPECT_EQ(lastInfo(), "Write Options to ESD OK");
    }
    // An empty box leaves no ESD selected, and the write then reports Fail.
    control<QComboBox>("cbSelectEsd").clear();
    clickAndWait("btnWriteOptions");
    EXPECT_EQ(lastInfo(), "Write Options to ESD Fail") << "no ESD selected";
}

TEST_F(EsdSettingsPageTest, TheUsbListFollowsTheAttachedDevicesAndKeepsAnUnchangedSelection) {
    auto& devices = control<QComboBox>("cbUsbDevice");
    attached_ = {"hid-1", "hid-2"};
    // WaitFor polls until the page's own periodic refresh shows both devices. That refresh leaves
    // the editor in Browse.
    ASSERT_TRUE(WaitFor([&] { return devices.count() == 2; })) << "the two-second refresh";
    EXPECT_EQ(page_.esdEditor().mode(), EsdSetEditor::Mode::Browse) << "a refresh is no edit";
    devices.setCurrentIndex(1);
    // The same devices in a new order count as unchanged, so the items keep their order and the
    // selection stays.
    attached_ = {"hid-2", "hid-1"};
    page_.refreshUsbDevices();
    EXPECT_EQ(devices.itemText(0), "hid-1") << "the same devices leave the list alone";
    EXPECT_EQ(devices.currentText(), "hid-2");
    // A different set of devices replaces the items.
    attached_ = {"hid-3"};
    page_.refreshUsbDevices();
    ASSERT_EQ(devices.count(), 1);
    EXPECT_EQ(devices.itemText(0), "hid-3");
}

TEST(SettingsCommandsTest, EachCommandOpensItsPageInItsPlace) {
    seal::test::ForgetQtWarnings();
    GuiStation gui;
    auto& window = gui.window();
    window.restore();
    struct Case {
        const char* command;
        const char* hint;
        const char* sheet;
        const char* caption;
    };
    // Each command carries its hint as the status tip, and triggering it makes its page current
    // under the given tab caption.
    for (const Case& c : {Case{"actEsdSettings", "ESD settings", "tsEsdSettings", "ESD Settings"},
                          Case{"actParameter", "Head and tail information settings", "tsParameter", "Parameter"}}) {
        QAction& command = window.command(c.command);
        EXPECT_EQ(command.statusTip(), c.hint);
        command.trigger();
        QWidget* current = window.pages().currentWidget();
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(current->objectName(), c.sheet);
        EXPECT_EQ(window.pages().tabText(window.pages().currentIndex()), c.caption);
    }
    // Whichever opened first, the pages keep their order.
    ASSERT_EQ(window.pages().count(), 4);
    // The four pages sit in this order whichever command opened its page first.
    const QStringList order{"tsOperations", "tsParameter", "tsEsdSettings", "tsLog"};
    for (int i = 0; i < order.size(); ++i) {
        EXPECT_EQ(window.pages().widget(i)->objectName(), order[i]) << i;
    }
    // Triggering a command again reuses its page instead of adding one.
    window.command("actEsdSettings").trigger();
    EXPECT_EQ(window.pages().count(), 4) << "a page opens once";

    // Switching to Greek recaptions the ESD settings tab, and switching back to English restores
    // its caption.
    window.switchLanguage(seal::station::kLanguageGreek);
    EXPECT_NE(window.pages().tabText(2), "ESD Settings") << "the page follows the language";
    window.switchLanguage(seal::station::kLanguageEnglish);
    EXPECT_EQ(window.pages().tabText(2), "ESD Settings");
    EXPECT_TRUE(seal::test::QtWarnings().isEmpty()) << qPrintable(seal::test::QtWarnings().join("\n"));
}

}  // namespace
