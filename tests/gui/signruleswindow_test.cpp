/*
 * Tests the sign-rules page of the main window against a document road that shares the test
 * station's data, so edits made on the page are checked where the station looks them up. Each test
 * starts from a fresh GuiStation, a DocumentRoad built on that station and a temporary folder. The
 * test drives the page through its accessors, pushes buttons by object name and sends key presses
 * to the main window. It then reads the results back through the road's text-rule cache or through
 * the rules stored in the station's data.
 */
#include "sealdesk/gui/signruleswindow.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/locale.h"
#include "sealdesk/road/documentroad.h"
#include "tests/gui/guistation.h"
#include "tests/gui/qtwarnings.h"

namespace {

using seal::station::TTextRule;
using seal::test::GuiStation;

// The Training Setup page over a station whose document road keeps the text
// rules, as the program runs it (the road's threads are not started).
class SignRulesPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        gui_.window().restore();
    }

    // The first call to this is what creates the page, so a test that must see the page absent
    // checks signRulesWindow() before calling page().
    seal::gui::SignRulesWindow& page() { return gui_.window().openSignRules(); }

    // The rule the station's cache finds for an invoice of these bytes.
    std::optional<TTextRule> ruleFor(const std::string& invoice) {
        // The cache looks a rule up from a file path, so the invoice bytes go through a file;
        // every call reuses one name, and only the latest bytes count.
        const auto path = temp_.write("Invoice0001.txt", invoice);
        TTextRule rule;
        // A miss becomes nullopt, so a test can state "no rule matches" as
        // EXPECT_FALSE(ruleFor(...)).
        if (!road_.TextRules().FindTextRule(path.string(), rule)) {
            return std::nullopt;
        }
        return rule;
    }

    void press(int key, Qt::KeyboardModifiers modifiers) {
        // Keys go to the main window rather than the page, and processEvents lets the resulting
        // handling finish before the test looks at the page.
        QTest::keyClick(&gui_.window(), static_cast<Qt::Key>(key), modifiers);
        QApplication::processEvents();
    }

    // Buttons are found by object name, so these names must match the ones the page gives its
    // buttons.
    void click(const char* button) { page().findChild<QPushButton*>(button)->click(); }

    GuiStation gui_;
    // road_ is built from gui_.station(), so gui_ must stay declared above it for the station to
    // exist first.
    seal::station::DocumentRoad road_{gui_.station()};
    seal::test::TempDir temp_;
};

TEST_F(SignRulesPageTest, TheSystemMenusSignRulesCommandOpensTheTrainingSetupPage) {
    auto* system = gui_.window().menuBar()->findChild<QMenu*>("mnuSystem");
    ASSERT_NE(system, nullptr);
    EXPECT_TRUE(system->actions().contains(&gui_.window().command("actSignRules")));
    EXPECT_EQ(gui_.window().command("actSignRules").statusTip(), "Sign rule settings");
    EXPECT_EQ(gui_.window().signRulesWindow(), nullptr) << "created on first use";

    gui_.window().command("actSignRules").trigger();
    ASSERT_NE(gui_.window().signRulesWindow(), nullptr);
    auto& pages = gui_.window().pages();
    EXPECT_EQ(pages.currentWidget()->objectName(), "tsTrainingSetup");
    EXPECT_EQ(pages.tabText(pages.currentIndex()), "Sign Rules Setup");
    EXPECT_EQ(pages.tabText(pages.count() - 1), "Log") << "the Log page stays last";
    EXPECT_EQ(page().eTypeChoice().itemText(0), "Split string");
    // The ESD choice is filled from the station, so its first entry is the test station's serial.
    EXPECT_EQ(page().esdChoice().itemText(0).toStdString(), gui_.serial());
}

TEST_F(SignRulesPageTest, ARuleEditedAndAppliedIsFoundByTheStationsCache) {
    page().addDocumentType();
    page().docTypeField().setText("receipt");
    page().addKey();
    page().keys().item(0, 2)->setText("RECEIPT NO");
    page().eTypeChoice().setCurrentIndex(0);
    page().splitStringField().setText("#E#");
    EXPECT_FALSE(ruleFor("RECEIPT NO 1\n#E#data")) << "nothing is applied yet";

    click("btnApply");
    auto rule = ruleFor("RECEIPT NO 1\n#E#data");
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->DocType, "receipt");
    EXPECT_EQ(rule->eType, seal::station::kETypeSplitString);
    EXPECT_EQ(rule->eStr, "#E#");
    EXPECT_EQ(rule->EsdNo, gui_.serial());
    // The test never picks a code page, so the stored rule takes CP1253, the only one the page
    // offers by default.
    EXPECT_EQ(rule->cpSrc, "CP1253");
    EXPECT_FALSE(ruleFor("INVOICE 1\n#E#data")) << "the include key must occur";
    ASSERT_EQ(page().documentTypes().rowCount(), 1);
    // Column 0 shows a row number counted from 1, and column 1 shows the type name.
    EXPECT_EQ(page().documentTypes().item(0, 0)->text(), "1");
    EXPECT_EQ(page().documentTypes().item(0, 1)->text(), "receipt");

    // An exclude key and the delimiters, stored with the eFile page's Save.
    page().addKey();
    ASSERT_EQ(page().keys().rowCount(), 2);
    page().keys().item(1, 2)->setText("VOID");
    // A key's kind is a combo box held as the cell widget of column 1; index 1 makes it an exclude
    // key, as the check on RuleKindId below shows.
    qobject_cast<QComboBox*>(page().keys().cellWidget(1, 1))->setCurrentIndex(1);
    // Index 1 of the type choice is user define, and index 1 of the search choice stores
    // kEFlagPosLast; both are checked on the rule below.
    page().eTypeChoice().setCurrentIndex(1);
    page().flagBeginField().setText("<E>");
    page().flagEndField().setText("</E>");
    page().columnSplitField().setText(";");
    page().searchChoice().setCurrentIndex(1);
    click("btnSave");
    // The rule now finds the invoice by its include key and its begin flag, with the column field
    // stored as eFlagSep.
    rule = ruleFor("RECEIPT NO 2\n<E>data</E>");
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->eType, seal::station::kETypeUserDefine);
    EXPECT_EQ(rule->eFlagPos, seal::station::kEFlagPosLast);
    EXPECT_EQ(rule->eFlagStd, "<E>");
    EXPECT_EQ(rule->eFlagSep, ";");
    ASSERT_EQ(rule->items.size(), 2u);
    EXPECT_EQ(rule->items[1].RuleKindId, seal::station::kRuleKindExclude);
    EXPECT_FALSE(ruleFor("RECEIPT NO 2 VOID\n<E>data</E>")) << "the exclude key rejects it";

    // Deleting asks first; No keeps the rule.
    const auto answer = [](bool yes) {
        return [yes](QWidget& modal) {
            auto* box = qobject_cast<QMessageBox*>(&modal);
            ASSERT_NE(box, nullptr);
            box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        };
    };
    // AnswerModal returns the class name of the modal it answered, which proves the delete asked
    // before acting.
    EXPECT_EQ(seal::test::AnswerModal([&] { click("btnTypeDelete"); }, answer(false)), "QMessageBox");
    // A different invoice number still matches, because only the include key and the flags are
    // tested.
    EXPECT_TRUE(ruleFor("RECEIPT NO 3\n<E>data</E>"));
    seal::test::AnswerModal([&] { click("btnTypeDelete"); }, answer(true));
    EXPECT_EQ(page().documentTypes().rowCount(), 0);
    EXPECT_FALSE(ruleFor("RECEIPT NO 3\n<E>data</E>")) << "the cache lost the deleted rule";
}

TEST_F(SignRulesPageTest, TheCodePageKeyTogglesCp737OnceTheWindowExists) {
    // Key clicks land on the active window, so the test waits for activation before the first
    // press.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&gui_.window())) << "the keys go to the active window";
    const auto ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
    // Before the page exists the shortcut has nothing to change and must not create the page
    // either.
    press(Qt::Key_5, ctrlAlt);
    EXPECT_EQ(gui_.window().signRulesWindow(), nullptr) << "the key opens nothing";

    auto& codePages = page().codePageChoice();
    ASSERT_EQ(codePages.count(), 1);
    EXPECT_EQ(codePages.itemText(0), "CP1253");
    press(Qt::Key_5, ctrlAlt);
    ASSERT_EQ(codePages.count(), 2);
    EXPECT_EQ(codePages.itemText(1), "CP737");
    // Ctrl+Alt with the keypad's 5 counts as the same shortcut, so this press removes CP737 again.
    press(Qt::Key_5, ctrlAlt | Qt::KeypadModifier);
    EXPECT_EQ(codePages.count(), 1) << "the keypad's 5 toggles it back";
    press(Qt::Key_5, Qt::ControlModifier);
    EXPECT_EQ(codePages.count(), 1) << "Ctrl+5 alone is no code-page key";

    // Offered, CP737 can be chosen and stored.
    page().addDocumentType();
    // The list holds one entry at this point, so this press offers CP737 again and index 1 selects
    // it.
    press(Qt::Key_5, ctrlAlt | Qt::KeypadModifier);
    codePages.setCurrentIndex(1);
    click("btnApply");
    // LoadTextRules reads what the station stored, so this checks the saved rule, not just the
    // combo box.
    EXPECT_EQ(gui_.station().data().LoadTextRules().documents.at(0).cpSrc, "CP737");

    // Showing the page again offers CP1253 alone.
    gui_.window().openLog();
    // Leaving the page and showing it again rebuilds the code-page list with CP1253 alone.
    gui_.window().openSignRules();
    EXPECT_EQ(codePages.count(), 1);
    EXPECT_EQ(codePages.currentIndex(), -1) << "a code page no longer offered shows none";
    // Applying while nothing is selected must keep the stored CP737 rather than clear it.
    click("btnApply");
    EXPECT_EQ(gui_.station().data().LoadTextRules().documents.at(0).cpSrc, "CP737") << "and is kept";
}

TEST_F(SignRulesPageTest, CaptionsComeFromEitherLanguageAndStoreTheSameCodes) {
    // The row is stored with English captions only, before the page is opened in Greek.
    gui_.station().data().InsertRuleRow("TxtDocType", {{"DocType", "ticket"},
                                                       {"eTypeCap", "User define"},
                                                       {"eFlagPosCap", "Search From Last"}});
    gui_.window().switchLanguage(seal::station::kLanguageGreek);
    auto& rules = page();
    EXPECT_EQ(rules.findChild<QPushButton*>("btnApply")->text(), "Εφαρμογή");
    EXPECT_EQ(rules.windowTitle(), "Ρύθμιση κανόνων σήμανσης");
    const QString greekSplit = rules.eTypeChoice().itemText(0);
    EXPECT_NE(greekSplit, "Split string");
    // The Greek list selects the entries matching the stored English captions, so matching goes by
    // meaning, not by caption text.
    EXPECT_EQ(rules.eTypeChoice().currentIndex(), 1);
    EXPECT_EQ(rules.searchChoice().currentIndex(), 1);
    EXPECT_EQ(gui_.station().data().LoadTextRules().documents.at(0).eTypeCap, seal::Text("seTypeUserDefine"))
        << "shown, the rules carry the current language's captions";

    rules.eTypeChoice().setCurrentIndex(0);
    click("btnApply");
    auto stored = gui_.station().data().LoadTextRules().documents.at(0);
    // The stored value is a code, so a caption chosen in either language saves the same value.
    EXPECT_EQ(stored.eType, seal::station::kETypeSplitString) << "a Greek caption stores its code";
    EXPECT_EQ(stored.eFlagPos, seal::station::kEFlagPosLast);

    gui_.window().switchLanguage(seal::station::kLanguageEnglish);
    EXPECT_EQ(rules.findChild<QPushButton*>("btnApply")->text(), "Apply");
    EXPECT_EQ(rules.eTypeChoice().itemText(0), "Split string");
    // Switching language on an open page retranslates the captions and keeps the chosen entry.
    EXPECT_EQ(rules.eTypeChoice().currentIndex(), 0);
}

}  // namespace
