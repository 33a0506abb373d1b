/*
 * Draws the player's picture in three ways: the live surface stretches each frame over its whole
 * area, the still picture fits a kept copy and reports left presses, moves and releases in widget
 * coordinates, and the rubber band outlines the dragged rectangle without taking the mouse.
 */
#include "player/picture_widgets.h"

#include <QMouseEvent>
#include <QPainter>

namespace quiltor::desktop {

LiveSurface::LiveSurface(QWidget* parent) : QWidget(parent) {
    setObjectName("LiveSurface");
    // Qt then skips clearing the background, so paintEvent must cover the whole area itself, which
    // it does with black or the stretched picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void LiveSurface::SetPicture(const QImage& picture) {
    picture_ = picture;
    update();
}

void LiveSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (picture_.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), picture_);
}

StillPicture::StillPicture(QWidget* parent) : QWidget(parent) { setObjectName("StillPicture"); }

void StillPicture::SetPicture(const QImage& picture) {
    picture_ = picture;
    update();
}

void StillPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    if (picture_.isNull()) return;
    // A 1920 x 1080 picture in an 800 x 600 widget fits as 800 x 450, centred with 75 rows above
    // and below.
    QSize size = picture_.size().scaled(this->size(), Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), size);
    target.moveCenter(rect().center());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture_);
}

void StillPicture::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit leftPressed(event->position().toPoint());
}
void StillPicture::mouseMoveEvent(QMouseEvent* event) { emit mouseMoved(event->position().toPoint()); }
void StillPicture::mouseReleaseEvent(QMouseEvent* event) { emit released(event->position().toPoint()); }

RubberBand::RubberBand(QWidget* parent) : QWidget(parent) {
    setObjectName("RubberBand");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void RubberBand::Place(QPoint corner, QSize size) {
    // normalized turns a negative size into a rectangle reaching left or up; the one extra pixel
    // each way holds the outline drawn one pixel inside the far edges.
    setGeometry(QRect(corner, size).normalized().adjusted(0, 0, 1, 1));
    update();
}

void RubberBand::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QColor(0, 255, 0));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace quiltor::desktop
