/*
 * An about dialog whose drawn face turns its eyes toward the mouse pointer. Nine faces, one per
 * direction, lie stacked on a 100 by 100 stage and all start hidden. While the dialog is shown, a
 * 100 ms timer passes the global cursor to LookAt. LookAt maps the first face's rectangle to the
 * screen, asks AboutPictureFor which of the nine regions around it holds the cursor, and shows
 * only that face. VisiblePicture reports the shown face's number, 0 before the first tick.
 */
#include "mainwindow/about_box.h"

#include <QCursor>
#include <QDesktopServices>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace quiltor::desktop {
namespace {

// A round face whose eyes look in direction (dx, dy), each -1, 0 or 1.
QPixmap DrawFace(int dx, int dy) {
    QPixmap picture(100, 100);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 3));
    p.setBrush(QColor(250, 210, 90));
    // The head moves 4 pixels toward the look direction, the eyes 5, and each pupil 5 more within
    // its eye.
    p.drawEllipse(QPointF(50 + 4 * dx, 50 + 4 * dy), 44, 44);
    for (int side : {-1, 1}) {
        const QPointF eye(50 + side * 17 + 5 * dx, 40 + 5 * dy);
        p.setBrush(Qt::white);
        p.drawEllipse(eye, 11, 11);
        p.setBrush(QColor(30, 30, 30));
        // The pupil is drawn without an outline, and the pen is restored for the next eye and for
        // the mouth.
        p.setPen(Qt::NoPen);
        p.drawEllipse(eye + QPointF(5 * dx, 5 * dy), 5, 5);
        p.setPen(QPen(QColor(60, 60, 60), 3));
    }
    p.setBrush(Qt::NoBrush);
    // Qt counts angles in sixteenths of a degree from three o'clock anticlockwise, so 200° to 340°
    // is the lower arc, a smile.
    p.drawArc(QRectF(30 + 5 * dx, 52 + 5 * dy, 40, 24), 200 * 16, 140 * 16);
    return picture;
}

}  // namespace

int AboutPictureFor(const QPoint& cursor, const QRect& picture) {
    // Column 0 lies left of the picture, 1 over it, 2 to its right, and the rows work the same
    // way. The regions are numbered 1 to 9 row by row, so 5 means the cursor is on the face. For
    // example, a cursor above and to the right gives row 0, column 2, so 3.
    const int column = cursor.x() < picture.left() ? 0 : cursor.x() < picture.left() + picture.width() ? 1 : 2;
    const int row = cursor.y() < picture.top() ? 0 : cursor.y() < picture.top() + picture.height() ? 1 : 2;
    return row * 3 + column + 1;
}

AboutBox::AboutBox(const QString& productPage, QWidget* parent) : QDialog(parent) {
    setObjectName("TAboutBox");
    setWindowTitle("About program");
    setFixedSize(320, 232);

    auto* panel = new QWidget(this);
    panel->setObjectName("Panel1");
    auto* name = new QLabel("Quiltor Video Player", panel);
    name->setObjectName("ProductName");
    QFont big = name->font();
    big.setPointSize(big.pointSize() + 2);
    big.setBold(true);
    name->setFont(big);
    name->setWordWrap(true);
    auto* version = new QLabel("Version 3.0", panel);
    version->setObjectName("Version");
    // The address is HTML-escaped so its characters cannot break the label's markup.
    auto* link = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(productPage.toHtmlEscaped()), panel);
    link->setObjectName("LinkLabel1");
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    connect(link, &QLabel::linkActivated, [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); });

    // All nine lie at one place; the timer shows the one that looks at the cursor.
    auto* stage = new QWidget(panel);
    stage->setFixedSize(100, 100);
    for (int i = 0; i < 9; ++i) {
        pictures_[i] = new QLabel(stage);
        pictures_[i]->setObjectName(QStringLiteral("Image%1").arg(i + 1));
        pictures_[i]->setGeometry(0, 0, 100, 100);
        // Index i gives dx = i % 3 - 1 and dy = i / 3 - 1, which matches number i + 1 from
        // AboutPictureFor. For example, i = 2 looks up and to the right.
        pictures_[i]->setPixmap(DrawFace(i % 3 - 1, i / 3 - 1));
        pictures_[i]->hide();
    }

    auto* texts = new QVBoxLayout;
    texts->addWidget(name);
    texts->addWidget(version);
    texts->addWidget(link);
    texts->addStretch();
    auto* row = new QHBoxLayout(panel);
    row->addWidget(stage, 0, Qt::AlignTop);
    row->addLayout(texts);

    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("OKButton");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panel);
    layout->addWidget(ok, 0, Qt::AlignHCenter);

    timer_ = new QTimer(this);
    timer_->setObjectName("Timer1");
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, [this] { LookAt(QCursor::pos()); });
}

void AboutBox::showEvent(QShowEvent* event) {
    // The cursor is polled only while the dialog is shown.
    timer_->start();
    QDialog::showEvent(event);
}

void AboutBox::hideEvent(QHideEvent* event) {
    timer_->stop();
    QDialog::hideEvent(event);
}

void AboutBox::LookAt(const QPoint& globalCursor) {
    const QLabel* first = pictures_[0];
    // Every face has geometry (0, 0) on the stage, so the first one's rectangle stands for all
    // nine.
    const QRect onScreen(first->mapToGlobal(QPoint(0, 0)), first->size());
    const int visible = AboutPictureFor(globalCursor, onScreen);
    for (int i = 0; i < 9; ++i) pictures_[i]->setVisible(i + 1 == visible);
}

int AboutBox::VisiblePicture() const {
    // isHidden reads the label's own flag, so the number is right even while the dialog itself is
    // off screen.
    for (int i = 0; i < 9; ++i)
        if (!pictures_[i]->isHidden()) return i + 1;
    return 0;
}

}  // namespace quiltor::desktop
