/*
 * Builds the save's progress window: a bar that stretches beside an Abort button. A click on Abort
 * and a close made by the user both raise AbortRequested, and the window centres itself over its
 * owner each time it is shown.
 */
#include "scenes/save_progress_window.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>

namespace quiltor::desktop {

SaveProgressWindow::SaveProgressWindow(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setObjectName("TForm6");
    setWindowTitle("Save progress");
    bar_ = new QProgressBar(this);
    bar_->setObjectName("ProgressBar1");
    abort_ = new QPushButton("Abort", this);
    abort_->setObjectName("AbortButton");
    connect(abort_, &QPushButton::clicked, this, &SaveProgressWindow::AbortRequested);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(bar_, 1);
    layout->addWidget(abort_);
    resize(360, 60);
}

void SaveProgressWindow::showEvent(QShowEvent* event) {
    // Centred on every showing rather than once, so the window follows an owner that has moved
    // since the last save.
    if (QWidget* owner = parentWidget()) move(owner->geometry().center() - rect().center());
    QWidget::showEvent(event);
}

void SaveProgressWindow::closeEvent(QCloseEvent* event) {
    // Only a close made by the user or the window system is spontaneous; a close() called from the
    // program, for example when the save ends, is not taken as an abort.
    if (event->spontaneous()) emit AbortRequested();
    QWidget::closeEvent(event);
}

}  // namespace quiltor::desktop
