#pragma once
// TForm6, "Save progress": a small tool window above the others, centred over its
// owner, with the save's progress bar and "Abort".

#include <QWidget>

class QProgressBar;
class QPushButton;

namespace quiltor::desktop {

class SaveProgressWindow : public QWidget {
    Q_OBJECT
public:
    explicit SaveProgressWindow(QWidget* owner);
    QProgressBar* Bar() const { return bar_; }

signals:
    void AbortRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;  // closing it stops the save, as Abort does

private:
    QProgressBar* bar_ = nullptr;
    QPushButton* abort_ = nullptr;
};

}  // namespace quiltor::desktop
