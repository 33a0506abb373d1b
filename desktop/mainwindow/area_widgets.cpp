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
    if (maximum() <= minimum()) return;
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const int span = groove.width() - handle.width();
    auto xOf = [&](int value) {
        return groove.left() + handle.width() / 2 +
               QStyle::sliderPositionFromValue(minimum(), maximum(), value, span, option.upsideDown);
    };
    // A mark under each end of the range, pointing up at the groove: ▲ at the begin and the end.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::WindowText));
    const int top = handle.bottom() + 1;
    const int bottom = std::min(height() - 1, top + 5);
    for (const int value : {selectionStart_, selectionEnd_}) {
        const int x = xOf(value);
        const QPoint mark[3] = {{x, top}, {x - 4, bottom}, {x + 4, bottom}};
        painter.drawPolygon(mark, 3);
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
    if (picture_.isNull() || width() <= 0 || height() <= 0) return;
    const PixelRect fit = FitCentred(picture_.width(), picture_.height(), width(), height());
    QPixmap canvas(size());
    canvas.fill(Qt::transparent);
    if (fit.width > 0 && fit.height > 0) {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(fit.left, fit.top, fit.width, fit.height), picture_);
    }
    setPixmap(canvas);
    repaint();  // at once, as the reader waits for each show step
}

BlueBarWidget::BlueBarWidget(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BlueBarWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(Qt::blue);
    painter.setBrush(Qt::blue);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace quiltor::desktop
