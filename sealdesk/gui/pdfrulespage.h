#pragma once

// The "PDF" page of the sign-rules window: kinds of PDF document described
// over a sample. The user opens a sample PDF, whose pages are drawn as images
// (Temp/Image<n>.png) and saved one by one (Temp/pdfPage<n>.pdf); on a page
// image the signature's place is set with the mouse, and areas drawn with the
// left button become a key's area and the text of the words inside it. A
// key's data area belongs to a total: a "Document Key" row shows none. The
// rows go to DocType and DocTypeItem through the data module; Apply stores the
// kind's fields and has the station read the PDF rules again.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPoint>
#include <QSpinBox>
#include <QTableWidget>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "sealdesk/core/pdfwords.h"
#include "sealdesk/core/signrules.h"
#include "sealdesk/core/station.h"
#include "sealdesk/core/stationview.h"
#include "sealdesk/gui/pdfsample.h"
#include "sealdesk/gui/rulewidgets.h"

namespace seal::gui {

class PdfPageView;

class PdfRulesPage final : public QWidget {
    Q_OBJECT

public:
    PdfRulesPage(station::Station& station, station::StationView& ui, QWidget* parent = nullptr);

    // The rules read again and the printers offered afresh.
    void refresh();
    // The grids' headers in the current language (the window captions the rest).
    void recaption();

    // "Select": asks for a sample, then opens it.
    void selectSample();
    // The previous sample's page files removed, every page of this one drawn
    // and saved, page 1 shown. False when the file is no readable PDF (the
    // page spinner stays off then).
    bool openSample(const std::string& path);
    // The page's file named, its image shown, its words listed and written to Temp/pdfText.txt.
    void showPage(int page);
    // "Set Position": the next press on the page image places the signature.
    void armPlacement();
    // What a press at this pixel of the page image stores: SignPosition "x/y" in points.
    void placeSignature(QPoint pixel);
    // What an area drawn between these pixels stores: the key's or the data's
    // area and text on the selected key row (a new row when none is
    // selected), the page, then both "Set Area" boxes cleared. Nothing while
    // neither box is ticked.
    void drawArea(QPoint press, QPoint release);

    void apply();
    void addDocumentType();
    void deleteDocumentType();
    void addKey();
    void deleteKey();

    QTableWidget& documentTypes() { return *types_; }
    QTableWidget& keys() { return *keys_; }
    QTableWidget& words() { return *wordGrid_; }
    QLineEdit& docTypeField() { return *docType_; }
    QComboBox& printerChoice() { return *printer_; }
    QLineEdit& signPositionField() { return *signPosition_; }
    QCheckBox& signSplitBox() { return *signSplit_; }
    QCheckBox& saveCopyBox() { return *saveCopy_; }
    QSpinBox& copyNumberField() { return *copyNum_; }
    QCheckBox& originalMarkBox() { return *originalMark_; }
    QLineEdit& originalTextField() { return *originalText_; }
    QCheckBox& copyMarkBox() { return *copyMark_; }
    QLineEdit& copyTextField() { return *copyText_; }
    QLineEdit& signTypeField() { return *signType_; }
    QComboBox& signPageChoice() { return *signPage_; }
    QSpinBox& signFontSizeField() { return *signFontSize_; }
    QComboBox& pageRotateChoice() { return *pageRotate_; }
    QCheckBox& keyAreaBox() { return *keyArea_; }
    QCheckBox& dataAreaBox() { return *dataArea_; }
    QSpinBox& pageSpin() { return *page_; }
    PdfPageView& pageView() { return *view_; }
    QLabel& pageFileLabel() { return *pageFile_; }
    QLabel& progressLabel() { return *progress_; }

private:
    QWidget* buildTypeList();
    QWidget* buildTypeFields();
    QWidget* buildKeyGrid();
    QWidget* buildSampleView();
    void reloadRules(std::int64_t selectDtid, int selectItemid = 0);
    void showRule();
    void storeRule();
    void storeKeyType(int row);
    void showKeyData(int row, const station::TPdfRuleItem& key);
    const station::TPdfRule* currentRule() const;
    std::string tempFolder() const;

    station::Station& station_;
    RuleStore store_;
    std::vector<station::TPdfRule> rules_;
    PdfSample sample_;
    std::vector<station::TPdfWord> pageWords_;
    station::TPageOrientation orientation_ = station::TPageOrientation::Portrait;
    bool filling_ = false;  // the editors are being filled from a row, not edited
    QTableWidget* types_;
    QLineEdit* docType_;
    QComboBox* printer_;
    QLineEdit* signPosition_;
    QCheckBox* signSplit_;
    QCheckBox* saveCopy_;
    QSpinBox* copyNum_;
    QCheckBox* originalMark_;
    QLineEdit* originalText_;
    QCheckBox* copyMark_;
    QLineEdit* copyText_;
    QLineEdit* signType_;
    QComboBox* signPage_;
    QSpinBox* signFontSize_;
    QComboBox* pageRotate_;
    QTableWidget* keys_;
    QCheckBox* keyArea_;
    QCheckBox* dataArea_;
    QSpinBox* page_;
    QLabel* pageFile_;
    QLabel* progress_;
    PdfPageView* view_;
    QTableWidget* wordGrid_;
};

}  // namespace seal::gui
