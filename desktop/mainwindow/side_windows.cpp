#include "mainwindow/side_windows.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>

namespace quiltor::desktop {
namespace {

QWidget* CreateWindow(QWidget* owner, const char* name, const char* caption, QSize size) {
    auto* window = new QWidget(owner, Qt::Window);
    window->setObjectName(name);
    window->setWindowTitle(caption);
    window->resize(size);
    return window;
}

}  // namespace

PlayerWindow* CreatePlayerWindow(QWidget* owner, PlayerWindowOptions options) {
    return new PlayerWindow(owner, std::move(options));
}
QWidget* CreateScenesWindow(QWidget* owner) { return CreateWindow(owner, "TForm4", "Scenes list", {640, 400}); }
QWidget* CreateMapWindow(QWidget* owner) { return CreateWindow(owner, "TForm5", "Scene map", {800, 600}); }

SaveProgressWindow::SaveProgressWindow(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setObjectName("TForm6");
    setWindowTitle("Save progress");
    bar_ = new QProgressBar(this);
    bar_->setObjectName("ProgressBar1");
    auto* abort = new QPushButton("Abort", this);  // has no action
    abort->setObjectName("AbortButton");
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(bar_, 1);
    layout->addWidget(abort);
    resize(360, 60);
}

void SaveProgressWindow::showEvent(QShowEvent* event) {
    if (QWidget* owner = parentWidget()) move(owner->geometry().center() - rect().center());
    QWidget::showEvent(event);
}

}  // namespace quiltor::desktop
