#pragma once
// The player's picture area parts: the live surface that each frame is drawn on, the
// still picture shown while paused (it takes the mouse for the rectangle save), and
// the rubber band drawn while the rectangle is dragged.

#include <QImage>
#include <QWidget>

namespace quiltor::desktop {

// Draws its picture stretched over its whole area, smoothly.
class LiveSurface : public QWidget {
    Q_OBJECT
public:
    explicit LiveSurface(QWidget* parent);
    void SetPicture(const QImage& picture);
    const QImage& Picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
};

// A copy of the frame picture, scaled to fit with its proportions kept and centred.
class StillPicture : public QWidget {
    Q_OBJECT
public:
    explicit StillPicture(QWidget* parent);
    void SetPicture(const QImage& picture);
    const QImage& Picture() const { return picture_; }

signals:
    void leftPressed(QPoint at);
    void mouseMoved(QPoint at);
    void released(QPoint at);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage picture_;
};

// The outline of the rectangle being dragged, in lime, without fill.
class RubberBand : public QWidget {
    Q_OBJECT
public:
    explicit RubberBand(QWidget* parent);
    // Corner and size as dragged; a negative size reaches left or up.
    void Place(QPoint corner, QSize size);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace quiltor::desktop
