#pragma once

// The status bar's marquee: one line in red, the connection status of every
// ESD. A line wider than the pane scrolls from right to left while it is
// visible; one that fits stands still.

#include <QTimer>
#include <QWidget>

namespace seal::gui {

class MarqueeLabel final : public QWidget {
    Q_OBJECT

public:
    explicit MarqueeLabel(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return text_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void step();

    QString text_;
    int offset_ = 0;
    QTimer timer_;
};

}  // namespace seal::gui
