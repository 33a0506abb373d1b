#pragma once
// TForm5, "Scene map": the map page in Qt WebEngine, opened on the current scene's place
// when it has one. Every navigation the page starts is seen before it happens; one to
// the pick address is a pick, whose coordinates go to the status bar, the Latitude and
// Longitude fields under the map and the scenes list's current row, and it is
// cancelled. A place typed into those fields ("Set place") moves the marker and is
// stored as a pick is, so the map serves without a network too.

#include <QMainWindow>
#include <QUrl>
#include <QWebEnginePage>
#include <array>

#include "scenes/scenes_list_window.h"

class QAction;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class QWebEngineView;

namespace quiltor::desktop {

// Before Qt WebEngine starts: as root (test machines) its sandbox cannot run, and
// without a display it draws without the GPU.
void PrepareWebEngine();

class PickingPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit PickingPage(QObject* parent) : QWebEnginePage(parent) {}
    void SetSite(const QString& site) { site_ = site; }

signals:
    void Picked(const QString& latitude, const QString& longitude);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    QString site_;
};

class SceneMapWindow : public QMainWindow {
    Q_OBJECT
public:
    SceneMapWindow(const ScenesContext& context, ScenesListWindow* scenes, QWidget* owner);

    // Builds the page from the settings, writes "map.html" and loads it.
    void ShowMap();
    QWebEngineView* View() const { return view_; }  // null until first shown
    QString PagePath() const;
    // The place in the Latitude and Longitude fields: the marker goes there and the
    // scene takes it; a place out of range is refused with the reason under the fields.
    void SetTypedPlace();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void picked(const QString& latitude, const QString& longitude);
    QWidget* makePlaceFields();

    ScenesContext context_;
    ScenesListWindow* scenes_;
    QWebEngineView* view_ = nullptr;
    PickingPage* page_ = nullptr;
    QUrl pageUrl_;
    std::array<QLabel*, 3> panels_{};
    QVBoxLayout* layout_ = nullptr;  // the browser above the place fields
    QLineEdit* latitude_ = nullptr;
    QLineEdit* longitude_ = nullptr;
    QLabel* placeMessage_ = nullptr;
    QAction* setPlaceAction_ = nullptr;
};

}  // namespace quiltor::desktop
