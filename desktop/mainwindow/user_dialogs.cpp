/*
 * Implements the dialog interface with Qt's static dialog functions, each of which blocks until
 * the user answers; a cancel reaches the caller as an empty string, an empty optional or false, as
 * the interface promises.
 */
#include "mainwindow/user_dialogs.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <algorithm>

namespace quiltor::desktop {

QStringList QtUserDialogs::OpenFiles(QWidget* parent, const QString& caption) {
    return QFileDialog::getOpenFileNames(parent, caption);
}

QString QtUserDialogs::OpenFile(QWidget* parent, const QString& caption, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}

std::optional<QColor> QtUserDialogs::PickColor(QWidget* parent, const QColor& initial) {
    const QColor color = QColorDialog::getColor(initial, parent);
    // QColorDialog answers a cancel with an invalid colour, so validity stands for a colour the
    // user chose.
    if (!color.isValid()) return std::nullopt;
    return color;
}

void QtUserDialogs::ShowMessage(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox::information(parent, caption, text);
}

QString QtUserDialogs::SaveFile(QWidget* parent, const QString& caption, const QString& filters, int* chosenFilter) {
    QString selected;
    // Qt's own overwrite question is off: the caller asks once, in its own words.
    const QString name = QFileDialog::getSaveFileName(parent, caption, QString(), filters, &selected,
                                                      QFileDialog::DontConfirmOverwrite);
    // The chosen filter's text is looked up in the ";;"-split list, and a miss's -1 is clamped to
    // 0; with "PNG (*.png);;JPEG (*.jpg)" and JPEG chosen, the caller gets 1.
    if (chosenFilter) *chosenFilter = std::max(0, static_cast<int>(filters.split(";;").indexOf(selected)));
    return name;
}

QString QtUserDialogs::ChooseFolder(QWidget* parent, const QString& caption, const QString& start) {
    return QFileDialog::getExistingDirectory(parent, caption, start);
}

bool QtUserDialogs::Ask(QWidget* parent, const QString& caption, const QString& text) {
    return QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace quiltor::desktop
