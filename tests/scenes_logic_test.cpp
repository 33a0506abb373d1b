// The scenes catalogue's logic without a window: the table operations, the database's
// creating statement and number rule, the ffmpeg cut arguments and how a cut run is
// judged, the save's end messages, the cut folders' lock and sweep, reading a catalogue
// back, the cuts' hashes and their check, the report's cells, escaping and files, the
// map page, picks and typed places.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scenes/catalogue_file.h"
#include "scenes/catalogue_report.h"
#include "scenes/cut_evidence.h"
#include "scenes/cut_folder.h"
#include "scenes/map_page.h"
#include "scenes/scene_cut.h"
#include "scenes/scene_database.h"
#include "scenes/scene_save.h"
#include "scenes/scene_table.h"
#include "common/safe_file.h"
#include "support/csv_cells.h"
#include "support/process.h"

using namespace quiltor::desktop;
using quiltor::ErrorCode;
using quiltor::Result;

namespace {

// N|Scene|Priority|Title|File|Position|Duration of every row, and the current row.
std::vector<std::string> Summary(const SceneTable& table) {
    // Rows are numbered from 1 to RowCount, so even a blank table gives one line. Seven empty
    // cells join to six bars, which is the "|||||| <" the cases expect.
    std::vector<std::string> rows;
    for (int row = 1; row <= table.RowCount(); ++row) {
        std::string line;
        for (int column : {kColumnIndex, kColumnScene, kColumnPriority, kColumnTitle, kColumnFile, kColumnPosition,
                           kColumnDuration}) {
            // The bar goes before every cell after the index. A row numbered 1 with priority 1 and
            // nothing else therefore reads "1||1||||".
            if (column != kColumnIndex) line += '|';
            line += table.Cell(row, column);
        }
        // Marking the current row in the same line lets one vector comparison check both the
        // contents and the row that the next field edit lands in.
        if (row == table.CurrentRow()) line += " <";
        rows.push_back(line);
    }
    return rows;
}

// What the player's "New scene" does, followed by a title typed by the user.
void NewScene(SceneTable& t, const std::string& title, const std::string& file = "") {
    // AddScene comes first because FieldChange writes into the current row only. The new row must
    // exist and be current before its fields are typed.
    t.AddScene();
    if (!file.empty()) {
        // Position 10 and duration 5 are what the case "Add scene after a described row" expects
        // to find copied into the appended row.
        t.FieldChange(kColumnFile, file);
        t.FieldChange(kColumnPosition, "10");
        t.FieldChange(kColumnDuration, "5");
    }
    t.FieldChange(kColumnTitle, title);
}

// A scene row as the list holds it.
SceneRow Scene(const std::string& title, const std::string& position = "1", const std::string& duration = "2") {
    // The index column is left unset. Tests that compare rows read back from a file set it
    // themselves, since reading numbers the rows.
    SceneRow row;
    row[kColumnScene] = "chase";
    row[kColumnPriority] = "3";
    row[kColumnTitle] = title;
    row[kColumnFile] = "/videos/night.mkv";
    row[kColumnPosition] = position;
    row[kColumnDuration] = duration;
    return row;
}

// Writes a catalogue as a save does, each row with its cut (nothing: a failed cut).
void WriteCatalogue(const std::string& path, const std::vector<std::pair<SceneRow, std::optional<std::string>>>& scenes) {
    // ASSERT in a helper returning void leaves only the helper, not the test. A failure here is
    // reported, and the calling test goes on to its own checks, which then fail too.
    auto database = PendingSceneDatabase::Open(path);
    ASSERT_TRUE(database) << database.message();
    ASSERT_TRUE(database->Database().Execute(CreateScenesStatement()));
    {
        auto insert = database->Database().Prepare(InsertSceneStatement());
        ASSERT_TRUE(insert) << insert.message();
        for (const auto& [row, cut] : scenes) {
            const Result<void> inserted =
                InsertScene(*insert, row, cut ? std::optional<std::string_view>(*cut) : std::nullopt);
            ASSERT_TRUE(inserted) << inserted.message();
        }
    }
    ASSERT_TRUE(database->Commit());
}

// Runs SQL on a file, as another program changing it would.
void RunSql(const std::string& path, const std::string& sql) {
    // The file is opened directly, not through the pending wrapper that saves use, so the SQL
    // changes the file at that path itself. Tests use this to build catalogues of other layouts
    // and to alter a saved cut.
    auto database = SqliteDatabase::Open(path);
    ASSERT_TRUE(database) << database.message();
    const Result<void> run = database->Execute(sql);
    ASSERT_TRUE(run) << run.message();
}

// A locale with a decimal comma, compiled into the test's own temp folder.
bool UseCommaLocale() {
    // localedef compiles de_DE.UTF-8 into a fresh folder, and LOCPATH makes the C library look
    // there, so no installed locale is needed. Any failure returns false, and the caller skips.
    const std::string folder = quiltor::testing::NewTempDir();
    const std::string command = "localedef -i de_DE -f UTF-8 " + folder + "/de_DE.UTF-8 >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return false;
    setenv("LOCPATH", folder.c_str(), 1);
    // setlocale changes the whole process. The test that calls this sets "C" back at its end.
    return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

}  // namespace

TEST(SceneTable, OperationsAsTheListDoesThem) {
    // Each case holds its name, the steps as the list's buttons would call them, and the expected
    // Summary lines.
    struct Case {
        const char* name;
        std::function<void(SceneTable&)> steps;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"a new window holds one empty row", [](SceneTable&) {}, {"|||||| <"}},
        {"Add scene fills the single empty row", [](SceneTable& t) { t.AddScene(); }, {"1||1|||| <"}},
        {"a second Add scene appends: the priority it wrote describes the first row",
         [](SceneTable& t) {
             // The first AddScene writes priority "1" into the blank row, so the table is no
             // longer blank. The second call then appends row 2 instead of reusing row 1.
             t.AddScene();
             t.AddScene();
         },
         {"1||1||||", "2||1|||| <"}},
        {"Add scene after a described row appends one that copies priority, file, position, duration",
         [](SceneTable& t) {
             // NewScene sets file, position 10 and duration 5. PriorityChange(4) writes "5", since
             // index 4 is priority 5. AddScene then copies priority, file, position and duration
             // into row 2, but not the scene or the title.
             NewScene(t, "Bank", "/v/a.mp4");
             t.PriorityChange(4);
             t.FieldChange(kColumnScene, "chase");
             t.AddScene();
         },
         {"1|chase|5|Bank|/v/a.mp4|10|5", "2||5||/v/a.mp4|10|5 <"}},
        {"deleting the middle of three keeps the numbering",
         [](SceneTable& t) {
             NewScene(t, "A");
             NewScene(t, "B");
             NewScene(t, "C");
             // Row 2 becomes current. After its deletion the rows are renumbered, so C reads 2
             // and, having moved into the deleted place, is current.
             t.RowClick(2);
             t.DeleteScene();
         },
         {"1||1|A|||", "2||1|C||| <"}},
        {"deleting the last row makes the row above current",
         [](SceneTable& t) {
             NewScene(t, "A");
             NewScene(t, "B");
             // NewScene leaves the row it added current, so this deletes B. With the last row
             // gone, row 1 becomes current.
             t.DeleteScene();
         },
         {"1||1|A||| <"}},
        {"deleting the first row moves the others up",
         [](SceneTable& t) {
             NewScene(t, "A");
             NewScene(t, "B");
             NewScene(t, "C");
             t.RowClick(1);
             // Deleting row 1 moves B and C up and renumbers them. B, now in row 1, is current.
             t.DeleteScene();
         },
         {"1||1|B||| <", "2||1|C|||"}},
        {"deleting the only row clears it",
         [](SceneTable& t) {
             NewScene(t, "A");
             // The table never drops to zero rows: removing the only row leaves one blank row, the
             // same as a new window.
             t.DeleteScene();
         },
         {"|||||| <"}},
        {"Clear list leaves one empty row",
         [](SceneTable& t) {
             NewScene(t, "A");
             NewScene(t, "B");
             t.ClearList();
         },
         {"|||||| <"}},
        {"a click out of the table changes nothing",
         [](SceneTable& t) {
             NewScene(t, "A");
             NewScene(t, "B");
             // Rows 0 and 3 lie outside a two-row table. Both clicks are ignored, and B stays
             // current.
             t.RowClick(0);
             t.RowClick(3);
         },
         {"1||1|A|||", "2||1|B||| <"}},
        {"a field change writes into the current row only",
         [](SceneTable& t) {
             NewScene(t, "A");
             NewScene(t, "B");
             t.RowClick(1);
             t.FieldChange(kColumnTitle, "A2");
         },
         {"1||1|A2||| <", "2||1|B|||"}},
    };
    for (const Case& c : cases) {
        SceneTable table;
        c.steps(table);
        EXPECT_EQ(Summary(table), c.rows) << c.name;
    }
}

TEST(SceneTable, AddSceneEmptiesTheDescribingFieldsAndKeepsTheOthers) {
    SceneTable t;
    NewScene(t, "Bank", "/v/a.mp4");
    // Every describing column gets "x" followed by its own number, so a value landing in the wrong
    // column shows up. The "x10" expected at the end is the description's text.
    for (int column : {kColumnScene, kColumnDate, kColumnTime, kColumnLocation, kColumnLatitude, kColumnLongitude,
                       kColumnPersons, kColumnDescription})
        t.FieldChange(column, std::string("x").append(std::to_string(column)));
    t.AddScene();
    // The title is on this list although the loop above never wrote it: the new row and the fields
    // also start without the previous title.
    for (int column : {kColumnScene, kColumnDate, kColumnTime, kColumnTitle, kColumnLocation, kColumnLatitude,
                       kColumnLongitude, kColumnPersons, kColumnDescription}) {
        EXPECT_EQ(t.FieldText(column), "") << "column " << column;
        // FieldText reads the edit fields and Cell reads the table, so both the form and row 2
        // must be empty.
        EXPECT_EQ(t.Cell(2, column), "") << "column " << column;
    }
    EXPECT_EQ(t.FieldText(kColumnFile), "/v/a.mp4");
    EXPECT_EQ(t.Cell(1, kColumnDescription), "x10");  // the first scene keeps its description
}

TEST(SceneTable, RowClickLoadsTheFieldsAndReadsThePriority) {
    const struct {
        const char* cell;
        int index;
    } cases[] = {{"3", 2}, {"10", 9}, {"1", 0}, {"", 0}, {"abc", 0}, {"2.5", 0}, {"11", 0}, {"0", 0}, {"-2", 0}};
    // The cases show the rule. A cell holding "1" to "10" gives its value minus one, so "3" gives
    // 2. Anything else gives index 0, whether empty, text, a fraction, "0", "11" or negative.
    for (const auto& c : cases) {
        SceneTable t;
        NewScene(t, "A");
        NewScene(t, "B");
        // The priority and a two-line description are typed into row 1. Row 2 and then row 1 are
        // clicked, so the fields are loaded from the cells rather than kept from typing.
        t.RowClick(1);
        t.FieldChange(kColumnPriority, c.cell);
        t.FieldChange(kColumnDescription, "line one\nline two");
        t.RowClick(2);
        t.RowClick(1);
        EXPECT_EQ(t.PriorityIndex(), c.index) << "priority cell \"" << c.cell << "\"";
        // PriorityIndexOf on the raw text must give the same index the table gives after a click.
        EXPECT_EQ(PriorityIndexOf(c.cell), c.index) << c.cell;
        // Selecting from the cell is not an edit: the cell keeps its text.
        EXPECT_EQ(t.Cell(1, kColumnPriority), c.cell);
        EXPECT_EQ(t.FieldText(kColumnTitle), "A");
        EXPECT_EQ(t.FieldText(kColumnDescription), "line one\nline two");
    }
}

TEST(SceneTable, ProposalListsOfferTheirOwnColumnsDistinctValuesInOrder) {
    SceneTable t;
    const char* rows[][4] = {
        // title, location, persons, date
        {"Bank", "Main street", "Ann", "2024-01-02"},
        {"Park", "", "Bob", "2024-01-02"},
        {"Bank", "Harbour", "", "2024-01-03"},
        {"bank", "Main street", "Ann", ""},
    };
    // Four titles include an exact repeat, "Bank", and a case variant, "bank". Several rows leave
    // location, persons or date empty.
    for (const auto& row : rows) {
        NewScene(t, row[0]);
        t.FieldChange(kColumnLocation, row[1]);
        t.FieldChange(kColumnPersons, row[2]);
        t.FieldChange(kColumnDate, row[3]);
    }
    // Row 1 is current, yet the proposals are drawn from every row.
    t.RowClick(1);
    using List = std::vector<std::string>;
    // Values are distinct, in first-seen order, and compared case-sensitively, so "bank" is listed
    // beside "Bank". Empty cells are left out, as the location and persons lists show.
    EXPECT_EQ(t.Proposals(kColumnTitle), (List{"Bank", "Park", "bank"}));
    EXPECT_EQ(t.Proposals(kColumnLocation), (List{"Main street", "Harbour"}));
    EXPECT_EQ(t.Proposals(kColumnPersons), (List{"Ann", "Bob"}));
    EXPECT_EQ(t.Proposals(kColumnDate), (List{"2024-01-02", "2024-01-03"}));
    // No row ever had a time or a scene written, so both lists are empty.
    EXPECT_EQ(t.Proposals(kColumnTime), List{});
    EXPECT_TRUE(t.Proposals(kColumnScene).empty());
}

TEST(SceneTable, IsEmptyOnlyForOneBlankRow) {
    SceneTable t;
    EXPECT_TRUE(t.IsEmpty());
    t.AddScene();  // priority "1" is written: the row is described
    EXPECT_FALSE(t.IsEmpty());
    t.ClearList();
    EXPECT_TRUE(t.IsEmpty());
    // A single space is enough to make the table non-empty: the cell text is not trimmed for this
    // check.
    t.FieldChange(kColumnDescription, " ");
    EXPECT_FALSE(t.IsEmpty());
}

TEST(ScenesDatabase, CreatingStatementText) {
    // The text is compared character for character, with backticks, tabs and all sixteen columns
    // in order. A changed type or column order in the creating statement fails here.
    EXPECT_EQ(CreateScenesStatement(),
              "CREATE TABLE 'scenes' ( `id`\tINTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,`scene`\tTEXT,"
              "`priority`\tINTEGER NOT NULL,`date`\tTEXT,`time`\tTEXT,`title`\tTEXT,`location`\tTEXT,"
              "`latitude`\tREAL,`longitude`\tREAL,`persons`\tTEXT,`description`\tTEXT,`file`\tTEXT,"
              "`position`\tREAL,`duration`\tREAL,`video`\tBLOB,`sha256`\tTEXT)");
}

TEST(SceneTable, RowsKeepTheirRecordsThroughEdits) {
    SceneTable t;
    // Load takes the rows and, in the same order, each row's database record. The first row
    // becomes current, and the index column is numbered 1 to 3.
    t.Load({Scene("one"), Scene("two"), Scene("three")}, {11, 12, 13});
    EXPECT_EQ(t.RowCount(), 3);
    EXPECT_EQ(t.CurrentRow(), 1);
    EXPECT_EQ(t.Cell(3, kColumnIndex), "3");
    EXPECT_EQ(t.FieldText(kColumnTitle), "one");
    EXPECT_EQ(t.Record(2), 12);
    t.RowClick(2);
    t.DeleteScene();  // "three" moves up with its record
    EXPECT_EQ(t.Cell(2, kColumnTitle), "three");
    EXPECT_EQ(t.Record(2), 13);
    t.AddScene();
    // A row added by AddScene has record 0, a scene not yet in the database.
    EXPECT_EQ(t.Record(3), 0);
    // SetRecords with two numbers for three rows sets rows 1 and 2 and leaves row 3 at 0.
    t.SetRecords({1, 2});
    EXPECT_EQ(t.Record(1), 1);
    EXPECT_EQ(t.Record(2), 2);
    EXPECT_EQ(t.Record(3), 0);
    t.ClearList();
    EXPECT_EQ(t.Record(1), 0);
    t.Load({}, {});
    EXPECT_TRUE(t.IsEmpty());
    // The single empty row reused by Add scene is a new scene.
    t.Load({SceneRow{}}, {5});
    t.AddScene();
    EXPECT_EQ(t.RowCount(), 1);
    EXPECT_EQ(t.Record(1), 0);
}

TEST(ScenesDatabase, NumberRule) {
    const struct {
        const char* cell;
        bool null;
        double value;
    } cases[] = {
        {"", true, 0},        {"56.5abc", false, 56.5}, {"abc", false, 0},      {"56", false, 56},
        {"  12.25", false, 12.25}, {"-3.25e1x", false, -32.5}, {"1e", false, 1}, {"1e+", false, 1},
        {".5", false, 0.5},   {"5.", false, 5},         {"+7", false, 7},       {"2,5", false, 2},
        {"nan", false, 0},    {"inf", false, 0},        {"0x10", false, 0},     {" ", false, 0},
        {"-", false, 0},      {"48.85837009999999", false, 48.85837009999999},
    };
    for (const auto& c : cases) {
        // Only an empty cell gives null. Otherwise leading spaces are skipped and a leading
        // decimal number is read, ignoring what follows: "-3.25e1x" gives -32.5 and "1e+" gives 1.
        // Where no number begins, the value is 0, as with "nan", "inf", "0x10", " " and "-". A
        // comma ends the number, so "2,5" gives 2.
        const std::optional<double> value = SceneNumber(c.cell);
        EXPECT_EQ(!value, c.null) << "cell \"" << c.cell << "\"";
        if (value) {
            EXPECT_DOUBLE_EQ(*value, c.value) << "cell \"" << c.cell << "\"";
        }
    }
}

TEST(SceneSave, CatalogueNamesWithoutAnExtensionGetSqlite) {
    const struct {
        const char* chosen;
        const char* saved;
        bool exists = false;
    } cases[] = {
        {"/cases/night", "/cases/night.sqlite"},
        {"/cases/night", "/cases/night", true},
        {"/cases/a folder", "/cases/a folder", true},
        {"/cases/night.sqlite", "/cases/night.sqlite"},
        {"/cases/night.db", "/cases/night.db"},
        {"/cases/night.SQLITE", "/cases/night.SQLITE"},
        {"/cases/night.", "/cases/night.sqlite"},
        {"/cases.2024/night", "/cases.2024/night.sqlite"},
        {"/cases/.night", "/cases/.night.sqlite"},
        {"/cases/night.tar.gz", "/cases/night.tar.gz"},
        {"night", "night.sqlite"},
        {"/cases/", "/cases/"},
        {"", ""},
    };
    // A name that does not exist and has no extension in its last part gets ".sqlite", and a final
    // dot is replaced by it. A dot in a folder or at the start of a name is no extension. Existing
    // names, names ending in "/" and the empty name stay as chosen.
    for (const auto& c : cases)
        EXPECT_EQ(CatalogueFileName(c.chosen, c.exists), c.saved) << "chosen \"" << c.chosen << "\" " << c.exists;
}

TEST(SceneCut, ArgumentsTakeTheCellsUnchanged) {
    SceneRow row;
    row[kColumnFile] = "/videos/it's \"a\"; rm -rf ~ $(x).mp4";
    row[kColumnPosition] = "12";
    row[kColumnDuration] = "4.5 ";
    // The cells go to ffmpeg as separate arguments, unquoted and untrimmed, so the shell
    // characters in the file name and the space after "4.5" reach it as typed.
    EXPECT_EQ(CutArguments(row, 10, "/tmp/q/cut-1.ogv"),
              (QStringList{"-i", "/videos/it's \"a\"; rm -rf ~ $(x).mp4", "-ss", "12", "-t", "4.5 ", "-b:v",
                           "10000000", "/tmp/q/cut-1.ogv"}));
    // Element 7 is the -b:v value: the number passed is multiplied by a million, so 100 gives
    // "100000000".
    EXPECT_EQ(CutArguments(row, 100, "o.ogv")[7], "100000000");
    EXPECT_EQ(CutArguments(row, 1, "o.ogv")[7], "1000000");
    // An empty setting looks the program up as "ffmpeg". Any other text is used as the path as it
    // stands, spaces included.
    EXPECT_EQ(FfmpegProgram(""), "ffmpeg");
    EXPECT_EQ(FfmpegProgram("/opt/ffmpeg 6/ffmpeg"), "/opt/ffmpeg 6/ffmpeg");
}

// Pieces arrive as output is read and are split anywhere. Both "\r" and "\n" end a line, blank
// lines are skipped, and the kept line is trimmed of spaces and tabs, so progress lines ending in
// "\r" count as lines.
TEST(SceneCut, LastErrorLineIsTheLastNonEmptyLineInAnyPieces) {
    const struct {
        std::vector<std::string> pieces;
        const char* line;
    } cases[] = {
        {{}, ""},
        {{"one\ntwo\n"}, "two"},
        {{"one\ntwo\n\n  \n"}, "two"},
        {{"one\ntw", "o\nthr", "ee"}, "three"},  // an unfinished last line counts
        {{"frame=  1\rframe=  2\r"}, "frame=  2"},
        {{"frame=  1\r", "Conversion failed!\r\n"}, "Conversion failed!"},
        {{"  padded \t\n"}, "padded"},
        {{"x: No space left on device\n", "\n", "   "}, "x: No space left on device"},
    };
    for (const auto& c : cases) {
        LastErrorLine last;
        std::string joined;
        // The comma operator feeds each piece both to the collector and to the joined text shown
        // on failure.
        for (const std::string& piece : c.pieces) last.Add(piece), joined += piece;
        EXPECT_EQ(last.Line(), c.line) << "output \"" << joined << "\"";
    }
    LastErrorLine longLine;
    // A line of 100000 characters is kept only to its first 1000.
    longLine.Add(std::string(100000, 'a') + "\n");
    EXPECT_EQ(longLine.Line(), std::string(1000, 'a')) << "a long line is cut short";
}

// The fields are normal exit, exit code, output bytes and last error line, with -1 bytes meaning
// no file. A cut counts only with a normal exit, code 0 and at least one byte. Otherwise the error
// line is the failure when there is one, even after a signal. Without one, a message is chosen by
// code, signal, empty file or missing file.
TEST(SceneCut, ACutCountsOnlyWithCodeZeroAndAFile) {
    const struct {
        CutRun run;
        const char* failure;  // nullptr: the cut counts
    } cases[] = {
        {{true, 0, 1234, "some warning"}, nullptr},
        {{true, 0, 1, ""}, nullptr},
        {{true, 1, 1234, "No space left on device"}, "No space left on device"},
        {{true, 1, 1234, ""}, "ffmpeg ended with code 1"},
        {{true, 255, -1, ""}, "ffmpeg ended with code 255"},
        {{false, 0, 1234, ""}, "ffmpeg was ended by a signal"},
        {{false, 9, 1234, "frame=  12"}, "frame=  12"},
        {{true, 0, 0, ""}, "ffmpeg wrote an empty video file"},
        {{true, 0, -1, ""}, "ffmpeg wrote no video file"},
        {{true, 0, -1, "Output file is empty"}, "Output file is empty"},
    };
    for (const auto& c : cases) {
        const auto failure = CutFailure(c.run);
        const std::string what = "exit " + std::to_string(c.run.exitCode) + (c.run.normalExit ? "" : " (signal)") +
                                 ", " + std::to_string(c.run.outputBytes) + " bytes, \"" + c.run.errorLine + "\"";
        if (!c.failure) {
            // The streamed *failure is evaluated only when the expectation fails, that is, when
            // failure holds a value.
            EXPECT_FALSE(failure) << what << ": " << *failure;
        } else {
            ASSERT_TRUE(failure) << what;
            EXPECT_EQ(*failure, c.failure) << what;
        }
    }
}

TEST(SceneSave, EndMessages) {
    const QString path = "/videos/it's.sqlite";
    // Scene 2 has a title and scene 5 none: the message quotes a title only when it is non-empty.
    const std::vector<FailedCut> two = {{2, "chase", "x.mkv: No such file or directory"},
                                        {5, "", "Conversion failed!"}};
    std::vector<FailedCut> twelve;
    // Twelve failures exceed the ten listed in the message, so the rest are counted as "and 2
    // more".
    for (int row = 1; row <= 12; ++row) twelve.push_back({row, "", "failed"});
    const struct {
        const char* name;
        // Each outcome is built as end, catalogue path, error text, count of scenes saved and
        // failed cuts, in that order.
        SaveOutcome outcome;
        QString message;
    } cases[] = {
        {"every cut made", {SaveEnd::Finished, path, "", 3, {}}, "Export finished"},
        {"two cuts failed",
         {SaveEnd::Finished, path, "", 6, two},
         "6 scenes saved in \"/videos/it's.sqlite\".\n2 scenes without video, because the cut failed:\n"
         "scene 2 \"chase\": x.mkv: No such file or directory\nscene 5: Conversion failed!"},
        {"twelve cuts failed",
         {SaveEnd::Finished, path, "", 12, twelve},
         "12 scenes saved in \"/videos/it's.sqlite\".\n12 scenes without video, because the cut failed:\n"
         "scene 1: failed\nscene 2: failed\nscene 3: failed\nscene 4: failed\nscene 5: failed\nscene 6: failed\n"
         "scene 7: failed\nscene 8: failed\nscene 9: failed\nscene 10: failed\nand 2 more"},
        {"stopped",
         {SaveEnd::Stopped, path, "", 0, {}},
         "The save was stopped; \"/videos/it's.sqlite\" was not written"},
        {"disk full after one",
         {SaveEnd::Failed, path, "database or disk is full", 1, {}},
         "database or disk is full\nThe save stopped there; \"/videos/it's.sqlite\" holds the 1 scene saved before "
         "it."},
        {"SQL failure after failed cuts",
         {SaveEnd::Failed, path, "boom", 6, two},
         "boom\nThe save stopped there; \"/videos/it's.sqlite\" holds the 6 scenes saved before it.\n2 scenes "
         "without video, because the cut failed:\nscene 2 \"chase\": x.mkv: No such file or directory\nscene 5: "
         "Conversion failed!"},
        {"nothing saved", {SaveEnd::Failed, path, "boom", 0, {}}, "boom\n\"/videos/it's.sqlite\" was not written."},
    };
    // Finished with no failed cuts gives the short message. A count of one says "scene", not
    // "scenes". A failure with nothing saved says the file was not written.
    for (const auto& c : cases) EXPECT_EQ(SaveEndMessage(c.outcome), c.message) << c.name;
}

TEST(SceneSave, RowReadingFromFindsAScenesVideoByAnyName) {
    const std::string folder = quiltor::testing::NewTempDir();
    const std::string video = folder + "/clip.mkv";
    // The video, a symbolic link to it and a hard link give three names for one file.
    ASSERT_TRUE(quiltor::WriteFileAtomically(video, "video"));
    ASSERT_EQ(symlink(video.c_str(), (folder + "/link.mkv").c_str()), 0);
    ASSERT_EQ(link(video.c_str(), (folder + "/hard.mkv").c_str()), 0);
    // Row 1 names a file that does not exist, row 2 names no file, and row 3 reaches the link
    // through a "/./" step.
    std::vector<SceneRow> rows(3);
    rows[0][kColumnFile] = folder + "/other.mkv";
    rows[1][kColumnFile] = "";
    rows[2][kColumnFile] = folder + "/./link.mkv";
    const struct {
        std::string path;
        int row;
    } cases[] = {
        {video, 3},
        {folder + "/hard.mkv", 3},
        {folder + "/../" + folder.substr(folder.rfind('/') + 1) + "/clip.mkv", 3},
        {folder + "/other.mkv", 1},  // missing, but the same name
        {folder + "/new.sqlite", 0},
        {"", 0},
    };
    // RowReadingFrom returns the 1-based row whose file is the same file as the path, whether by
    // link or by a differently spelled path. For a file that does not exist, the same name
    // matches. 0 means no row, and an empty path matches nothing, not even row 2's empty cell.
    for (const auto& c : cases) EXPECT_EQ(RowReadingFrom(rows, c.path), c.row) << c.path;
}

// A cut folder is locked while its save runs; the sweep removes only folders whose lock
// is free, with the unfinished file they noted, and nothing else.
TEST(CutFolder, TheSweepRemovesOnlyTheFoldersOfEndedSaves) {
    namespace fs = std::filesystem;
    // Cut folders live in parent, while the noted databases sit elsewhere, so the sweep must
    // follow its notes out of the parent.
    const std::string parent = quiltor::testing::NewTempDir();
    const std::string elsewhere = quiltor::testing::NewTempDir();

    // live stays alive, and so keeps its lock, until it is reassigned at the end of the test.
    auto live = CutFolder::Create(parent);
    ASSERT_TRUE(live) << live.message();
    EXPECT_EQ(fs::path(live->path()).parent_path(), fs::path(parent));
    // Create makes a folder directly in parent whose name starts with "scenes-", the prefix the
    // sweep looks for.
    EXPECT_EQ(fs::path(live->path()).filename().string().rfind("scenes-", 0), 0u) << live->path();
    ASSERT_TRUE(quiltor::WriteFileAtomically(live->path() + "/cut-1.ogv", "cut"));
    const std::string liveDatabase = elsewhere + "/live.sqlite.part-1";
    ASSERT_TRUE(quiltor::WriteFileAtomically(liveDatabase, "pending"));
    ASSERT_TRUE(live->NoteLeftover(liveDatabase));

    // What a save killed in its middle leaves: an unlocked folder, noting its unfinished
    // database (with a journal) and a file whose name now leads to another file.
    const std::string dead = parent + "/scenes-dead01";
    // Made by hand, this folder has the prefix but no live owner, so its lock is free.
    fs::create_directory(dead);
    ASSERT_TRUE(quiltor::WriteFileAtomically(dead + "/cut-3.ogv", "half a cut"));
    const std::string deadDatabase = elsewhere + "/dead.sqlite.part-2";
    const std::string replaced = elsewhere + "/replaced.sqlite.part-3";
    ASSERT_TRUE(quiltor::WriteFileAtomically(deadDatabase, "pending"));
    ASSERT_TRUE(quiltor::WriteFileAtomically(deadDatabase + "-journal", "journal"));
    ASSERT_TRUE(quiltor::WriteFileAtomically(replaced, "noted"));
    {
        // Noted by a folder object whose lock is then given up without removing it.
        auto noting = CutFolder::Create(parent);
        ASSERT_TRUE(noting);
        ASSERT_TRUE(noting->NoteLeftover(deadDatabase));
        ASSERT_TRUE(noting->NoteLeftover(replaced));
        // Copying the "leftovers" file gives the dead folder notes of both files, written by the
        // same code a save uses.
        fs::copy_file(noting->path() + "/leftovers", dead + "/leftovers");
    }
    ASSERT_TRUE(quiltor::WriteFileAtomically(replaced, "someone's new file"));  // another inode now

    // Look-alikes that are no cut folders of a dead save.
    fs::create_directory(parent + "/other-folder");
    ASSERT_TRUE(quiltor::WriteFileAtomically(parent + "/scenes-file", "a file"));
    fs::create_directory(elsewhere + "/target");
    fs::create_directory_symlink(elsewhere + "/target", parent + "/scenes-link");

    // An empty result means the sweep reported nothing. It removed the dead folder, its noted
    // database and that database's journal, which was never noted itself.
    EXPECT_TRUE(RemoveLeftoverCutFolders(parent).empty());
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_FALSE(fs::exists(deadDatabase));
    EXPECT_FALSE(fs::exists(deadDatabase + "-journal"));
    // The noted name now holds another file, and that file keeps its new content.
    EXPECT_EQ(quiltor::testing::ReadFile(replaced), "someone's new file");
    EXPECT_TRUE(fs::exists(live->path() + "/cut-1.ogv")) << "a running save's folder stays";
    EXPECT_TRUE(fs::exists(liveDatabase));
    EXPECT_TRUE(fs::exists(parent + "/other-folder"));
    EXPECT_TRUE(fs::exists(parent + "/scenes-file"));
    // The link is still a link and its target folder still exists: the sweep removed neither.
    EXPECT_TRUE(fs::is_symlink(parent + "/scenes-link"));
    EXPECT_TRUE(fs::exists(elsewhere + "/target"));

    // A save that ends removes its own folder, and leaves the noted file to its owner.
    const std::string livePath = live->path();
    // Assigning a new folder ends the old one, which removes its folder. The database it noted
    // stays for the save that owns it.
    live = CutFolder::Create(parent);
    EXPECT_FALSE(fs::exists(livePath));
    EXPECT_TRUE(fs::exists(liveDatabase));
}

TEST(CutEvidence, Sha256OfKnownBytes) {
    // The expected digests are 64 lowercase hex digits, so the output's case and length are fixed.
    EXPECT_EQ(CutSha256(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(CutSha256("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(CutSha256(std::string("a\0b", 3)), CutSha256(std::string("a\0b", 3)));
    // Bytes after a NUL are hashed: the three bytes "a\0b" differ from "a".
    EXPECT_NE(CutSha256(std::string("a\0b", 3)), CutSha256("a"));
}

TEST(CutEvidence, VerdictsOfACutAndItsHash) {
    const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    const std::string upper = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
    const struct {
        std::optional<std::string> cut, hash;
        CutVerdict verdict;
    } cases[] = {
        {"abc", abc, CutVerdict::Matches},
        {"abc", upper, CutVerdict::Matches},
        {"abc", " " + abc + "\n", CutVerdict::Matches},
        {"abd", abc, CutVerdict::Differs},
        {"abc", abc.substr(1), CutVerdict::Differs},
        {"abc", std::string(), CutVerdict::Differs},
        {std::nullopt, std::nullopt, CutVerdict::NoCut},
        {"abc", std::nullopt, CutVerdict::NoHash},
        {std::nullopt, abc, CutVerdict::HashWithoutCut},
    };
    // The stored hash is compared without regard to case and after trimming blanks and a newline,
    // while a hash short by one digit, or empty, differs. Neither cut nor hash is NoCut, a cut
    // alone is NoHash, and a hash alone is HashWithoutCut.
    for (const auto& c : cases) {
        // The lambda turns each optional string into an optional view. The strings live in cases
        // for the whole loop, so the views stay valid.
        const auto view = [](const std::optional<std::string>& s) {
            return s ? std::optional<std::string_view>(*s) : std::nullopt;
        };
        EXPECT_EQ(CheckCut(view(c.cut), view(c.hash)), c.verdict)
            << c.cut.value_or("NULL") << " / " << c.hash.value_or("NULL");
    }
}

// What a save writes reads back as the list held it, with each cut and its hash.
TEST(CatalogueFile, ReadsBackWhatASaveWrote) {
    const std::string path = quiltor::testing::NewTempDir() + "/case.sqlite";
    // The title holds quotes and SQL text, with position 2.5 and duration 10, so the round trip
    // shows such text comes back unchanged.
    SceneRow first = Scene("it's \"quoted\"; DROP TABLE scenes; --", "2.5", "10");
    first[kColumnPriority] = "10";
    first[kColumnDate] = "2024-05-01";
    first[kColumnTime] = "12:00";
    // The location carries non-ASCII UTF-8 bytes, which must read back byte for byte.
    first[kColumnLocation] = "Rue de l'Universit\xc3\xa9";
    first[kColumnLatitude] = "48.8583701";
    first[kColumnLongitude] = "-2.25";
    first[kColumnPersons] = "O'Brien";
    first[kColumnDescription] = "line one\nline two";
    SceneRow failed = Scene("failed");
    failed[kColumnPriority] = "";  // stored as an empty text, read as one
    // The cut is 9 bytes with a NUL inside, so its length, not a terminator, must carry it through
    // the blob.
    const std::string cut("Ogg\0bytes", 9);
    WriteCatalogue(path, {{first, cut}, {failed, std::nullopt}});

    auto file = CatalogueFile::Open(path);
    ASSERT_TRUE(file) << file.message();
    EXPECT_TRUE(file->HasHashes());
    const auto scenes = file->Scenes();
    ASSERT_TRUE(scenes) << scenes.message();
    ASSERT_EQ(scenes->size(), 2u);
    // Reading numbers the rows in order, so the expected rows get index 1 and 2.
    first[kColumnIndex] = "1";
    failed[kColumnIndex] = "2";
    EXPECT_EQ((*scenes)[0].row, first);
    EXPECT_EQ((*scenes)[1].row, failed);
    EXPECT_EQ((*scenes)[0].id, 1);
    EXPECT_TRUE((*scenes)[0].hasCut);
    EXPECT_FALSE((*scenes)[1].hasCut);

    // Cut returns a result holding an optional. For a scene with a cut it succeeds with a value,
    // for one without it succeeds empty, and for an id the table lacks, here 3, it fails with
    // Absent.
    const auto stored = file->Cut(1);
    ASSERT_TRUE(stored && *stored) << stored.message();
    EXPECT_EQ(**stored, cut);
    const auto none = file->Cut(2);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    const auto missing = file->Cut(3);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.code(), ErrorCode::Absent);

    std::vector<std::string> hashes;
    // Records come in order, numbered from 1. The first record's stored hash equals CutSha256 of
    // the very bytes saved, and the failed cut's hash is NULL.
    ASSERT_TRUE(file->ForEachRecord([&](const CatalogueRecord& record) {
        hashes.push_back(std::string(record.hash.value_or("NULL")));
        EXPECT_EQ(record.number, static_cast<int>(hashes.size()));
        EXPECT_EQ(*record.row, record.number == 1 ? first : failed);
    }));
    EXPECT_EQ(hashes, (std::vector<std::string>{CutSha256(cut), "NULL"}));
}

// A catalogue of a version that stored no hash, with columns in another order and
// another table beside it, is read all the same; every cut is "no SHA-256 stored".
TEST(CatalogueFile, ReadsCataloguesWithTheSameTable) {
    const std::string path = quiltor::testing::NewTempDir() + "/older.sqlite";
    // This older layout has a notes table beside scenes, no sha256 column, video first and id as a
    // plain primary key. Scene 3's priority is stored as the text '1', and id 7 is inserted before
    // id 3.
    RunSql(path,
           "CREATE TABLE notes (text TEXT);"
           "CREATE TABLE scenes (video BLOB, id INTEGER PRIMARY KEY, scene TEXT, priority INTEGER, date TEXT,"
           " time TEXT, title TEXT, location TEXT, latitude REAL, longitude REAL, persons TEXT, description TEXT,"
           " file TEXT, position REAL, duration REAL);"
           "INSERT INTO scenes (id, title, priority, latitude, position, duration, video)"
           " VALUES (7, 'second', 2, 56, 1.5, 3, x'00ff'), (3, 'first', '1', NULL, 0, 1, NULL)");
    auto file = CatalogueFile::Open(path);
    ASSERT_TRUE(file) << file.message();
    EXPECT_FALSE(file->HasHashes());
    const auto scenes = file->Scenes();
    ASSERT_TRUE(scenes) << scenes.message();
    ASSERT_EQ(scenes->size(), 2u);
    // Scenes come ordered by id, 3 before 7, not in insertion order, while the index column is
    // still numbered 1 and 2.
    EXPECT_EQ((*scenes)[0].row[kColumnTitle], "first");
    EXPECT_EQ((*scenes)[0].id, 3);
    EXPECT_EQ((*scenes)[1].row[kColumnIndex], "2");
    // Stored numbers read back in short form: REAL 56 as "56", 1.5 as "1.5", and a NULL latitude
    // as an empty cell.
    EXPECT_EQ((*scenes)[1].row[kColumnLatitude], "56");
    EXPECT_EQ((*scenes)[1].row[kColumnPosition], "1.5");
    EXPECT_EQ((*scenes)[1].row[kColumnPriority], "2");
    EXPECT_EQ((*scenes)[0].row[kColumnLatitude], "");
    // Without a hash column each verdict rests on the cut alone: id 3 has no cut, and id 7 has one
    // but no hash.
    const auto checks = VerifyCatalogue(path);
    ASSERT_TRUE(checks) << checks.message();
    ASSERT_EQ(checks->size(), 2u);
    EXPECT_EQ((*checks)[0].verdict, CutVerdict::NoCut);
    EXPECT_EQ((*checks)[1].verdict, CutVerdict::NoHash);
}

// Files that are no catalogue are refused with the reason, and stay as they were: they
// are opened for reading only.
TEST(CatalogueFile, RefusesFilesThatAreNoCatalogue) {
    const std::string folder = quiltor::testing::NewTempDir();
    const struct {
        const char* name;
        const char* sql;      // made with SQLite when not empty
        const char* content;  // else written as it stands
        const char* reason;
    } cases[] = {
        {"notes.txt", "", "not a database, only some text that is long enough to look at", "it is not an SQLite file"},
        {"video.mkv", "", "\x1a\x45\xdf\xa3 a video's first bytes and some more bytes after them, to be sure",
         "it is not an SQLite file"},
        {"other.sqlite", "CREATE TABLE people (name TEXT)", "", "it holds no table \"scenes\""},
        {"empty.sqlite", "", "", "it holds no table \"scenes\""},
        {"short.sqlite",
         "CREATE TABLE scenes (id INTEGER, scene TEXT, priority INTEGER, date TEXT, time TEXT, title TEXT,"
         " location TEXT, latitude REAL, longitude REAL, persons TEXT, description TEXT, file TEXT, position REAL)",
         "", "its table \"scenes\" has no column \"duration\", \"video\""},
        {"missing.sqlite", nullptr, "", "unable to open database file"},
    };
    // A case is made by SQLite when sql holds text, as raw content when sql is empty, and not at
    // all when sql is null. A zero-byte file counts as SQLite without a "scenes" table. A table
    // lacking duration and video is refused with both named, while sha256 is not required.
    for (const auto& c : cases) {
        const std::string path = folder + "/" + c.name;
        if (c.sql && *c.sql) {
            RunSql(path, c.sql);
        } else if (c.sql) {
            ASSERT_TRUE(quiltor::WriteFileAtomically(path, c.content));
        }
        // The bytes are read before opening, so the comparison afterwards shows the refused open
        // changed nothing. The missing path is not read.
        const std::string before = c.sql ? quiltor::testing::ReadFile(path) : std::string();
        const auto file = CatalogueFile::Open(path);
        ASSERT_FALSE(file) << c.name;
        EXPECT_EQ(file.message(), "Can't open \"" + path + "\" as a catalogue: " + c.reason) << c.name;
        EXPECT_EQ(quiltor::testing::ReadFile(path), before) << c.name;
        // No journal appears, and for the missing path no file is created: a refused open leaves
        // the folder as it was.
        EXPECT_FALSE(std::filesystem::exists(path + "-journal")) << c.name;
        EXPECT_EQ(std::filesystem::exists(path), c.sql != nullptr) << c.name;
    }
}

// A cut changed in the file after the save fails the check on its own record only.
TEST(CatalogueFile, AChangedCutFailsItsCheckAlone) {
    const std::string path = quiltor::testing::NewTempDir() + "/checked.sqlite";
    // Three scenes with a cut and one without let verdicts of two kinds show side by side.
    WriteCatalogue(path, {{Scene("one"), "first cut"},
                          {Scene("two"), "second cut"},
                          {Scene("three"), "third cut"},
                          {Scene("lost"), std::nullopt}});
    const auto before = VerifyCatalogue(path);
    ASSERT_TRUE(before) << before.message();
    std::vector<CutVerdict> verdicts;
    for (const CutCheck& check : *before) verdicts.push_back(check.verdict);
    EXPECT_EQ(verdicts, (std::vector<CutVerdict>{CutVerdict::Matches, CutVerdict::Matches, CutVerdict::Matches,
                                                 CutVerdict::NoCut}));

    RunSql(path, "UPDATE scenes SET video = x'7365636f6e642063757421' WHERE id = 2");  // "second cut!"
    const auto after = VerifyCatalogue(path);
    ASSERT_TRUE(after) << after.message();
    verdicts.clear();
    for (const CutCheck& check : *after) verdicts.push_back(check.verdict);
    // Only record 2 changes its verdict while the others keep theirs, so each record is checked on
    // its own.
    EXPECT_EQ(verdicts, (std::vector<CutVerdict>{CutVerdict::Matches, CutVerdict::Differs, CutVerdict::Matches,
                                                 CutVerdict::NoCut}));
    EXPECT_EQ((*after)[1].title, "two");
    EXPECT_EQ((*after)[1].number, 2);
    // Scenes 1 and 3 match, giving "2 of 4". Every other scene gets a line with its number, title
    // and verdict text.
    EXPECT_EQ(VerifyMessage(path, *after),
              "In \"" + path + "\", 2 of 4 scenes have a cut that matches its SHA-256:\n"
              "scene 2 \"two\": the cut differs from its SHA-256\n"
              "scene 4 \"lost\": no cut stored: the cut failed when the scene was saved");
    // When every check given matches, the message is one line with the count. An empty list says
    // the file holds no scenes.
    EXPECT_EQ(VerifyMessage(path, {(*after)[0]}), "Every cut in \"" + path + "\" matches its SHA-256 (1 scene).");
    EXPECT_EQ(VerifyMessage(path, {}), "\"" + path + "\" holds no scenes.");
}

TEST(CatalogueReport, CsvCellsAreQuotedAndNeverFormulas) {
    const struct {
        const char* text;
        const char* cell;
    } cases[] = {
        {"plain", "\"plain\""},
        {"", "\"\""},
        {"=cmd|' /C calc'!A0", "\"'=cmd|' /C calc'!A0\""},
        {"+1+1", "\"'+1+1\""},
        {"-2+3", "\"'-2+3\""},
        {"@SUM(A1:A9)", "\"'@SUM(A1:A9)\""},
        {"\t=1", "\"'\t=1\""},
        {"\r=1", "\"'\r=1\""},
        {"-12.5", "\"-12.5\""},
        {"+7", "\"+7\""},
        {"-1e3", "\"-1e3\""},
        {"-", "\"'-\""},
        {"a=b", "\"a=b\""},
        {"say \"hi\", then go", "\"say \"\"hi\"\", then go\""},
        {"=\"quoted\"", "\"'=\"\"quoted\"\"\""},
        {"two\nlines", "\"two\nlines\""},
    };
    // Texts starting with "=", "+", "-", "@", a tab or a carriage return get an apostrophe in
    // front. Whole numbers such as "-12.5", "+7" and "-1e3" are exempt, but a lone "-" is not.
    // Every cell is quoted, inner quotes are doubled and newlines are kept.
    for (const auto& c : cases) EXPECT_EQ(CsvCell(c.text), c.cell) << "text " << c.text;
}

TEST(CatalogueReport, TimesAndNames) {
    const struct {
        const char* cell;
        const char* clock;
    } times[] = {
        {"0", "0:00:00.000"}, {"90", "0:01:30.000"}, {"3725.25", "1:02:05.250"}, {"12.0004", "0:00:12.000"},
        {"", ""},            {"abc", "0:00:00.000"}, {"-1.5", "-0:00:01.500"}, {"1e12", "1000000000000"},
    };
    // The cell is read by the scene number rule and written as hours, minutes and seconds with
    // milliseconds. 3725.25 is 1 hour, 2 minutes and 5.25 seconds, "1:02:05.250". Empty stays
    // empty, text is 0, a negative sign goes in front, and 1e12 comes out as a plain number.
    for (const auto& c : times) EXPECT_EQ(ClockTime(c.cell), c.clock) << "cell " << c.cell;

    const struct {
        const char* catalogue;
        const char* html;
        const char* csv;
    } names[] = {
        {"/cases/night.sqlite", "/cases/night-report.html", "/cases/night-report.csv"},
        {"/cases/night", "/cases/night-report.html", "/cases/night-report.csv"},
        {"/cases/night.html", "/cases/night-report.html", "/cases/night-report.csv"},
        {"/cases.2024/night", "/cases.2024/night-report.html", "/cases.2024/night-report.csv"},
        {"/cases/.night", "/cases/.night-report.html", "/cases/.night-report.csv"},
    };
    for (const auto& c : names) {
        // The catalogue name loses any extension and gets "-report.html" and "-report.csv" beside
        // it. A dot in a folder or at the name's start is kept.
        const ReportFiles files = ReportFileNames(c.catalogue);
        EXPECT_EQ(files.html, c.html) << c.catalogue;
        EXPECT_EQ(files.csv, c.csv) << c.catalogue;
    }

    ReportRow row;
    // Position 3600 and duration 90.5 make the scene run from 1:00:00.000 to 3690.5 seconds,
    // 1:01:30.500. Cells 16 and 17 hold the hash and the verdict's text.
    row.row = Scene("t", "3600", "90.5");
    row.hash = "ab12";
    row.verdict = CutVerdict::Differs;
    const std::vector<std::string> cells = ReportCells(row);
    ASSERT_EQ(cells.size(), ReportColumns().size());
    EXPECT_EQ(ReportColumns()[14], "From");
    EXPECT_EQ(cells[14], "1:00:00.000");
    EXPECT_EQ(cells[15], "1:01:30.500");
    EXPECT_EQ(cells[16], "ab12");
    EXPECT_EQ(cells[17], "the cut differs from its SHA-256");
}

// The report's rows are the catalogue's, every field escaped in the page and no cell a
// formula in the CSV file; cuts that are no video give no picture.
TEST(CatalogueReport, RowsEqualTheCatalogueAndNoFieldIsMarkupOrFormula) {
    const std::string folder = quiltor::testing::NewTempDir();
    const std::string path = folder + "/case.sqlite";
    // The title is markup, the persons cell a formula, and the description mixes quotes, a comma,
    // a newline, a tag and an ampersand. The negative longitude must stay as typed.
    SceneRow hostile = Scene("<script>alert('x')</script>");
    hostile[kColumnPersons] = "=cmd|' /C calc'!A0";
    hostile[kColumnDescription] = "a \"quoted\" line,\nand <b>another</b> & more";
    hostile[kColumnLongitude] = "-12.5";
    SceneRow plain = Scene("second", "0", "1");
    // The first cut is bytes that are no video, so it gets no picture even though its hash
    // matches.
    WriteCatalogue(path, {{hostile, "not a video"}, {plain, std::nullopt}});

    const auto files = WriteCatalogueReport(path, folder, "2024-05-01T12:00:00");
    ASSERT_TRUE(files) << files.message();
    EXPECT_EQ(files->html, folder + "/case-report.html");
    EXPECT_EQ(files->csv, folder + "/case-report.csv");

    const auto csv = quiltor::testing::CsvCells(quiltor::testing::ReadFile(files->csv));
    ASSERT_EQ(csv.size(), 3u);
    EXPECT_EQ(csv[0], ReportColumns());
    auto file = CatalogueFile::Open(path);
    ASSERT_TRUE(file);
    const auto scenes = file->Scenes();
    ASSERT_TRUE(scenes);
    for (std::size_t i = 0; i < scenes->size(); ++i) {
        ASSERT_EQ(csv[i + 1].size(), ReportColumns().size());
        for (int column = 0; column < kSceneColumns; ++column) {
            const std::string& cell = (*scenes)[i].row[column];
            // Only the first scene's persons cell starts with "=", so that cell alone gains the
            // apostrophe. Every other scene cell equals the catalogue's.
            EXPECT_EQ(csv[i + 1][column], column == kColumnPersons && i == 0 ? "'" + cell : cell)
                << "scene " << i + 1 << " column " << column;
        }
    }
    EXPECT_EQ(csv[1][kColumnPersons], "'=cmd|' /C calc'!A0");
    EXPECT_EQ(csv[1][kColumnLongitude], "-12.5");
    EXPECT_EQ(csv[1][16], CutSha256("not a video"));
    EXPECT_EQ(csv[1][17], "the cut matches its SHA-256");
    EXPECT_EQ(csv[2][16], "");
    EXPECT_EQ(csv[2][17], "no cut stored: the cut failed when the scene was saved");

    const std::string html = quiltor::testing::ReadFile(files->html);
    std::string lower = html;
    // The page is lowered so that a tag in any case would be found.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_EQ(lower.find("<script"), std::string::npos);
    EXPECT_EQ(lower.find("<b>"), std::string::npos);
    // Angle brackets, quotes, apostrophes and ampersands become entities inside the cell, and the
    // newline is kept.
    EXPECT_NE(html.find("<td>&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;</td>"), std::string::npos);
    EXPECT_NE(html.find("<td>a &quot;quoted&quot; line,\nand &lt;b&gt;another&lt;/b&gt; &amp; more</td>"),
              std::string::npos);
    EXPECT_NE(html.find("Made: 2024-05-01T12:00:00"), std::string::npos);
    int rows = 0;
    // Each scene's row starts a line with "<tr class=", so two scenes give two.
    for (std::size_t at = html.find("\n<tr class="); at != std::string::npos; at = html.find("\n<tr class=", at + 1))
        ++rows;
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(html.find("data:image/jpeg"), std::string::npos);  // neither cut is a video
    EXPECT_NE(html.find("<td>no picture</td>"), std::string::npos);
    // The cuts went through a folder of their own, which is gone.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_NE(entry.path().filename().string().rfind("scenes-", 0), 0u) << entry.path();
}

TEST(CatalogueReport, AFileThatIsNoCatalogueGivesNoReport) {
    const std::string folder = quiltor::testing::NewTempDir();
    const std::string path = folder + "/notes.txt";
    ASSERT_TRUE(quiltor::WriteFileAtomically(path, "some notes, long enough to be looked at by SQLite as a file"));
    const auto files = WriteCatalogueReport(path, folder, "now");
    ASSERT_FALSE(files);
    EXPECT_EQ(files.message(), "Can't open \"" + path + "\" as a catalogue: it is not an SQLite file");
    // Neither report file is made when the catalogue cannot be opened.
    EXPECT_FALSE(std::filesystem::exists(folder + "/notes-report.html"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/notes-report.csv"));
}

TEST(MapPage, PlaceholdersAreReplacedEverywhereExactly) {
    const struct {
        double latitude, longitude;
        int zoom;
        const char* text;
    } cases[] = {
        {56, 2.2944813, 14, "56 2.2944813 14 56 [latitude] [MAP_ZOOM"},
        {52.5162745962063, 13.3777041344735, 3, "52.5162745962063 13.3777041344735 3 52.5162745962063 [latitude] [MAP_ZOOM"},
        {-33.5, -70.25, 0, "-33.5 -70.25 0 -33.5 [latitude] [MAP_ZOOM"},
    };
    // Every occurrence of each exact placeholder is replaced, while "[latitude]" in lower case and
    // the unclosed "[MAP_ZOOM" stay. Numbers are written without trailing zeros: 56 stays "56",
    // and all digits of 52.5162745962063 are kept.
    for (const auto& c : cases)
        EXPECT_EQ(FillMapTemplate("[LATITUDE] [LONGITUDE] [MAP_ZOOM] [LATITUDE] [latitude] [MAP_ZOOM", c.latitude,
                                  c.longitude, c.zoom),
                  c.text);
}

TEST(MapPage, ServicePageWithAKeyLeafletPageWithout) {
    const auto count = [](const std::string& text, const std::string& what) {
        int n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    // The service template holds latitude and longitude twice and zoom once, so filling must
    // replace every occurrence.
    const std::string service = ServiceMapTemplate("AIzaKEY", "http://picks.invalid/");
    EXPECT_EQ(count(service, "[LATITUDE]"), 2);
    EXPECT_EQ(count(service, "[LONGITUDE]"), 2);
    EXPECT_EQ(count(service, "[MAP_ZOOM]"), 1);

    MapPageSettings s;
    s.latitude = 56;
    s.longitude = 2.5;
    s.zoom = 12;
    s.site = "http://picks.invalid/";
    s.key = "AIzaKEY";
    // With a key the service page is built. Its script address carries the key with "&amp;"
    // separators, the centre and zoom are filled in, and the site address is in double quotes.
    // Nothing of Leaflet is in it.
    const std::string withKey = BuildMapPage(s);
    EXPECT_NE(withKey.find("<title>Control positioning</title>"), std::string::npos);
    EXPECT_NE(withKey.find("maps/api/js?key=AIzaKEY&amp;signed_in=true&amp;callback=initMap"), std::string::npos);
    EXPECT_NE(withKey.find("center: {lat: 56, lng: 2.5}"), std::string::npos);
    EXPECT_NE(withKey.find("zoom: 12,"), std::string::npos);
    EXPECT_NE(withKey.find("\"http://picks.invalid/\""), std::string::npos);
    EXPECT_EQ(withKey.find("leaflet"), std::string::npos);

    s.key.clear();
    // Without a key the Leaflet page loads leaflet.js from the local file system and uses the same
    // place for the view and the marker. No service address is in it.
    const std::string leaflet = BuildMapPage(s);
    EXPECT_NE(leaflet.find("src=\"file:///usr/share/javascript/leaflet/leaflet.js\""), std::string::npos);
    EXPECT_NE(leaflet.find("setView([56, 2.5], 12)"), std::string::npos);
    EXPECT_NE(leaflet.find("L.marker([56, 2.5])"), std::string::npos);
    EXPECT_NE(leaflet.find("\"http://picks.invalid/\""), std::string::npos);
    EXPECT_EQ(leaflet.find("googleapis"), std::string::npos);
    for (const char* placeholder : {"[LATITUDE]", "[LONGITUDE]", "[MAP_ZOOM]"}) {
        EXPECT_EQ(leaflet.find(placeholder), std::string::npos) << placeholder;
        EXPECT_EQ(withKey.find(placeholder), std::string::npos) << placeholder;
    }

    // A key or an address with quotes or tags cannot end the script or the attribute.
    s.key = "k\"></script><script>alert(1)</script>";
    s.site = "http://x.invalid/\";alert(1);//</script>";
    // Quotes and closing script tags in the key and the site must not reach the page as written:
    // neither "alert(1)</script>" nor "\";alert" may appear.
    const std::string hostile = BuildMapPage(s);
    EXPECT_EQ(hostile.find("alert(1)</script>"), std::string::npos);
    EXPECT_EQ(hostile.find("\";alert"), std::string::npos);
}

TEST(MapPage, TypedPlacesAreCheckedAndWrittenAsPicks) {
    const struct {
        const char* latitude;
        const char* longitude;
        const char* storedLatitude;  // nullptr: refused
        const char* storedLongitude;
        const char* reason;  // a piece of the refusal
    } cases[] = {
        {"48.8583701", "2.2944813", "48.8583701", "2.2944813", ""},
        {"48,8583701", "2,2944813", "48.8583701", "2.2944813", ""},
        {" -33.5 ", "-70.25", "-33.5", "-70.25", ""},
        {"90", "180", "90", "180", ""},
        {"-90", "-180", "-90", "-180", ""},
        {"+12", "0", "12", "0", ""},
        {"56.", ".5", "56", "0.5", ""},
        {"90.0001", "0", nullptr, nullptr, "Latitude \"90.0001\" is not usable: it must be a number from -90 to 90"},
        {"-91", "0", nullptr, nullptr, "Latitude \"-91\""},
        {"0", "180.5", nullptr, nullptr, "Longitude \"180.5\" is not usable: it must be a number from -180 to 180"},
        {"0", "-181", nullptr, nullptr, "Longitude \"-181\""},
        {"", "2", nullptr, nullptr, "Latitude is empty"},
        {"1", "", nullptr, nullptr, "Longitude is empty"},
        {"abc", "2", nullptr, nullptr, "Latitude \"abc\""},
        {"1,2,3", "2", nullptr, nullptr, "Latitude \"1,2,3\""},
        {"1e1", "2", nullptr, nullptr, "Latitude \"1e1\""},
        {"48.85N", "2", nullptr, nullptr, "Latitude \"48.85N\""},
        {"-", "2", nullptr, nullptr, "Latitude \"-\""},
        {"1", "nan", nullptr, nullptr, "Longitude \"nan\""},
    };
    for (const auto& c : cases) {
        // A point or a comma is the decimal mark, blanks are trimmed, and a sign and a leading or
        // trailing point are accepted. The ranges include ±90 and ±180. Exponents, several commas,
        // trailing letters, a lone minus, nan and empty fields are refused, and the message names
        // the field and quotes its text.
        const Result<MapPlace> place = ReadPlace(c.latitude, c.longitude);
        ASSERT_EQ(static_cast<bool>(place), c.storedLatitude != nullptr) << c.latitude << " " << c.longitude;
        if (place) {
            // PickOf writes the place in short form: "+12" becomes "12", "56." becomes "56", and
            // ".5" becomes "0.5".
            const MapPick pick = PickOf(*place);
            EXPECT_EQ(pick.latitude, c.storedLatitude) << c.latitude;
            EXPECT_EQ(pick.longitude, c.storedLongitude) << c.longitude;
        } else {
            EXPECT_NE(place.message().find(c.reason), std::string::npos) << place.message();
        }
    }
}

TEST(MapPage, BothPagesSayWhenTheMapCannotLoadAndMoveTheMarker) {
    MapPageSettings s;
    s.site = "http://picks.invalid/";
    const std::string leaflet = BuildMapPage(s);
    s.key = "AIzaKEY";
    const std::string service = BuildMapPage(s);
    // Both pages carry the notice in a div hidden at first, and a placeMarker function for typed
    // places.
    for (const std::string* page : {&leaflet, &service}) {
        EXPECT_NE(page->find(std::string(">") + kOfflineNotice + "</div>"), std::string::npos);
        EXPECT_NE(page->find("id=\"offline\" style=\"display: none;"), std::string::npos);
        EXPECT_NE(page->find("function placeMarker(lat, lng)"), std::string::npos);
    }
    // The Leaflet page shows the notice on a tile error, and the service page when its script
    // fails to load.
    EXPECT_NE(leaflet.find("tiles.on('tileerror', showOffline);"), std::string::npos);
    EXPECT_NE(service.find("onerror=\"showOffline();\""), std::string::npos);
}

TEST(MapPage, PicksAreReadFromTheSiteAddressOnly) {
    const std::string site = "http://quiltor-map.invalid/";
    const struct {
        const char* address;
        bool pick;
        const char* latitude;
        const char* longitude;
    } cases[] = {
        {"http://quiltor-map.invalid/q.php?lat=48.85837009999999&lon=2.2944813", true, "48.8583701", "2.2944813"},
        {"http://quiltor-map.invalid/q.php?lat=-33.5&lon=-70.25", true, "-33.5", "-70.25"},
        {"http://quiltor-map.invalid/q.php?lat=56", true, "56", "0"},
        {"http://quiltor-map.invalid/q.php?lon=7.5", true, "0", "7.5"},
        {"http://quiltor-map.invalid/q.php?lat=abc&lon=1e2", true, "0", "100"},
        {"https://www.openstreetmap.org/copyright", false, "", ""},
        {"file:///tmp/QuiltorVideoPlayer/map.html", false, "", ""},
        {"http://quiltor-map.invalid.example.com/q.php?lat=1&lon=2", false, "", ""},
    };
    for (const auto& c : cases) {
        // Only addresses under the site are picks. lat and lon follow the scene number rule, so
        // "abc" is 0, "1e2" is 100 and a missing one is "0". 48.85837009999999 is written back as
        // 48.8583701. A host that merely begins like the site's is no pick, and an empty site
        // matches nothing.
        const auto pick = ReadMapPick(c.address, site);
        ASSERT_EQ(pick.has_value(), c.pick) << c.address;
        if (!pick) continue;
        EXPECT_EQ(pick->latitude, c.latitude) << c.address;
        EXPECT_EQ(pick->longitude, c.longitude) << c.address;
    }
    EXPECT_FALSE(ReadMapPick("http://a/q.php?lat=1&lon=2", ""));

    // The page's navigation comes with scheme and host in lower case; the path keeps its case.
    const struct {
        const char* site;
        const char* address;
        bool pick;
    } sites[] = {
        {"HTTP://Quiltor-Map.Invalid/", "http://quiltor-map.invalid/q.php?lat=1&lon=2", true},
        {"http://Quiltor-Map.Invalid:8080/Picks/", "http://quiltor-map.invalid:8080/Picks/q.php?lat=1", true},
        {"http://Quiltor-Map.Invalid/Picks/", "http://quiltor-map.invalid/picks/q.php?lat=1", false},
        {"http://quiltor-map.invalid/", "http://quiltor-map.invalid.example.com/q.php?lat=1", false},
        {"http://quiltor-map.invalid/", "http://quiltor-map.invalid", false},
    };
    // The site's scheme and host are compared in lower case with the port kept, but the path
    // exactly, so "/Picks/" does not match "/picks/". An address lacking the site's final slash is
    // no pick.
    for (const auto& c : sites) EXPECT_EQ(ReadMapPick(c.address, c.site).has_value(), c.pick) << c.site << " " << c.address;
}

TEST(ScenesLogic, ADecimalCommaLocaleChangesNothing) {
    // The test skips where localedef cannot make the locale. The snprintf check then proves the
    // locale is in effect for the C library.
    if (!UseCommaLocale()) GTEST_SKIP() << "localedef could not make de_DE.UTF-8";
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%g", 2.5);
    ASSERT_STREQ(buffer, "2,5") << "the locale is in use";

    // Under the comma locale, page numbers keep their point, picks read the same, and a comma
    // still ends a scene number, so "2,5" gives 2.
    EXPECT_EQ(FillMapTemplate("[LATITUDE];[LONGITUDE]", 48.8583701, 2.2944813, 14), "48.8583701;2.2944813");
    const auto pick = ReadMapPick("http://s.invalid/q.php?lat=48.85837009999999&lon=2.2944813", "http://s.invalid/");
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->latitude, "48.8583701");
    EXPECT_EQ(pick->longitude, "2.2944813");
    EXPECT_DOUBLE_EQ(*SceneNumber("56.5abc"), 56.5);
    EXPECT_DOUBLE_EQ(*SceneNumber("2,5"), 2);
    // The locale is process-wide, so setting "C" back keeps later tests in this process from
    // running under it.
    std::setlocale(LC_ALL, "C");
}
