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

    // The dialogs below answer "cancelled" unless a dialog set says otherwise. They are
    // defined here so that the interface stays header-only for the player and scenes
    // libraries, which use it without linking the main window.
    // A file name to save under; `filters` are ";;"-separated ("PNG (*.png);;…"), and
    // `chosenFilter` receives the position of the filter entry in use. Empty when cancelled.
    // The dialog does not ask about an existing file: the caller asks "Rewrite data?".
    virtual QString SaveFile(QWidget*, const QString&, const QString&, int* chosenFilter) {
        if (chosenFilter) *chosenFilter = 0;
        return {};
    }
    // An existing folder, starting at `start`; empty when cancelled.
    virtual QString ChooseFolder(QWidget*, const QString&, const QString&) { return {}; }
    // A Yes/No question; true for Yes.
    virtual bool Ask(QWidget*, const QString&, const QString&) { return false; }
};

// The Qt dialogs themselves.
class QtUserDialogs final : public UserDialogs {
public:
    QStringList OpenFiles(QWidget* parent, const QString& caption) override;
    QString OpenFile(QWidget* parent, const QString& caption, const QString& filter) override;
    std::optional<QColor> PickColor(QWidget* parent, const QColor& initial) override;
    void ShowMessage(QWidget* parent, const QString& caption, const QString& text) override;
    QString SaveFile(QWidget* parent, const QString& caption, const QString& filters, int* chosenFilter) override;
    QString ChooseFolder(QWidget* parent, const QString& caption, const QString& start) override;
    bool Ask(QWidget* parent, const QString& caption, const QString& text) override;
};

}  // namespace quiltor::desktop
