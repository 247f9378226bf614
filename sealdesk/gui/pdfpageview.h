#pragma once

// One page image of the sample under the mouse: placing the signature (a
// cross cursor and a preview of the signature line at the pointer until the
// next press) and drawing areas (a rubber band while the left button is
// held). It reports pixel positions; the PDF rules page turns them into points.

#include <QImage>
#include <QPoint>
#include <QWidget>

class QRubberBand;

namespace seal::gui {

class PdfPageView final : public QWidget {
    Q_OBJECT

public:
    explicit PdfPageView(QWidget* parent = nullptr);

    // The widget takes the image's size; a null image shows nothing.
    void setImage(const QImage& image);
    const QImage& image() const { return image_; }
    // Arms placement: the next press gives positionPlaced. split: the preview
    // shows the signature in two lines.
    void armPlacement(bool split);
    bool placing() const { return placing_; }

signals:
    void positionPlaced(QPoint pixel);
    void areaDrawn(QPoint press, QPoint release);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage image_;
    bool placing_ = false;
    bool drawing_ = false;  // the left button went down here, outside placement
    bool split_ = false;
    QPoint pointer_;
    QPoint press_;
    QRubberBand* band_;
};

}  // namespace seal::gui
