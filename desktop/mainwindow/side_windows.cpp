#include "mainwindow/side_windows.h"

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

QWidget* CreatePlayerWindow(QWidget* owner) { return CreateWindow(owner, "TForm3", "Player", {1175, 564}); }

}  // namespace quiltor::desktop
