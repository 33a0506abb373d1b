#include "mainwindow/user_dialogs.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace quiltor::desktop {

QStringList QtUserDialogs::OpenFiles(QWidget* parent, const QString& caption) {
    return QFileDialog::getOpenFileNames(parent, caption);
}

QString QtUserDialogs::OpenFile(QWidget* parent, const QString& caption, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}

std::optional<QColor> QtUserDialogs::PickColor(QWidget* parent, const QColor& initial) {
    const QColor color = QColorDialog::getColor(initial, parent);
    if (!color.isValid()) return std::nullopt;
    return color;
}

void QtUserDialogs::ShowMessage(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox::information(parent, caption, text);
}

}  // namespace quiltor::desktop
