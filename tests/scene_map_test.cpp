// The scene map in a real Qt WebEngine page, offscreen: the page file for the settings,
// picks made from inside the page, a navigation that proceeds, the line that says the
// map cannot load, places typed under the map, a page that cannot be loaded, all under
// a locale with a decimal comma. Nothing is fetched from the network: the browser resolves no host
// name, so the tiles and the maps script fail at once.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <QtTest>
#include <clocale>
#include <cstdlib>

#include "scenes/map_page.h"
#include "scenes/scene_map_window.h"
#include "scenes/scenes_list_window.h"
#include "support/process.h"
#include "support/qt_test_main.h"
#include "support/scripted_dialogs.h"

using namespace quiltor::desktop;
using namespace quiltor::testing;

namespace {

constexpr int kWait = 60000;

// Refuses the browser's request for one address, as a file it cannot read.
class AddressBlocker : public QWebEngineUrlRequestInterceptor {
public:
    explicit AddressBlocker(QUrl blocked) : blocked_(std::move(blocked)) {}
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        if (info.requestUrl() == blocked_) info.block(true);
    }

private:
    QUrl blocked_;
};

QVariant RunScript(QWebEnginePage* page, const QString& script) {
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, kWait)) qWarning("the script did not answer in time");
    return result;
}

}  // namespace

class SceneMapTest : public QObject {
    Q_OBJECT

    QString temporary_;
    ScriptedDialogs dialogs_;
    PlayerSettings settings_;
    QWidget owner_;
    ScenesListWindow* list_ = nullptr;
    SceneMapWindow* map_ = nullptr;

    QString Panel(int n) { return map_->findChild<QLabel*>(QString("StatusPanel%1").arg(n))->text(); }
    QString Field(const char* name) { return list_->findChild<QLineEdit*>(name)->text(); }

    // Shows the map for the current settings and waits for its page.
    void ShowMap() {
        std::unique_ptr<QSignalSpy> loaded;
        if (map_->View()) {
            loaded = std::make_unique<QSignalSpy>(map_->View()->page(), &QWebEnginePage::loadFinished);
            map_->ShowMap();
        } else {
            map_->show();  // makes the browser and loads the page
            QVERIFY(map_->View());
            loaded = std::make_unique<QSignalSpy>(map_->View()->page(), &QWebEnginePage::loadFinished);
        }
        const QUrl page = QUrl::fromLocalFile(temporary_ + "/map.html");
        QTRY_VERIFY_WITH_TIMEOUT(map_->View()->url() == page && !loaded->isEmpty(), kWait);
        QVERIFY(loaded->last().at(0).toBool());
        QTRY_VERIFY_WITH_TIMEOUT(RunScript(map_->View()->page(), "typeof siteAddress === 'string'").toBool(), kWait);
    }

    void ExpectPick(const QString& latitude, const QString& longitude) {
        QTRY_COMPARE_WITH_TIMEOUT(Panel(1), "Latitude: " + latitude, kWait);
        QCOMPARE(Panel(2), "Longitude: " + longitude);
        const int row = list_->Table().CurrentRow();
        QCOMPARE(QString::fromStdString(list_->Table().Cell(row, kColumnLatitude)), latitude);
        QCOMPARE(QString::fromStdString(list_->Table().Cell(row, kColumnLongitude)), longitude);
        QCOMPARE(Field("LatitudeEdit"), latitude);
        QCOMPARE(Field("LongitudeEdit"), longitude);
        // The pick was cancelled: the browser stays on the map page.
        QTest::qWait(200);
        QCOMPARE(map_->View()->url(), QUrl::fromLocalFile(temporary_ + "/map.html"));
    }

    MapPageSettings PageSettings() const {
        MapPageSettings page;
        page.latitude = settings_.mapLatitude;
        page.longitude = settings_.mapLongitude;
        page.zoom = settings_.mapZoom;
        page.key = settings_.mapKey;
        page.site = settings_.mapSite;
        return page;
    }

private slots:
    void initTestCase() {
        temporary_ = QString::fromStdString(NewTempDir());
        ScenesContext context{[this] { return settings_; }, temporary_, &dialogs_, 0};
        list_ = new ScenesListWindow(context, &owner_);
        map_ = new SceneMapWindow(context, list_, &owner_);
        list_->NewScene("/videos/a.mkv", "10", "5");
        list_->NewScene("/videos/b.mkv", "20", "5");  // the second row is current
    }

    void leafletPageFileAndPickFromTheMapsOwnClick() {
        settings_.mapLatitude = 56;  // written as 56
        settings_.mapLongitude = 2.25;
        settings_.mapZoom = 11;
        ShowMap();
        QCOMPARE(QString::fromStdString(ReadFile((temporary_ + "/map.html").toStdString())),
                 QString::fromStdString(BuildMapPage(PageSettings())));
        QVERIFY(QString::fromStdString(ReadFile((temporary_ + "/map.html").toStdString())).contains("setView([56, 2.25], 11)"));
        QTRY_VERIFY_WITH_TIMEOUT(RunScript(map_->View()->page(), "typeof map === 'object'").toBool(), kWait);

        RunScript(map_->View()->page(), "map.fire('click', {latlng: L.latLng(48.85837009999999, 2.2944813)}); 1");
        ExpectPick("48.8583701", "2.2944813");
        QCOMPARE(RunScript(map_->View()->page(), "marker.getLatLng().lat").toDouble(), 48.85837009999999);
        QCOMPARE(list_->Table().Cell(1, kColumnLatitude), std::string());  // only the current row
        // The page asked for tiles only, and got none: nothing came from the network.
        const QString asked = RunScript(map_->View()->page(),
                                        "performance.getEntriesByType('resource').map(e => e.name).join(' ')")
                                  .toString();
        for (const QString& address : asked.split(' ', Qt::SkipEmptyParts))
            QVERIFY2(address.startsWith("file:") || address.startsWith("https://tile.openstreetmap.org/"),
                     qPrintable(address));
        QCOMPARE(RunScript(map_->View()->page(), "document.querySelectorAll('.leaflet-tile-loaded').length").toInt(), 0);
    }

    void otherNavigationsProceed() {
        const QString other = temporary_ + "/other.html";
        QFile file(other);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<html><body>other</body></html>");
        file.close();
        const QString before = Panel(1);
        QSignalSpy loaded(map_->View()->page(), &QWebEnginePage::loadFinished);
        RunScript(map_->View()->page(),
                  "document.location.href = '" + QUrl::fromLocalFile(other).toString() + "'; 1");
        QTRY_COMPARE_WITH_TIMEOUT(map_->View()->url(), QUrl::fromLocalFile(other), kWait);
        QCOMPARE(Panel(1), before);
    }

    // The maps service's page cannot load its script offline; its click handler's own
    // navigation stands for a click. Showing again rewrites the page for new settings.
    void servicePagePicksThroughItsNavigation() {
        settings_.mapKey = "TESTKEY";
        settings_.mapLatitude = 52.5162745962063;
        // A scene without a place: the map opens on the settings' place.
        list_->findChild<QLineEdit*>("LatitudeEdit")->clear();
        list_->findChild<QLineEdit*>("LongitudeEdit")->clear();
        ShowMap();
        const QString page = QString::fromStdString(ReadFile((temporary_ + "/map.html").toStdString()));
        QCOMPARE(page, QString::fromStdString(BuildMapPage(PageSettings())));
        QVERIFY(page.contains("center: {lat: 52.5162745962063, lng: 2.25}"));
        QVERIFY(page.contains("key=TESTKEY&amp;signed_in=true&amp;callback=initMap"));

        map_->findChild<QLabel*>("StatusPanel1")->clear();
        RunScript(map_->View()->page(),
                  "document.location.href = siteAddress + 'q.php?lat=' + 48.85837009999999 + '&lon=' + 2.2944813; 1");
        ExpectPick("48.8583701", "2.2944813");

        RunScript(map_->View()->page(), "document.location.href = siteAddress + 'q.php?lat=' + (-12.5); 1");
        ExpectPick("-12.5", "0");
        QCOMPARE(RunScript(map_->View()->page(), "typeof google").toString(), QString("undefined"));
        QVERIFY(dialogs_.messages.isEmpty());
    }

    // Without a network both pages say so over the map; a place typed under the map
    // moves the marker and is stored as a pick is, a place out of range is refused with
    // the reason; the map opens on the current scene's place.
    void offlineLineAndTypedPlaces() {
        const auto offline = [&] {
            return RunScript(map_->View()->page(), "document.getElementById('offline').style.display").toString() ==
                   "block";
        };
        const QString notice = RunScript(map_->View()->page(), "document.getElementById('offline').textContent").toString();
        QCOMPARE(notice, QString(kOfflineNotice));
        QTRY_VERIFY_WITH_TIMEOUT(offline(), kWait);  // the maps service's script could not load
        settings_.mapKey.clear();
        ShowMap();
        QTRY_VERIFY_WITH_TIMEOUT(RunScript(map_->View()->page(), "typeof marker === 'object'").toBool(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(offline(), kWait);  // no tile could load

        auto* latitude = map_->findChild<QLineEdit*>("MapLatitudeEdit");
        auto* longitude = map_->findChild<QLineEdit*>("MapLongitudeEdit");
        auto* message = map_->findChild<QLabel*>("PlaceMessage");
        QVERIFY(latitude && longitude && message);
        for (QLineEdit* field : {latitude, longitude}) {
            QVERIFY(field->isEnabled() && !field->isReadOnly());
            QVERIFY(field->width() >= field->fontMetrics().horizontalAdvance("-179.999999999999"));
        }
        latitude->setText("48,8583701");
        longitude->setText("2.2944813");
        map_->findChild<QPushButton*>("SetPlaceButton")->click();
        ExpectPick("48.8583701", "2.2944813");
        QCOMPARE(latitude->text(), QString("48.8583701"));
        QCOMPARE(message->text(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(RunScript(map_->View()->page(), "marker.getLatLng().lat").toDouble(), 48.8583701,
                                  kWait);
        QCOMPARE(RunScript(map_->View()->page(), "marker.getLatLng().lng").toDouble(), 2.2944813);

        // Return in a field sets the place as the button does.
        latitude->setText("-33.5");
        longitude->setText("-70,25");
        QTest::keyClick(longitude, Qt::Key_Return);
        ExpectPick("-33.5", "-70.25");

        const struct {
            const char* latitude;
            const char* longitude;
            const char* reason;
        } refused[] = {
            {"90.5", "0", "Latitude \"90.5\" is not usable: it must be a number from -90 to 90"},
            {"0", "-180.01", "Longitude \"-180.01\" is not usable: it must be a number from -180 to 180"},
            {"north", "2", "Latitude \"north\""},
            {"", "2", "Latitude is empty"},
        };
        for (const auto& c : refused) {
            latitude->setText(c.latitude);
            longitude->setText(c.longitude);
            map_->findChild<QPushButton*>("SetPlaceButton")->click();
            QVERIFY2(message->text().startsWith(c.reason), qPrintable(message->text()));
            const int row = list_->Table().CurrentRow();
            QCOMPARE(list_->Table().Cell(row, kColumnLatitude), std::string("-33.5"));
            QCOMPARE(list_->Table().Cell(row, kColumnLongitude), std::string("-70.25"));
            QCOMPARE(Panel(1), QString("Latitude: -33.5"));
        }

        // Shown again, the map opens on the scene's place, and the fields show it.
        ShowMap();
        QVERIFY(QString::fromStdString(ReadFile((temporary_ + "/map.html").toStdString()))
                    .contains("setView([-33.5, -70.25], 11)"));
        QCOMPARE(latitude->text(), QString("-33.5"));
        QCOMPARE(longitude->text(), QString("-70.25"));
        QCOMPARE(message->text(), QString());
        QCOMPARE(RunScript(map_->View()->page(), "marker.getLatLng().lat").toDouble(), -33.5);
    }

    // A page that cannot be written, or written but not loaded, is "Unknown error".
    void unknownErrorWhenThePageCannotBeLoaded() {
        ScriptedDialogs dialogs;
        {
            SceneMapWindow unwritable({[this] { return settings_; }, temporary_ + "/gone", &dialogs, 0}, nullptr,
                                      &owner_);
            unwritable.show();
            QCOMPARE(dialogs.messages.size(), 1);
            QVERIFY2(dialogs.messages[0].startsWith("Unknown error: "), qPrintable(dialogs.messages[0]));
            QVERIFY(!QFile::exists(temporary_ + "/gone/map.html"));
        }
        dialogs.messages.clear();
        AddressBlocker blocker(QUrl::fromLocalFile(temporary_ + "/map.html"));
        QWebEngineProfile::defaultProfile()->setUrlRequestInterceptor(&blocker);
        const auto uninstall =
            qScopeGuard([] { QWebEngineProfile::defaultProfile()->setUrlRequestInterceptor(nullptr); });
        SceneMapWindow unloadable({[this] { return settings_; }, temporary_, &dialogs, 0}, nullptr, &owner_);
        unloadable.show();
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.messages, QStringList{"Unknown error"}, kWait);
        QVERIFY(QFile::exists(temporary_ + "/map.html"));
    }

    void decimalCommaLocaleWasInUse() {
        char text[16];
        std::snprintf(text, sizeof text, "%g", 2.5);
        if (QString(text) != "2,5") QSKIP("no decimal-comma locale could be made here");
    }
};

int main(int argc, char** argv) {
    return RunQtTestProcess(argc, argv, [](int& count, char** values) {
        // Everything below runs under a locale with a decimal comma, made for this test.
        const std::string locales = NewTempDir();
        if (std::system(("localedef -i de_DE -f UTF-8 " + locales + "/de_DE.UTF-8 >/dev/null 2>&1").c_str()) == 0) {
            setenv("LOCPATH", locales.c_str(), 1);
            setenv("LC_ALL", "de_DE.UTF-8", 1);
        }
        // No host name resolves: the page can reach no server.
        setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --host-resolver-rules=\"MAP * ~NOTFOUND\"", 1);
        PrepareWebEngine();
        QApplication app(count, values);
        SceneMapTest test;
        return QTest::qExec(&test, count, values);
    });
}

#include "scene_map_test.moc"
