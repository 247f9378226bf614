// guishots: pictures of the station's windows for people to look at. Runs the
// station with its windows on a prepared home under a real display (Xvfb with
// a tray host), opens every page and window in turn and saves what the screen
// shows, whole, as PNG files:
//
//   guishots --home DIR --out DIR --language 0|1 --prefix NAME
//
// The windows are opened as their commands open them; a modal one is
// photographed once it is up and then cancelled.

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <iostream>
#include <string>

#include "common/locale.h"
#include "sealdesk/core/station.h"
#include "common/pubfunc.h"
#include "sealdesk/gui/ereportwindow.h"
#include "sealdesk/gui/esdstatusdialog.h"
#include "sealdesk/gui/exitcodedialog.h"
#include "sealdesk/gui/finreportwindow.h"
#include "sealdesk/gui/inputlastzsenddialog.h"
#include "sealdesk/gui/mainwindow.h"
#include "sealdesk/gui/startfailure.h"
#include "sealdesk/gui/pdfpageview.h"
#include "sealdesk/gui/pdfrulespage.h"
#include "sealdesk/gui/readfiscalrptdialog.h"
#include "sealdesk/gui/uithreadview.h"
#include "sealdesk/road/signjournal.h"

namespace {

using namespace seal;

struct Options {
    std::string home;
    QString out;
    int language = 0;
    QString prefix;
};

// Lets the display catch up: events for a while, with the given condition met.
void settle(int ms, const std::function<bool()>& until = [] { return true; }) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < ms || (!until() && elapsed.elapsed() < 10000)) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

class Camera {
public:
    explicit Camera(Options options) : options_(std::move(options)) {}
    void take(const QString& name) {
        settle(400);
        const QString file = options_.out + "/" + options_.prefix + "-" + name + ".png";
        if (!QGuiApplication::primaryScreen()->grabWindow(0).save(file)) {
            std::cerr << "guishots: cannot write " << file.toStdString() << "\n";
            failed_ = true;
        }
        std::cout << file.toStdString() << "\n";
    }
    // A modal window as its command opens it: the picture once it is up
    // (after prepare), then it is closed with No or Cancel.
    void takeModal(const QString& name, const std::function<void()>& open,
                   const std::function<void(QWidget&)>& prepare = [](QWidget&) {}) {
        QTimer::singleShot(0, [&] {
            settle(0, [] { return QApplication::activeModalWidget() != nullptr; });
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr) {
                std::cerr << "guishots: " << name.toStdString() << " did not open\n";
                failed_ = true;
                return;
            }
            prepare(*modal);
            take(name);
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                if (QAbstractButton* no = box->button(QMessageBox::No)) {
                    no->click();
                } else {
                    box->button(QMessageBox::Ok)->click();  // a box that only informs
                }
            } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                dialog->reject();
            }
        });
        open();
    }
    bool failed() const { return failed_; }

private:
    Options options_;
    bool failed_ = false;
};

// The Report page as a person uses it: X and then Z from the toolbar, each
// window the run opens photographed and answered as a person would (a
// question with Yes, "Input Last Z Send" with 0 when nothing was sent yet, a
// message with OK), then the page with the day's S file listed.
void reportShots(gui::MainWindow& window, Camera& camera, const std::string& serial) {
    gui::ReportPage& report = window.openReport();
    int shown = 0;
    bool answering = false;
    QPointer<QWidget> answered;  // a new window may come up where a closed one was
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal == answered || answering) {
            return;
        }
        answering = true;
        answered = modal;
        camera.take(QString("report-asks-%1").arg(++shown));
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            QAbstractButton* yes = box->button(QMessageBox::Yes);
            (yes != nullptr ? yes : box->button(QMessageBox::Ok))->click();
        } else if (auto* lastZ = qobject_cast<gui::InputLastZSendDialog*>(modal)) {
            lastZ->numberField().setValue(0);
            lastZ->accept();
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->accept();
        }
        answering = false;
    });
    poll.start();
    for (const char* command : {"actX", "actZ"}) {
        window.command(command).trigger();
        camera.take(QString("report-") + command + "-running");
        settle(0, [&] { return !report.running() && QApplication::activeModalWidget() == nullptr; });
    }
    poll.stop();
    window.confirmWindow().close();
    camera.take("report");
    // The question of a first upload, which a later run no longer asks.
    camera.takeModal("lastzsend", [&] { window.askLastZSend(serial); });
}

// The Operation page with a document held for a person: a fixture entry in
// the journal, taken out again after the picture so that the other pictures
// (and the other language's run) show the station as it was.
void heldShot(gui::OperationPage& operations, Camera& camera, const std::string& home, const std::string& serial) {
    station::SignJournal journal(home);
    station::TJournalEntry entry;
    entry.command = home + "Request/Command0003.txt";
    entry.invoice = home + "Request/Invoice0003.txt";
    entry.answer = home + "Answer/Answer0003.txt";
    entry.esdNo = serial;
    const std::int64_t id = journal.BeginSigning(entry);
    constexpr std::time_t kHeldFor = 25 * 60;
    journal.Hold(id, "the ESD's day was closed outside the station while this document was being signed",
                 std::time(nullptr) - kHeldFor);
    operations.heldList().reload();
    operations.heldList().table().selectRow(0);
    camera.take("operations-held");
    journal.Remove(id);
    operations.heldList().reload();
}

// A sample of two pages, an invoice on a portrait page and a delivery note
// on a landscape one, with the words a rule would look for.
void writeSamplePdf(const QString& file) {
    QPdfWriter writer(file);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    writer.setResolution(72);  // painter units are points
    QPainter painter(&writer);
    painter.setFont(QFont("DejaVu Sans", 12));
    const auto lines = [&](const QStringList& texts) {
        int y = 80;
        for (const QString& text : texts) {
            painter.drawText(60, y, text);
            y += 22;
        }
    };
    lines({"GREEK SHOP", "INVOICE No 17", "", "Item 1            10.00", "Item 2             2.40", "",
           "TOTAL             12.40"});
    writer.setPageOrientation(QPageLayout::Landscape);
    writer.newPage();
    lines({"GREEK SHOP", "DELIVERY NOTE 17", "", "Item 1     2 pieces", "Item 2     1 piece"});
}

void sendMouse(QWidget& widget, QEvent::Type type, QPoint at) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent event(type, at, widget.mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

void drag(QWidget& widget, QPoint from, QPoint to) {
    sendMouse(widget, QEvent::MouseButtonPress, from);
    sendMouse(widget, QEvent::MouseMove, to);
    sendMouse(widget, QEvent::MouseButtonRelease, to);
}

// The PDF page over the sample: the signature being placed, a document key
// drawn around the invoice number and a total's key with its data area (a
// document key shows none), then the landscape page.
void pdfRulesShots(gui::SignRulesWindow& signRules, Camera& camera, const std::string& home) {
    auto& pdf = signRules.pdfPage();
    signRules.findChild<QTabWidget*>("pcSignRules")->setCurrentWidget(&pdf);
    if (pdf.documentTypes().rowCount() == 0) {
        pdf.addDocumentType();
        pdf.docTypeField().setText("invoice");
        pdf.signTypeField().setText("Standard");
        pdf.apply();
    }
    const QString sample = QString::fromStdString(home) + "/sample.pdf";
    writeSamplePdf(sample);
    pdf.openSample(sample.toStdString());
    auto& view = pdf.pageView();
    pdf.armPlacement();
    sendMouse(view, QEvent::MouseMove, QPoint(100, 330));
    camera.take("signrules-pdf-position");
    sendMouse(view, QEvent::MouseButtonPress, QPoint(100, 330));
    pdf.keys().setCurrentCell(pdf.keys().rowCount() > 0 ? 0 : -1, 0);
    pdf.keyAreaBox().setChecked(true);
    drag(view, QPoint(95, 158), QPoint(300, 190));
    if (pdf.keys().rowCount() < 2) {
        pdf.addKey();
        qobject_cast<QComboBox*>(pdf.keys().cellWidget(1, 1))->setCurrentText("AMT TOTAL");
        pdf.keyAreaBox().setChecked(true);
        drag(view, QPoint(100, 352), QPoint(195, 384));
        pdf.dataAreaBox().setChecked(true);
        drag(view, QPoint(245, 352), QPoint(370, 384));
    }
    camera.take("signrules-pdf");
    // The key rows, below the rule's fields: the rules' side widened and
    // scrolled down so that both rows show, the total's with its data area.
    auto* sides = pdf.findChild<QSplitter*>(QString(), Qt::FindDirectChildrenOnly);
    const QList<int> sizes = sides->sizes();
    sides->setSizes({sizes[0] + sizes[1] * 3 / 4, sizes[1] / 4});
    pdf.keys().setMinimumHeight(110);
    QApplication::processEvents();
    for (auto* area : pdf.findChildren<QScrollArea*>()) {
        if (area->widget()->isAncestorOf(&pdf.keys())) {
            area->ensureWidgetVisible(&pdf.keys());
        }
    }
    camera.take("signrules-pdf-keys");
    pdf.keys().setMinimumHeight(0);
    sides->setSizes(sizes);
    pdf.pageSpin().setValue(2);
    camera.take("signrules-pdf-landscape");
}

int run(const Options& options) {
    gui::UiThreadView view;
    station::Station station(station::StationOptions{.home = options.home, .view = &view});
    gui::MainWindow window(station);
    view.attach(&window);
    station.start();
    window.switchLanguage(options.language);
    window.show();
    window.startUp();
    Camera camera(options);
    settle(1500, [&] { return window.isHidden(); });
    window.tray().refresh();
    camera.take("tray");

    window.restore();
    window.move(0, 30);
    auto& operations = window.openOperations();
    settle(500, [&] { return !operations.esdPanel().refreshing(); });
    station.post(station::event::ConnectionStatus{station.config().esdList.at(0).EsdNo, " ESD OK"});
    station.drain();
    camera.take("operations");

    QMenu menu;
    menu.addActions(operations.signedList().actions());
    menu.popup(operations.signedList().mapToGlobal(QPoint(60, 40)));
    camera.take("operations-menu");
    menu.close();
    heldShot(operations, camera, options.home, station.config().esdList.at(0).EsdNo);

    reportShots(window, camera, station.config().esdList.at(0).EsdNo);
    auto& signRules = window.openSignRules();
    camera.take("signrules");
    auto* ruleDetails = signRules.findChild<QTabWidget*>("pcTxtDocType");
    ruleDetails->setCurrentIndex(1);
    camera.take("signrules-efile");
    ruleDetails->setCurrentIndex(0);
    pdfRulesShots(signRules, camera, options.home);

    window.openLog();
    camera.take("log");

    auto& parameter = window.openParameter();
    parameter.line(0).setText("GREEK SHOP");
    parameter.line(1).setText(QString::fromUtf8("ΟΔΟΣ ΕΡΜΟΥ 1"));
    parameter.alignment(1).setCurrentIndex(1);
    parameter.size(0).setCurrentIndex(1);
    camera.take("parameter");

    auto& settings = window.openEsdSettings();
    for (int page = 0; page < settings.pages().count(); ++page) {
        settings.pages().setCurrentIndex(page);
        camera.take("esdsettings-" + settings.pages().widget(page)->objectName().mid(2).toLower());
    }

    camera.takeModal("testcode", [&] { window.command("actTest").trigger(); }, [](QWidget& modal) {
        if (auto* code = qobject_cast<gui::ExitCodeDialog*>(&modal)) {
            code->codeField().setText("1234");
        }
    });
    camera.takeModal("about", [&] { window.command("actAbout").trigger(); });

    window.showExtraStatus(station.config().esdList.at(0).EsdNo, "1000300", false);
    camera.take("extrastatus");
    window.extraStatusWindow().close();

    window.showInfo(TextWith("sSet48hZWarnStr", "13/12/2026 09:30"), true);
    camera.take("confirm");
    window.confirmWindow().close();

    camera.takeModal("esdstatus", [&] { window.command("actEsdStatus").trigger(); }, [](QWidget& modal) {
        if (auto* status = qobject_cast<gui::EsdStatusDialog*>(&modal)) {
            status->refresh();
        }
    });
    camera.takeModal("refeed", [&] { window.command("actRefeed").trigger(); });
    camera.takeModal("slipsignature", [&] { window.command("actGetSlipSignature").trigger(); });
    camera.takeModal("zsignature", [&] { window.command("actGetZSignature").trigger(); });
    camera.takeModal("readfiscalrpt", [&] { window.command("actReadFiscalRpt").trigger(); }, [](QWidget& modal) {
        if (auto* read = qobject_cast<gui::ReadFiscalRptDialog*>(&modal)) {
            read->zType().setChecked(true);
        }
    });
    // The reports over the two signed documents, the day closed by the Z above.
    for (const int page : {0, 1}) {
        camera.takeModal(page == 0 ? "ereport" : "ereport-total", [&] { window.command("actEReport").trigger(); },
                         [page](QWidget& modal) {
                             if (auto* report = qobject_cast<gui::EReportWindow*>(&modal)) {
                                 report->search();
                                 report->pages().setCurrentIndex(page);
                             }
                         });
    }
    camera.takeModal("finreport", [&] { window.command("actFinReport").trigger(); }, [](QWidget& modal) {
        if (auto* report = qobject_cast<gui::FinReportWindow*>(&modal)) {
            report->search();
        }
    });
    camera.takeModal("logrec", [&] { window.command("actLogRec").trigger(); });
    camera.takeModal("selectbrdata", [&] { window.command("actBackupData").trigger(); });

    camera.takeModal("exit", [&] { window.command("actExit").trigger(); });
    // What a start that cannot work shows the person who started it.
    camera.takeModal("startfailure", [] {
        gui::ShowStartFailure(0, nullptr,
                              "the Request folder /srv/shop/Request/ cannot be used: Not a directory "
                              "([Folder] RequestFile in sealdesk.ini)");
    });

    window.showBalloon(Text("sSendsFileToGSISOK"));
    camera.take("balloon");

    // The tray's colour when the ESD cannot be reached.
    window.hideToTray();
    station.state().SetEsdReachable(station.config().esdList.at(0).EsdNo, false);
    window.tray().refresh();
    camera.take("tray-unreachable");

    view.close();
    QThreadPool::globalInstance()->waitForDone();
    station.shutdown();
    view.attach(nullptr);
    return camera.failed() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Options options;
    const QStringList args = QApplication::arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--home") {
            options.home = args[i + 1].toStdString();
        } else if (args[i] == "--out") {
            options.out = args[i + 1];
        } else if (args[i] == "--language") {
            options.language = args[i + 1].toInt();
        } else if (args[i] == "--prefix") {
            options.prefix = args[i + 1];
        }
    }
    if (options.home.empty() || options.out.isEmpty() || options.prefix.isEmpty()) {
        std::cerr << "usage: guishots --home DIR --out DIR --language 0|1 --prefix NAME\n";
        return 2;
    }
    if (options.home.back() != '/') {
        options.home += '/';
    }
    return run(options);
}
