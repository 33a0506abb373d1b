#pragma once
// The drawn parts of the "Area selection" group: the area track bar with its selection
// marks, a thumbnail that keeps its picture fitted to its size, and the blue bar under
// the track bar.

#include <QImage>
#include <QLabel>
#include <QSlider>
#include <QWidget>

namespace quiltor::desktop {

// TrackBar1: a slider that also shows the chosen range as two marks across its groove
// (a QSlider has no selection range of its own).
class AreaTrackBar : public QSlider {
    Q_OBJECT
public:
    explicit AreaTrackBar(QWidget* parent = nullptr);
    int SelectionStart() const { return selectionStart_; }
    int SelectionEnd() const { return selectionEnd_; }
    void SetSelectionStart(int frame);
    void SetSelectionEnd(int frame);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int selectionStart_ = 0;
    int selectionEnd_ = 0;
};

// A frame shown as large as the label allows, its proportions kept, centred; drawn
// again whenever the label changes size.
class ThumbnailLabel : public QLabel {
    Q_OBJECT
public:
    explicit ThumbnailLabel(QWidget* parent = nullptr);
    void SetPicture(const QImage& picture);
    const QImage& Picture() const { return picture_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void redraw();
    QImage picture_;
};

// A filled blue rectangle with a blue outline.
class BlueBarWidget : public QWidget {
    Q_OBJECT
public:
    explicit BlueBarWidget(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace quiltor::desktop
