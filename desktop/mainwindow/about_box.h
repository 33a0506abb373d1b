#pragma once
// TAboutBox: product name, version, the product link, and nine pictures of one face
// of which only the one looking toward the mouse cursor shows.

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <array>

class QLabel;
class QTimer;

namespace quiltor::desktop {

// 1 left-above .. 5 on the picture .. 9 right-below, in reading order.
int AboutPictureFor(const QPoint& cursor, const QRect& picture);

class AboutBox : public QDialog {
    Q_OBJECT
public:
    AboutBox(const QString& productPage, QWidget* parent);
    // Shows only the picture for a cursor at this screen position.
    void LookAt(const QPoint& globalCursor);
    int VisiblePicture() const;  // 1..9, 0 when none shows

protected:
    // The cursor is followed only while the box shows.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::array<QLabel*, 9> pictures_{};
    QTimer* timer_ = nullptr;
};

}  // namespace quiltor::desktop
