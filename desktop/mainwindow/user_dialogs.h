#pragma once
// Every message box and file or colour dialog of the main window goes through this
// interface, so tests can answer them without a person.

#include <QColor>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace quiltor::desktop {

class UserDialogs {
public:
    virtual ~UserDialogs() = default;
    // Several existing files; empty when cancelled.
    virtual QStringList OpenFiles(QWidget* parent, const QString& caption) = 0;
    // One existing file matching the name filter ("FFMPEG (ffmpeg)"); empty when cancelled.
    virtual QString OpenFile(QWidget* parent, const QString& caption, const QString& filter) = 0;
    // Nothing when cancelled.
    virtual std::optional<QColor> PickColor(QWidget* parent, const QColor& initial) = 0;
    virtual void ShowMessage(QWidget* parent, const QString& caption, const QString& text) = 0;
};

// The Qt dialogs themselves.
class QtUserDialogs final : public UserDialogs {
public:
    QStringList OpenFiles(QWidget* parent, const QString& caption) override;
    QString OpenFile(QWidget* parent, const QString& caption, const QString& filter) override;
    std::optional<QColor> PickColor(QWidget* parent, const QColor& initial) override;
    void ShowMessage(QWidget* parent, const QString& caption, const QString& text) override;
};

}  // namespace quiltor::desktop
