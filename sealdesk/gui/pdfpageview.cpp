/*
 * Shows one page image and turns mouse input into either a placed signature position or a drawn
 * rectangle. After armPlacement, the next press gives the position; otherwise a left-button drag
 * shows a rubber band and reports its corners on release.
 */
#include "sealdesk/gui/pdfpageview.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>

namespace seal::gui {
namespace {

// The preview of the signature: "1234567890" repeated to the given length.
QString digits(int count) { return QString("1234567890").repeated((count + 9) / 10).left(count); }

// digits() repeats the ten-digit pattern (count + 9) / 10 times and cuts it to count; 40 needs
// four repeats, 160 needs sixteen.
constexpr int kSignatureDigits = 160;
constexpr int kSplitDigits = 40;
constexpr int kSplitLineStep = 16;  // pixels between the two lines of a split signature

}  // namespace

PdfPageView::PdfPageView(QWidget* parent) : QWidget(parent), band_(new QRubberBand(QRubberBand::Rectangle, this)) {
    // Mouse tracking delivers moves with no button held, so the preview follows the pointer.
    setMouseTracking(true);
}

void PdfPageView::setImage(const QImage& image) {
    image_ = image;
    band_->hide();
    setFixedSize(image_.isNull() ? QSize(0, 0) : image_.size());
    update();
}

void PdfPageView::armPlacement(bool split) {
    placing_ = true;
    split_ = split;
    setCursor(Qt::CrossCursor);
}

void PdfPageView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.drawImage(0, 0, image_);
    if (!placing_ || !rect().contains(pointer_)) {
        return;
    }
    painter.setPen(Qt::blue);
    if (split_) {
        painter.drawText(pointer_, digits(kSplitDigits));
        painter.drawText(pointer_ + QPoint(0, kSplitLineStep), digits(kSplitDigits));
    } else {
        painter.drawText(pointer_, digits(kSignatureDigits));
    }
}

void PdfPageView::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // Any button ends placement. That press starts no band, and its release emits nothing because
    // drawing_ stays false.
    if (placing_) {
        placing_ = false;
        unsetCursor();
        update();
        emit positionPlaced(at);
        return;
    }
    if (event->button() == Qt::LeftButton) {
        drawing_ = true;
        press_ = at;
        band_->setGeometry(QRect(press_, QSize()));
        band_->show();
    }
}

void PdfPageView::mouseMoveEvent(QMouseEvent* event) {
    pointer_ = event->position().toPoint();
    if (placing_) {
        update();
    } else if (drawing_) {
        band_->setGeometry(QRect(press_, pointer_).normalized());
    }
}

void PdfPageView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && drawing_) {
        drawing_ = false;
        // The corners are passed as pressed and released, not normalised, so the release may lie
        // above or left of the press.
        emit areaDrawn(press_, event->position().toPoint());
    }
}

}  // namespace seal::gui
