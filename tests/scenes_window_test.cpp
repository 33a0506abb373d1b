// The scenes list window shows its SceneTable: the grid's look, typed fields landing in
// the current row, clicks loading a row, the proposal lists and the buttons.

#include <QComboBox>
#include <QHeaderView>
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

template <typename T>
T* Child(QWidget* window, const char* name) {
    T* child = window->findChild<T*>(name);
    if (!child) qFatal("no child %s", name);
    return child;
}

QStringList Items(QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
}

}  // namespace

class ScenesWindowTest : public QObject {
    Q_OBJECT

    ScriptedDialogs dialogs_;
    QWidget owner_;

    ScenesContext Context() { return {[] { return PlayerSettings{}; }, QString(), &dialogs_, 0}; }

private slots:
    void gridAndFieldsLookAsTheListDoes() {
        ScenesListWindow window(Context(), &owner_);
        QCOMPARE(window.windowTitle(), QString("Scenes list"));
        QCOMPARE(window.objectName(), QString("TForm4"));
        auto* grid = Child<QTableWidget>(&window, "StringGrid1");
        QCOMPARE(grid->columnCount(), 14);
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
        QCOMPARE(Items(priority), (QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
        QCOMPARE(priority->currentText(), QString("1"));
        for (const char* name : {"SaveButton", "ClearButton", "DeleteButton", "MapButton"}) Child<QPushButton>(&window, name);
    }

    void typedFieldsLandInTheCurrentRowAndClicksLoadRows() {
        ScenesListWindow window(Context(), &owner_);
        auto* grid = Child<QTableWidget>(&window, "StringGrid1");
        auto* title = Child<QComboBox>(&window, "TitleBox");
        auto* description = Child<QPlainTextEdit>(&window, "DescriptionMemo");
        auto* file = Child<QLineEdit>(&window, "FileEdit");

        window.NewScene("/v/a.mkv", "10", "5");
        QCOMPARE(grid->item(0, 0)->text(), QString("1"));
        QCOMPARE(grid->item(0, 11)->text(), QString("/v/a.mkv"));
        QCOMPARE(file->text(), QString("/v/a.mkv"));
        QTest::keyClicks(title->lineEdit(), "Bank");
        description->setPlainText("two\nlines");
        QCOMPARE(grid->item(0, 5)->text(), QString("Bank"));
        QCOMPARE(window.Table().Cell(1, kColumnDescription), std::string("two\nlines"));

        window.NewScene("/v/b.mkv", "20", "5");
        QCOMPARE(grid->rowCount(), 2);
        QCOMPARE(grid->item(1, 0)->text(), QString("2"));
        QCOMPARE(title->currentText(), QString());
        QCOMPARE(Items(title), QStringList{"Bank"});  // earlier titles are proposed
        QTest::keyClicks(title->lineEdit(), "Park");
        auto* priority = Child<QComboBox>(&window, "PriorityBox");
        priority->setCurrentIndex(6);
        emit priority->activated(6);  // the user's choice
        QCOMPARE(grid->item(1, 2)->text(), QString("7"));
        QCOMPARE(grid->item(0, 5)->text(), QString("Bank"));  // the first row is untouched

        // A click on the first row loads it into the fields.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(0, 5)).center());
        QCOMPARE(window.Table().CurrentRow(), 1);
        QCOMPARE(title->currentText(), QString("Bank"));
        QCOMPARE(description->toPlainText(), QString("two\nlines"));
        QCOMPARE(file->text(), QString("/v/a.mkv"));
        QCOMPARE(priority->currentText(), QString("1"));
        QCOMPARE(Items(title), (QStringList{"Bank", "Park"}));

        // Delete scene removes the current row; Clear list leaves one empty row.
        Child<QPushButton>(&window, "DeleteButton")->click();
        QCOMPARE(grid->rowCount(), 1);
        QCOMPARE(grid->item(0, 5)->text(), QString("Park"));
        QCOMPARE(grid->item(0, 0)->text(), QString("1"));
        QCOMPARE(title->currentText(), QString("Park"));
        Child<QPushButton>(&window, "ClearButton")->click();
        QCOMPARE(grid->rowCount(), 1);
        QCOMPARE(grid->item(0, 5)->text(), QString());
        QVERIFY(window.Table().IsEmpty());
    }

    void mapButtonAndCoordinates() {
        ScenesListWindow window(Context(), &owner_);
        QSignalSpy map(&window, &ScenesListWindow::MapRequested);
        Child<QPushButton>(&window, "MapButton")->click();
        QCOMPARE(map.size(), 1);
        window.NewScene("/v/a.mkv", "0", "1");
        window.SetCoordinates("48.8583701", "2.2944813");
        auto* grid = Child<QTableWidget>(&window, "StringGrid1");
        QCOMPARE(grid->item(0, 7)->text(), QString("48.8583701"));
        QCOMPARE(grid->item(0, 8)->text(), QString("2.2944813"));
        QCOMPARE(Child<QLineEdit>(&window, "LatitudeEdit")->text(), QString("48.8583701"));
    }
};

QUILTOR_QTEST_MAIN(ScenesWindowTest)
#include "scenes_window_test.moc"
