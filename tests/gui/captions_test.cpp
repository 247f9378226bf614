// Every caption the windows have is in both shipped language files. The keys
// come from the windows themselves: in write mode (the station's FlagSetLang)
// every window the main window can open writes the keys it reads into a
// scratch file, and that file is held against the shipped ones. The walk
// knows no window by name, so a window added later is checked as well.

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/locale.h"
#include "platform/ini.h"
#include "tests/gui/guistation.h"
#include "tests/support/tempdir.h"

namespace {

const std::filesystem::path kDataDir = SEAL_DATA_DIR;

// The commands of a menu and its sub-menus.
void collectCommands(const QMenu& menu, std::vector<QAction*>& commands) {
    for (QAction* action : menu.actions()) {
        if (action->menu() != nullptr) {
            collectCommands(*action->menu(), commands);
        } else if (!action->isSeparator()) {
            commands.push_back(action);
        }
    }
}

// A choice of an exclusive group (the language) changes the open file; every
// other command opens its window.
bool switchesLanguage(const QAction& action) {
    return action.actionGroup() != nullptr && action.actionGroup()->isExclusive();
}

void closeModal(QWidget& modal) {
    if (auto* box = qobject_cast<QMessageBox*>(&modal)) {
        // A question answered in the way that changes nothing.
        QAbstractButton* no = box->button(QMessageBox::No);
        (no != nullptr ? no : box->button(QMessageBox::Cancel))->click();
    } else if (auto* dialog = qobject_cast<QDialog*>(&modal)) {
        dialog->reject();
    }
}

// Opens every window of the main window's menus (a modal one is closed once
// up) and re-captions every window then open.
void openEveryWindow(seal::gui::MainWindow& window) {
    std::vector<QAction*> commands;
    for (QAction* top : window.menuBar()->actions()) {
        if (top->menu() != nullptr) {
            collectCommands(*top->menu(), commands);
        }
    }
    for (QAction* command : commands) {
        if (command->isVisible() && !switchesLanguage(*command)) {
            seal::test::AnswerModal([&] { command->trigger(); }, closeModal);
            QApplication::processEvents();
        }
    }
    window.recaption();
}

TEST(CaptionCompletenessTest, BothLanguageFilesHoldEveryCaptionOfEveryWindow) {
    seal::test::GuiStation gui;
    gui.window().restore();
    seal::test::TempDir temp;
    const auto written = temp.path() / "windows.lng";
    seal::Language().openFile(written);
    seal::Language().setWriteMode(true);
    openEveryWindow(gui.window());
    seal::Language().setWriteMode(false);
    seal::Language().selectLanguage(gui.home(), gui.station().config().Language);

    const seal::IniFile windows(written);
    // The walk saw the windows: the main window's own caption and a command's hint.
    EXPECT_EQ(windows.readString("MainForm", "CaptionB", ""), "Oxmar KX8 Greece V1.008");
    EXPECT_EQ(windows.readString("MainForm", "actOperations.Hint", ""), "Operations");

    std::string missing;
    for (const char* file : {"Sealdesk_en.lng", "Sealdesk_gk.lng"}) {
        const seal::IniFile shipped(kDataDir / file);
        for (const auto& section : windows.sections()) {
            const auto present = shipped.keys(section);
            for (const auto& key : windows.keys(section)) {
                const bool found = std::any_of(present.begin(), present.end(), [&](const std::string& name) {
                    return strcasecmp(name.c_str(), key.c_str()) == 0;
                });
                if (!found) {
                    missing += std::string(file) + ": [" + section + "] " + key + "\n";
                }
            }
        }
    }
    EXPECT_TRUE(missing.empty()) << "keys the windows read that a language file lacks:\n" << missing;
}

}  // namespace
