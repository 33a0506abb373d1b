/*
 * Runs the scene map window: a WebEngine view of a page written to the temporary folder, a status
 * bar of three panels and a row of fields for typing a place. Each showing rebuilds the page from
 * the settings and the current scene's place, then loads it from file. A click on the map makes
 * the page navigate to the pick site; PickingPage catches that address, refuses the navigation and
 * emits Picked. Picked fills the panels and fields and hands the coordinates to the scenes list. A
 * typed place is checked, moves the page's marker through script and then takes the same path.
 */
#include "scenes/scene_map_window.h"

#include <unistd.h>

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEngineView>
#include <cstdlib>

#include "common/safe_file.h"
#include "mainwindow/controls.h"
#include "mainwindow/user_dialogs.h"
#include "scenes/map_page.h"

namespace quiltor::desktop {

void PrepareWebEngine() {
    // Chromium's sandbox does not run as root, so it is turned off only for root; the final 0
    // keeps any value the user already set.
    if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // Under the offscreen platform Chromium is kept off the GPU; a value the user set is kept here
    // too.
    if (platform && std::string(platform) == "offscreen") setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
    // WebEngine needs this attribute before the application object exists, so PrepareWebEngine
    // must run before QApplication is created.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

bool PickingPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    // Every navigation of the page passes through here; only addresses under the site become
    // picks, and the rest load as usual.
    const std::optional<MapPick> pick = ReadMapPick(url.toString().toStdString(), site_.toStdString());
    if (!pick) return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    emit Picked(QString::fromStdString(pick->latitude), QString::fromStdString(pick->longitude));
    return false;  // the page has moved its marker already; the address is never fetched
}

SceneMapWindow::SceneMapWindow(const ScenesContext& context, ScenesListWindow* scenes, QWidget* owner)
    : QMainWindow(owner, Qt::Window), context_(context), scenes_(scenes) {
    setObjectName("TForm5");
    setWindowTitle("Scene map");
    // One width per status panel, in order.
    const int widths[] = {220, 220, 50};
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        panels_[i] = new QLabel;
        panels_[i]->setObjectName(QString("StatusPanel%1").arg(i + 1));
        panels_[i]->setAlignment(Qt::AlignCenter);
        panels_[i]->setFixedWidth(widths[i]);
        statusBar()->addWidget(panels_[i]);
    }
    auto* central = new QWidget;
    layout_ = new QVBoxLayout(central);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    layout_->addWidget(makePlaceFields());
    setCentralWidget(central);
    // The map area is 558 by 487; the height adds the place row and the status bar so the map
    // keeps that size.
    resize(558, 487 + layout_->itemAt(0)->sizeHint().height() + statusBar()->sizeHint().height());
}

QWidget* SceneMapWindow::makePlaceFields() {
    auto* bar = new QWidget;
    auto* line = new QHBoxLayout(bar);
    line->setContentsMargins(6, 4, 6, 4);
    setPlaceAction_ = MakeAction(this, "Set place", "SetPlaceAction");
    connect(setPlaceAction_, &QAction::triggered, this, &SceneMapWindow::SetTypedPlace);
    const auto field = [&](const char* label, const char* name) {
        auto* edit = MakeField(bar, name);
        edit->setMinimumWidth(CoordinateFieldWidth(*edit));
        // Pressing Enter in either field sets the place, just as the button does.
        connect(edit, &QLineEdit::returnPressed, setPlaceAction_, &QAction::trigger);
        auto* caption = new QLabel(label, bar);
        caption->setBuddy(edit);
        line->addWidget(caption);
        line->addWidget(edit);
        return edit;
    };
    latitude_ = field("Latitude:", "MapLatitudeEdit");
    longitude_ = field("Longitude:", "MapLongitudeEdit");
    line->addWidget(MakeCommandButton(bar, setPlaceAction_, "Set place", "SetPlaceButton"));
    placeMessage_ = new QLabel(bar);
    placeMessage_->setObjectName("PlaceMessage");
    placeMessage_->setWordWrap(true);
    placeMessage_->setStyleSheet("color: #b00000");
    line->addWidget(placeMessage_, 1);
    return bar;
}

QString SceneMapWindow::PagePath() const {
    // Without a temporary folder there is no path, and ShowMap reports that instead of writing.
    return context_.temporaryFolder.isEmpty() ? QString() : context_.temporaryFolder + "/map.html";
}

void SceneMapWindow::showEvent(QShowEvent* event) {
    // Centred over the owner only on the first showing; the property records that, so a window the
    // user has moved stays where it was put.
    if (QWidget* owner = parentWidget(); owner && !property("placed").toBool()) {
        move(owner->geometry().center() - rect().center());
        setProperty("placed", true);
    }
    QMainWindow::showEvent(event);
    // A spontaneous show, such as a restore from minimized, keeps the page as it is; a show() from
    // the program rebuilds and reloads it.
    if (!event->spontaneous()) ShowMap();
}

void SceneMapWindow::ShowMap() {
    // The browser starts with the first showing, so a program that never opens the map
    // never starts WebEngine's processes.
    if (!view_) {
        view_ = new QWebEngineView(this);
        view_->setObjectName("WebBrowser1");
        page_ = new PickingPage(view_);
        view_->setPage(page_);
        layout_->insertWidget(0, view_, 1);
        connect(page_, &PickingPage::Picked, this, &SceneMapWindow::picked);
        connect(page_, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
            // Only a failed load of the map page itself is reported; a failed navigation to any
            // other address is ignored here.
            if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus && info.url() == pageUrl_)
                context_.dialogs->ShowMessage(this, "Scene map", "Unknown error");
        });
    }
    // Without a settings getter, the defaults of PlayerSettings apply.
    const PlayerSettings settings = context_.settings ? context_.settings() : PlayerSettings{};
    const QString site = QString::fromStdString(settings.mapSite.empty() ? kDefaultMapSite : settings.mapSite);
    // The site is set before the load so that the new page's picks are recognised.
    page_->SetSite(site);
    MapPageSettings pageSettings;
    pageSettings.latitude = settings.mapLatitude;
    pageSettings.longitude = settings.mapLongitude;
    // The current scene's place, when it has one, else the settings' place.
    if (scenes_) {
        // The fields show the cells as written even when ReadPlace refuses them; the map then
        // centres on the settings' place.
        const SceneRow& row = scenes_->Table().Row(scenes_->Table().CurrentRow());
        if (const Result<MapPlace> place = ReadPlace(row[kColumnLatitude], row[kColumnLongitude])) {
            pageSettings.latitude = place->latitude;
            pageSettings.longitude = place->longitude;
        }
        latitude_->setText(QString::fromStdString(row[kColumnLatitude]));
        longitude_->setText(QString::fromStdString(row[kColumnLongitude]));
    }
    // Any earlier refusal message is cleared because the fields now hold new text.
    placeMessage_->clear();
    pageSettings.zoom = settings.mapZoom;
    pageSettings.key = settings.mapKey;
    pageSettings.site = site.toStdString();
    const QString path = PagePath();
    const Result<void> written = path.isEmpty()
                                     ? Result<void>::failure(ErrorCode::Absent, "there is no temporary folder")
                                     : WriteFileAtomically(QFile::encodeName(path).toStdString(),
                                                           BuildMapPage(pageSettings), {.mode = 0600, .extension = ""});
    if (!written) {
        context_.dialogs->ShowMessage(this, "Scene map", "Unknown error: " + QString::fromStdString(written.message()));
        return;
    }
    // Kept so that a load failure of this page can be told apart from others.
    pageUrl_ = QUrl::fromLocalFile(path);
    view_->load(pageUrl_);
}

void SceneMapWindow::picked(const QString& latitude, const QString& longitude) {
    panels_[0]->setText("Latitude: " + latitude);
    panels_[1]->setText("Longitude: " + longitude);
    latitude_->setText(latitude);
    longitude_->setText(longitude);
    placeMessage_->clear();
    // The scenes list receives the texts exactly as the panels show them.
    if (scenes_) scenes_->SetCoordinates(latitude, longitude);
}

void SceneMapWindow::SetTypedPlace() {
    const Result<MapPlace> place = ReadPlace(latitude_->text().toStdString(), longitude_->text().toStdString());
    if (!place) {
        placeMessage_->setText(QString::fromStdString(place.message()));
        return;
    }
    // PickOf writes the numbers in the pick form, so a typed "48,85" becomes "48.85" in the
    // fields, the list and the script.
    const MapPick pick = PickOf(*place);
    const QString latitude = QString::fromStdString(pick.latitude);
    const QString longitude = QString::fromStdString(pick.longitude);
    // The texts are numbers as FormatDecimal writes them: nothing else reaches the script.
    if (page_) page_->runJavaScript(QString("placeMarker(%1, %2)").arg(latitude, longitude));
    picked(latitude, longitude);
}

}  // namespace quiltor::desktop
