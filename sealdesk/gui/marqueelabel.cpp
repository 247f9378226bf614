#include "sealdesk/gui/marqueelabel.h"

#include <QPainter>

namespace seal::gui {
namespace {

constexpr int kStepMs = 40;
constexpr int kStepPixels = 2;

}  // namespace

MarqueeLabel::MarqueeLabel(QWidget* parent) : QWidget(parent) {
    timer_.setInterval(kStepMs);
    connect(&timer_, &QTimer::timeout, this, &MarqueeLabel::step);
    setMinimumWidth(200);
}

void MarqueeLabel::setText(const QString& text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    // A new text starts readable at the left edge, then runs on.
    offset_ = width();
    update();
}

QSize MarqueeLabel::sizeHint() const { return {400, fontMetrics().height() + 4}; }

void MarqueeLabel::step() {
    const int textWidth = fontMetrics().horizontalAdvance(text_);
    if (textWidth <= width()) {
        // A line that fits stands still, where it is easiest to read.
        offset_ = width();
    } else {
        offset_ = (offset_ + kStepPixels) % (width() + textWidth);
    }
    update();
}

void MarqueeLabel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setPen(Qt::red);
    const int x = width() - offset_;
    painter.drawText(QRect(x, 0, fontMetrics().horizontalAdvance(text_) + 4, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text_);
}

void MarqueeLabel::showEvent(QShowEvent* /*event*/) { timer_.start(); }

void MarqueeLabel::hideEvent(QHideEvent* /*event*/) { timer_.stop(); }

}  // namespace seal::gui
