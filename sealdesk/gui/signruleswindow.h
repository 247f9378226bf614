#pragma once

// The "Sign Rules Setup" window (the Training Setup page): the rules that
// tell the station how to recognise a text invoice and where its E data lies.
// Its TXT page lists the document types; for the selected one it edits the
// name, ESD and code page ("Document Type"), the way the E data is cut out
// ("eFile Flag Set") and the keys that recognise the document ("Field Key
// Set"). Rows are stored through the data module, which derives the codes
// from the captions; Apply and Save have the station read the rules again.
// Its PDF page describes PDF documents over a sample (PdfRulesPage).

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>

#include <cstdint>
#include <vector>

#include "sealdesk/core/signrules.h"
#include "sealdesk/core/station.h"
#include "sealdesk/core/stationview.h"
#include "sealdesk/gui/pdfrulespage.h"
#include "sealdesk/gui/rulewidgets.h"

namespace seal::gui {

// The code page the key Ctrl+Alt+5 offers beside CP1253.
inline constexpr const char* kAlternateCodePage = "CP737";

class SignRulesWindow final : public QWidget {
    Q_OBJECT

public:
    SignRulesWindow(station::Station& station, station::StationView& ui, QWidget* parent = nullptr);

    // What showing the window does, also on every change to its tab: the
    // captions of the current language, the rules read again with their
    // captions rewritten, the ESD list and the code pages offered afresh.
    void refresh();
    // The current language's captions, on the window and on the stored rules.
    void recaption();
    // Adds "CP737" to the offered code pages, or removes it when offered.
    void toggleCodePage();

    // Apply ("Document Type") and Save ("eFile Flag Set"): the selected
    // type's fields stored and the rules read again, here and by the station.
    void apply();
    void addDocumentType();
    void deleteDocumentType();
    void addKey();
    void deleteKey();

    QTableWidget& documentTypes() { return *types_; }
    QTableWidget& keys() { return *keys_; }
    QLineEdit& docTypeField() { return *docType_; }
    QComboBox& esdChoice() { return *esd_; }
    QComboBox& codePageChoice() { return *codePage_; }
    QComboBox& eTypeChoice() { return *eType_; }
    QLineEdit& splitStringField() { return *eStr_; }
    QCheckBox& hexBox() { return *hex_; }
    QLineEdit& flagBeginField() { return *eFlagStd_; }
    QLineEdit& flagEndField() { return *eFlagEtd_; }
    QLineEdit& columnSplitField() { return *eFlagSep_; }
    QComboBox& searchChoice() { return *eFlagPos_; }
    PdfRulesPage& pdfPage() { return *pdf_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildTxtPage();
    QWidget* buildDocumentTypePage();
    QWidget* buildEFilePage();
    QWidget* buildKeyGrid();
    void fillChoices();
    void reloadRules(std::int64_t selectDtid);
    void showRule();
    void storeRule();
    void storeKey(int row);
    const station::TTextRule* currentRule() const;

    station::Station& station_;
    RuleStore store_;
    std::vector<station::TTextRule> rules_;
    bool filling_ = false;  // the editors are being filled from a row, not edited
    QTableWidget* types_;
    QLineEdit* docType_;
    QComboBox* esd_;
    QComboBox* codePage_;
    QComboBox* eType_;
    QLineEdit* eStr_;
    QCheckBox* hex_;
    QLineEdit* eFlagStd_;
    QLineEdit* eFlagEtd_;
    QLineEdit* eFlagSep_;
    QComboBox* eFlagPos_;
    QTableWidget* keys_;
    PdfRulesPage* pdf_;
};

}  // namespace seal::gui
