/*
 * Draws the widgets of the area group. The track bar paints two upright marks, at its selection
 * start and end, over the slider the style draws. The thumbnail label scales its picture into a
 * pixmap of its own size whenever the picture or the size changes. The blue bar is a solid
 * rectangle that lets the mouse through. Each setter stores its value and then calls update or
 * redraw, so the drawing follows every change.
 */
#include "mainwindow/area_widgets.h"

#include <QPainter>
#include <algorithm>
#include <QStyle>
#include <QStyleOptionSlider>

#include "mainwindow/logic/area_rules.h"

namespace quiltor::desktop {

AreaTrackBar::AreaTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

void AreaTrackBar::SetSelectionStart(int frame) {
    selectionStart_ = frame;
    update();
}

void AreaTrackBar::SetSelectionEnd(int frame) {
    selectionEnd_ = frame;
    update();
}

void AreaTrackBar::paintEvent(QPaintEvent* event) {
    QSlider::paintEvent(event);
    // With an empty range there is no position to map a value to, so only the plain slider is
    // drawn.
    if (maximum() <= minimum()) return;
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    // The handle's centre moves over the groove width less the handle width. For example, a groove
    // at x 0 that is 200 wide with a 20-wide handle gives a span of 180, and the maximum value
    // maps to x = 0 + 10 + 180 = 190.
    const int span = groove.width() - handle.width();
    auto xOf = [&](int value) {
        return groove.left() + handle.width() / 2 +
               QStyle::sliderPositionFromValue(minimum(), maximum(), value, span, option.upsideDown);
    };
    // A short upright mark across the groove at each end of the range.
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::WindowText), 2));
    // Each mark reaches 4 pixels past the groove on either side, clamped to the widget's own
    // height.
    const int top = std::max(0, groove.top() - 4);
    const int bottom = std::min(height() - 1, groove.bottom() + 4);
    for (const int value : {selectionStart_, selectionEnd_}) {
        const int x = xOf(value);
        painter.drawLine(x, top, x, bottom);
    }
}

ThumbnailLabel::ThumbnailLabel(QWidget* parent) : QLabel(parent) {
    // The group decides the size: the picture never widens it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    setMinimumSize(1, 1);
}

void ThumbnailLabel::SetPicture(const QImage& picture) {
    picture_ = picture;
    // What the picture is, for screen readers and the accessibility checks.
    setAccessibleDescription(QStringLiteral("%1 x %2 picture").arg(picture.width()).arg(picture.height()));
    redraw();
}

void ThumbnailLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    redraw();
}

void ThumbnailLabel::redraw() {
    // A null picture or an empty label leaves the pixmap shown before in place.
    if (picture_.isNull() || width() <= 0 || height() <= 0) return;
    const PixelRect fit = FitCentred(picture_.width(), picture_.height(), width(), height());
    QPixmap canvas(size());
    // The part of the canvas outside the fitted rectangle stays transparent, which centres the
    // picture.
    canvas.fill(Qt::transparent);
    // A fit of zero width or height draws nothing, so the canvas stays wholly transparent.
    if (fit.width > 0 && fit.height > 0) {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(fit.left, fit.top, fit.width, fit.height), picture_);
    }
    setPixmap(canvas);
    repaint();  // at once, as the reader waits for each show step
}

BlueBarWidget::BlueBarWidget(QWidget* parent) : QWidget(parent) {
    // Clicks pass through the bar to whatever widget lies under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BlueBarWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(Qt::blue);
    painter.setBrush(Qt::blue);
    // The rectangle is shrunk by one pixel so that its outline stays inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace quiltor::desktop
