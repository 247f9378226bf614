// Set Header: the six receipt header lines of an ESD, each with its alignment
// and size, read from the ESD and written to it through an information file.

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryFile>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <map>

#include "sealapi/console/formkit.h"
#include "sealapi/console/pluginhost.h"
#include "sealapi/console/servicedialogs.h"
#include "sealapi/sealapi.h"

namespace seal::console {
namespace {

// Six header rows; kInfoSection is the section name used both when parsing the file the ESD fills
// and when building the file written back to it.
constexpr int kLines = 6;
constexpr auto kInfoSection = "KX8";

struct HeaderRow {
    QLineEdit* text = nullptr;
    QComboBox* alignment = nullptr;  // 0 centre, 1 left, 2 right
    QComboBox* size = nullptr;       // 0 normal, 1 bold
};

// The ESD prints CP1253; the file carries its bytes.
QByteArray toDeviceBytes(const QString& text) {
    QStringEncoder greek("windows-1253");
    // If the encoder is unavailable, the text falls back to Latin-1, in which characters it cannot
    // represent become '?'.
    return greek.isValid() ? QByteArray(greek(text)) : text.toLatin1();
}

// The keys of the information file's section (a line's own "=" stays in its value).
std::map<QString, QByteArray> readInfoSection(const QString& path) {
    std::map<QString, QByteArray> values;
    QFile file(path);
    // A file that cannot be opened yields an empty map, so every row is read as empty text with
    // index 0.
    if (!file.open(QIODevice::ReadOnly)) {
        return values;
    }
    bool inSection = false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith('[')) {
            // A header line such as "[kx8]" is compared without its brackets and without regard to
            // case; any other header ends the section.
            inSection = line.mid(1, line.size() - 2).compare(kInfoSection, Qt::CaseInsensitive) == 0;
        } else if (const qsizetype eq = line.indexOf('='); inSection && eq > 0) {
            // Keys are stored in lower case, and the value is everything after the first '='. For
            // example, "Head1=a=b" gives key "head1" and value "a=b". A line starting with '=' is
            // skipped, and a repeated key keeps its last value.
            values[QString::fromLatin1(line.left(eq)).toLower()] = line.mid(eq + 1);
        }
    }
    return values;
}

// A fresh working file in the temporary folder, removed with the object.
bool makeWorkingFile(QTemporaryFile& file) {
    // The XXXXXX part is replaced with unique characters, and the file is deleted when the
    // QTemporaryFile in the click handler goes out of scope.
    file.setFileTemplate(QDir::tempPath() + QStringLiteral("/htInfoXXXXXX.tmp"));
    return file.open();
}

void alignEdit(const HeaderRow& row) {
    static const Qt::Alignment kAlign[] = {Qt::AlignHCenter, Qt::AlignLeft, Qt::AlignRight};
    // An index of -1 from an empty combo is raised to 0, which is centre.
    row.text->setAlignment(kAlign[std::max(0, row.alignment->currentIndex())] | Qt::AlignVCenter);
}

}  // namespace

void RunSetHeader(QWidget* parent, const QString& serial) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("DllSetHeader"));
    PrepareToolDialog(&dialog, QStringLiteral("Set Header"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* grid = new QGridLayout;
    const QStringList alignments{HostText("sAlignmentCenter"), HostText("sAlignmentLeft"), HostText("sAlignmentRight")};
    const QStringList sizes{HostText("sSizeNormal"), HostText("sSizeBold")};
    std::array<HeaderRow, kLines> rows;
    for (int i = 0; i < kLines; ++i) {
        const QString n = QString::number(i + 1);
        HeaderRow& row = rows[static_cast<std::size_t>(i)];
        row.text = new QLineEdit(&dialog);
        row.text->setObjectName(QStringLiteral("edtHead") + n);
        row.alignment = new QComboBox(&dialog);
        row.alignment->setObjectName(QStringLiteral("cmbAlignment") + n);
        row.alignment->addItems(alignments);
        row.size = new QComboBox(&dialog);
        row.size->setObjectName(QStringLiteral("cmbSize") + n);
        row.size->addItems(sizes);
        // The row is captured by value (three pointers), so the lambda stays valid after the
        // loop's reference is gone.
        QObject::connect(row.alignment, &QComboBox::currentIndexChanged, &dialog, [row] { alignEdit(row); });
        alignEdit(row);
        grid->addWidget(row.text, i, 0);
        grid->addWidget(row.alignment, i, 1);
        grid->addWidget(row.size, i, 2);
    }
    layout->addLayout(grid);
    const std::vector<QPushButton*> actions = AddButtonRow(
        &dialog, layout,
        {{"btnRead", "Read Header Information From ESD"}, {"btnWrite", "Write Header Information To ESD"}});
    QPushButton* read = actions[0];
    QPushButton* write = actions[1];
    // The handlers capture dialog, rows and serial by reference, which holds because they run only
    // while dialog.exec() is on the stack.
    QObject::connect(read, &QPushButton::clicked, &dialog, [&] {
        QTemporaryFile file;
        if (!makeWorkingFile(file) ||
            GetEsdInfo(ToLibraryText(serial).c_str(), QFile::encodeName(file.fileName()).constData()) != 0) {
            ShowInfo(&dialog, QStringLiteral("Read Header Fail"));
            return;
        }
        const auto values = readInfoSection(file.fileName());
        const auto value = [&](const QString& key) {
            const auto found = values.find(key);
            return found == values.end() ? QByteArray() : found->second;
        };
        for (int i = 0; i < kLines; ++i) {
            const QString n = QString::number(i + 1);
            HeaderRow& row = rows[static_cast<std::size_t>(i)];
            // A missing key gives empty bytes, so that line is cleared.
            row.text->setText(FromLibraryText(value(QStringLiteral("head") + n).toStdString()));
            // A missing or non-numeric value reads as 0, and values are clamped; for example,
            // alignment "5" becomes 2 and size "-1" becomes 0.
            row.alignment->setCurrentIndex(std::clamp(value(QStringLiteral("alignment") + n).toInt(), 0, 2));
            row.size->setCurrentIndex(std::clamp(value(QStringLiteral("size") + n).toInt(), 0, 1));
        }
    });
    QObject::connect(write, &QPushButton::clicked, &dialog, [&] {
        QTemporaryFile file;
        bool done = makeWorkingFile(file);
        if (done) {
            QByteArray content = QByteArray("[") + kInfoSection + "]\r\n";
            for (int i = 0; i < kLines; ++i) {
                const QByteArray n = QByteArray::number(i + 1);
                const HeaderRow& row = rows[static_cast<std::size_t>(i)];
                // A line break would start another key; the ESD's line has none.
                const QString text = row.text->text().remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
                // For each line the file holds head, alignment and size keys in that order, with
                // CRLF line ends, matching the keys the read side looks up.
                content += "head" + n + "=" + toDeviceBytes(text) + "\r\n";
                content += "alignment" + n + "=" + QByteArray::number(row.alignment->currentIndex()) + "\r\n";
                content += "size" + n + "=" + QByteArray::number(row.size->currentIndex()) + "\r\n";
            }
            // The file stays open, so every byte must be written and flushed before the library
            // reads the same path.
            done = file.write(content) == content.size() && file.flush();
        }
        const QByteArray path = QFile::encodeName(file.fileName());
        // If the working file could not be made or written, the short-circuit skips WriteHeadInfo
        // and the dialog reports failure.
        done = done && WriteHeadInfo(ToLibraryText(serial).c_str(), path.constData()) == 0;
        ShowInfo(&dialog, done ? QStringLiteral("Write Header OK") : QStringLiteral("Write Header Fail"));
    });
    Localize(&dialog, "DllSetHeader");
    dialog.exec();
}

}  // namespace seal::console
