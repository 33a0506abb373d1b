// The scenes list window shows its SceneTable: the grid's look, typed fields landing in
// the current row, clicks loading a row, the proposal lists, the buttons and the menu
// entries that share one action each.

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>

#include "scenes/scenes_list_window.h"
#include "support/qt_test_main.h"
#include "support/scripted_dialogs.h"

using namespace quiltor::desktop;
using namespace quiltor::testing;

namespace {

// Looks up a descendant widget or action by object name and aborts the whole run through qFatal
// when it is missing, so callers never dereference null and a bare call works as an existence
// check.
template <typename T>
T* Child(QWidget* window, const char* name) {
    T* child = window->findChild<T*>(name);
    if (!child) qFatal("no child %s", name);
    return child;
}

// Returns the box's item texts in index order; an empty box gives an empty list, which lets
// proposal lists be compared whole.
QStringList Items(QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
}

}  // namespace

class ScenesWindowTest : public QObject {
    Q_OBJECT

    ScriptedDialogs dialogs_;
    // Parent given to every window; each test's window is a local, so it is destroyed before the
    // test returns and does not pile up under this owner.
    QWidget owner_;

    // Builds a fresh context per test whose settings getter returns default PlayerSettings and
    // whose dialogs are the shared scripted ones, so message checks read dialogs_.
    ScenesContext Context() { return {[] { return PlayerSettings{}; }, QString(), &dialogs_, 0}; }

private slots:
    void gridAndFieldsLookAsTheListDoes() {
        ScenesListWindow window(Context(), &owner_);
        QCOMPARE(window.windowTitle(), QString("Scenes list"));
        QCOMPARE(window.objectName(), QString("TForm4"));
        auto* grid = Child<QTableWidget>(&window, "StringGrid1");
        // Column use seen in these tests: 0 scene number, 2 priority, 5 title, 7 and 8 latitude
        // and longitude, 10 description, 11 file.
        QCOMPARE(grid->columnCount(), 14);
        // An empty list still shows one blank row.
        QCOMPARE(grid->rowCount(), 1);
        QCOMPARE(grid->horizontalHeaderItem(10)->text(), QString("Description"));
        QCOMPARE(grid->columnWidth(10), 300);
        QCOMPARE(grid->columnWidth(0), 30);
        QCOMPARE(grid->verticalHeader()->defaultSectionSize(), 18);
        auto* scene = Child<QComboBox>(&window, "SceneBox");
        QCOMPARE(scene->count(), 20);
        QCOMPARE(scene->itemText(0), QString("accident"));
        QCOMPARE(scene->itemText(19), QString("violence"));
        QVERIFY(scene->isEditable());
        auto* priority = Child<QComboBox>(&window, "PriorityBox");
        QVERIFY(!priority->isEditable());
        // Priority is a fixed, non-editable choice of 1 to 10 that starts at "1".
        QCOMPARE(Items(priority), (QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
        QCOMPARE(priority->currentText(), QString("1"));
        // The results are discarded; Child alone fails the run if a button is absent.
        for (const char* name : {"SaveButton", "ClearButton", "DeleteButton", "MapButton"}) Child<QPushButton>(&window, name);
    }

    void typedFieldsLandInTheCurrentRowAndClicksLoadRows() {
        ScenesListWindow window(Context(), &owner_);
        auto* grid = Child<QTableWidget>(&window, "StringGrid1");
        auto* title = Child<QComboBox>(&window, "TitleBox");
        auto* description = Child<QPlainTextEdit>(&window, "DescriptionMemo");
        auto* file = Child<QLineEdit>(&window, "FileEdit");

        // The first scene fills the existing blank row instead of adding one, and is numbered from
        // 1.
        window.NewScene("/v/a.mkv", "10", "5");
        QCOMPARE(grid->item(0, 0)->text(), QString("1"));
        QCOMPARE(grid->item(0, 11)->text(), QString("/v/a.mkv"));
        QCOMPARE(file->text(), QString("/v/a.mkv"));
        // Typing through the combo's line edit makes each keystroke reach the grid, not just a
        // final commit.
        QTest::keyClicks(title->lineEdit(), "Bank");
        description->setPlainText("two\nlines");
        QCOMPARE(grid->item(0, 5)->text(), QString("Bank"));
        // Table() counts rows from 1, so row 1 is grid row 0, and the description keeps its
        // newline.
        QCOMPARE(window.Table().Cell(1, kColumnDescription), std::string("two\nlines"));

        window.NewScene("/v/b.mkv", "20", "5");
        QCOMPARE(grid->rowCount(), 2);
        QCOMPARE(grid->item(1, 0)->text(), QString("2"));
        // A new scene starts with an empty title, while titles from other rows are offered as
        // proposals.
        QCOMPARE(title->currentText(), QString());
        QCOMPARE(Items(title), QStringList{"Bank"});  // earlier titles are proposed
        QTest::keyClicks(title->lineEdit(), "Park");
        auto* priority = Child<QComboBox>(&window, "PriorityBox");
        // setCurrentIndex alone does not emit activated, so the signal is emitted by hand to mimic
        // a user pick; index 6 holds "7".
        priority->setCurrentIndex(6);
        emit priority->activated(6);  // the user's choice
        QCOMPARE(grid->item(1, 2)->text(), QString("7"));
        QCOMPARE(grid->item(0, 5)->text(), QString("Bank"));  // the first row is untouched

        // A click on the first row loads it into the fields.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(0, 5)).center());
        // The click on grid row 0 makes table row 1 current.
        QCOMPARE(window.Table().CurrentRow(), 1);
        QCOMPARE(title->currentText(), QString("Bank"));
        QCOMPARE(description->toPlainText(), QString("two\nlines"));
        QCOMPARE(file->text(), QString("/v/a.mkv"));
        // The first row never set a priority and loads as the default "1".
        QCOMPARE(priority->currentText(), QString("1"));
        // Proposals now include "Park" from the second row.
        QCOMPARE(Items(title), (QStringList{"Bank", "Park"}));

        // Delete scene removes the current row; Clear list leaves one empty row.
        Child<QPushButton>(&window, "DeleteButton")->click();
        // Deleting row 1 shifts "Park" up, renumbers it to 1 and loads it into the fields.
        QCOMPARE(grid->rowCount(), 1);
        QCOMPARE(grid->item(0, 5)->text(), QString("Park"));
        QCOMPARE(grid->item(0, 0)->text(), QString("1"));
        QCOMPARE(title->currentText(), QString("Park"));
        // Clearing leaves one blank row and an empty table rather than no rows.
        Child<QPushButton>(&window, "ClearButton")->click();
        QCOMPARE(grid->rowCount(), 1);
        QCOMPARE(grid->item(0, 5)->text(), QString());
        QVERIFY(window.Table().IsEmpty());
    }

    // Every command is one action: its button and its menu entry trigger it, and follow
    // its enabled state.
    void commandsAreActionsSharedByButtonsAndMenus() {
        ScenesListWindow window(Context(), &owner_);
        // Each command names its action, its button and the top-level menu that must list the same
        // action.
        const struct {
            const char* action;
            const char* button;
            const char* menu;
        } commands[] = {
            {"OpenAction", "OpenButton", "File"},          {"SaveAction", "SaveButton", "File"},
            {"VerifyAction", "VerifyButton", "File"},      {"ReportAction", "ReportButton", "File"},
            {"PlayCutAction", "PlayCutButton", "Scene"},   {"MapAction", "MapButton", "Scene"},
            {"DeleteSceneAction", "DeleteButton", "Scene"}, {"ClearListAction", "ClearButton", "Scene"},
        };
        for (const auto& c : commands) {
            auto* action = Child<QAction>(&window, c.action);
            auto* button = Child<QPushButton>(&window, c.button);
            QCOMPARE(button->text(), action->text());
            // A new spy per command, so the count of one proves the button triggers exactly this
            // action once.
            QSignalSpy triggered(action, &QAction::triggered);
            // Clicking may raise messages; clearing keeps each command's run independent.
            dialogs_.messages.clear();
            button->click();
            QCOMPARE(triggered.size(), 1);
            QMenu* menu = nullptr;
            // The menu is found by its top-level title; a missing title leaves menu null and fails
            // the check below.
            for (QAction* entry : window.menuBar()->actions())
                if (entry->text() == c.menu) menu = entry->menu();
            QVERIFY2(menu && menu->actions().contains(action), c.action);
            // The button follows the action's enabled state; re-enabling lets the later clicks
            // still reach the action.
            action->setEnabled(false);
            QVERIFY(!button->isEnabled());
            action->setEnabled(true);
        }
        // Without a catalogue the catalogue's commands say what they need.
        dialogs_.messages.clear();
        // Messages are compared in order, so Verify's must come before Report's.
        Child<QPushButton>(&window, "VerifyButton")->click();
        Child<QPushButton>(&window, "ReportButton")->click();
        // Play cut needs a current scene, so one is added with no stored cut.
        window.NewScene("/v/a.mkv", "0", "1");
        Child<QPushButton>(&window, "PlayCutButton")->click();
        QCOMPARE(dialogs_.messages,
                 (QStringList{"Verify needs a catalogue: open one, or save the list first",
                              "Report needs a catalogue: open one, or save the list first",
                              "Scene 1 has no stored cut: it was not read from a catalogue or saved into one"}));
        // With no catalogue opened the label stays empty.
        QCOMPARE(Child<QLabel>(&window, "CatalogueLabel")->text(), QString());
    }

    // The coordinate fields show a pick's longest numbers whole.
    void coordinateFieldsAreWideEnough() {
        ScenesListWindow window(Context(), &owner_);
        // Showing the window lets layout assign real widths before they are measured.
        window.show();
        for (const char* name : {"LatitudeEdit", "LongitudeEdit"}) {
            auto* field = Child<QLineEdit>(&window, name);
            // The width must fit a sign, three integer digits and twelve decimals.
            QVERIFY2(field->width() >= field->fontMetrics().horizontalAdvance("-179.999999999999"), name);
        }
    }

    void mapButtonAndCoordinates() {
        ScenesListWindow window(Context(), &owner_);
        // Map is requested even before any scene exists.
        QSignalSpy map(&window, &ScenesListWindow::MapRequested);
        Child<QPushButton>(&window, "MapButton")->click();
        QCOMPARE(map.size(), 1);
        window.NewScene("/v/a.mkv", "0", "1");
        // Coordinates are kept as the given text, without rounding, in both the grid and the
        // field.
        window.SetCoordinates("48.8583701", "2.2944813");
        auto* grid = Child<QTableWidget>(&window, "StringGrid1");
        QCOMPARE(grid->item(0, 7)->text(), QString("48.8583701"));
        QCOMPARE(grid->item(0, 8)->text(), QString("2.2944813"));
        QCOMPARE(Child<QLineEdit>(&window, "LatitudeEdit")->text(), QString("48.8583701"));
    }
};

// Supplies the test program's entry point for this class.
QUILTOR_QTEST_MAIN(ScenesWindowTest)
#include "scenes_window_test.moc"
