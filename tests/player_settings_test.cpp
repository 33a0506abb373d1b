// PlayerSettings without a window: defaults, the INI file, the field rules, presets
// and the output size the presenter is asked to draw.

#include <sys/stat.h>
#include <unistd.h>

#include <QtTest>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>

#include "process.h"
#include "qt_test_main.h"
#include "settings/app_paths.h"
#include "settings/ini_file.h"
#include "settings/player_settings.h"
#include "settings/settings_fields.h"
#include "settings/settings_file.h"

using namespace quiltor::desktop;
using quiltor::testing::NewTempDir;
using quiltor::testing::ReadFile;

// Registers IntegerField with Qt's meta-type system so fieldRules_data can use it as a QTest
// column type and QFETCH can read it back.
Q_DECLARE_METATYPE(IntegerField)

namespace {

// Binary mode writes the bytes exactly as given, so "\r\n" stays in the file. The temporary stream
// is flushed and closed at the end of the statement, so the file is complete before the caller
// reads it.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The "KEY=" names of a settings file, in file order, sections included.
QStringList KeysInOrder(const std::string& text) {
    // A line without '=' is kept whole, so section headers such as "[OUTPUT]" appear in the list.
    // The split is on LF only, so this is only meant for LF-terminated text like SaveSettings
    // writes.
    QStringList keys;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        keys << QString::fromStdString(equals == std::string::npos ? line : line.substr(0, equals));
    }
    return keys;
}

// Looks a row up by its key alone, ignoring the section. qFatal does not return, so falling off
// the end never happens; an unknown key stops the whole test run.
const SettingField& Field(const QString& key) {
    for (const SettingField& f : SettingFields())
        if (key == f.key) return f;
    qFatal("no setting %s", qPrintable(key));
}

}  // namespace

// Each private slot is one QTest case; a slot ending in _data supplies the rows for the slot of
// the same name without the suffix.
class PlayerSettingsTest : public QObject {
    Q_OBJECT
private slots:
    // A path inside a fresh, empty temp folder means no file exists, so every field must come from
    // the loader's defaults.
    void firstStartWithoutFileGivesEveryDefault() {
        const PlayerSettings s = LoadSettings(NewTempDir() + "/QuiltorVideoPlayer.ini");
        QCOMPARE(s.outputWidth, 1280);
        QCOMPARE(s.outputHeight, 720);
        QCOMPARE(s.frameStep, 1);
        QCOMPARE(s.fitMode, 0);
        QCOMPARE(s.rotation, 0);
        QVERIFY(!s.mirrorLeftRight && !s.mirrorUpDown);
        QCOMPARE(s.columns, 4);
        QCOMPARE(s.rows, 4);
        QCOMPARE(s.blocks, 1);
        QCOMPARE(s.borderWidth, 2);
        QCOMPARE(s.borderColor, 16777215);
        QCOMPARE(s.endAction, 0);
        QCOMPARE(s.pause, 0);
        QVERIFY(!s.timeStamp);
        QCOMPARE(s.pace, 0);
        QCOMPARE(s.fourcc, std::string("XVID"));
        QCOMPARE(s.saveFps, 25.0);
        QCOMPARE(s.pictureFormat, int(kPictureJpeg));
        QCOMPARE(s.ffmpegPath, std::string());
        QCOMPARE(s.bitrate, 10);
        QCOMPARE(s.mapZoom, 14);
        QCOMPARE(s.shiftBack, 0);
    }

    // Fields are set to values that differ from the defaults where possible, so a key that is
    // neither written nor read back makes the record comparison fail.
    void saveWritesAll23KeysInOrderAndLoadRestoresThem() {
        PlayerSettings s;
        s.outputWidth = 1920;
        s.outputHeight = 1080;
        s.frameStep = 3;
        s.fitMode = 2;
        s.rotation = 270;
        s.mirrorLeftRight = true;
        s.mirrorUpDown = true;
        s.columns = 15;
        s.rows = 7;
        s.blocks = 100;
        s.borderWidth = 0;
        s.borderColor = 0x00336699;
        s.endAction = 2;
        s.pause = 1000;
        s.timeStamp = true;
        s.pace = 16;
        s.fourcc = "MJPG";
        s.saveFps = 25;
        s.pictureFormat = kPicturePng;
        // Spaces, ';', ',' and '=' inside the value check that nothing after the first '=' is
        // split or trimmed on the way back in.
        s.ffmpegPath = "/opt/my tools;v6,static/ffmpeg = new ";
        s.bitrate = 80;
        s.mapLatitude = -33.8567844000123;
        s.mapLongitude = 151.215296699987;  // 15 significant digits survive
        s.mapZoom = 3;
        s.mapKey = "AIza-key with ; and \"";
        s.mapSite = "http://picks.invalid/";
        s.shiftBack = 30;

        const std::string path = NewTempDir() + "/QuiltorVideoPlayer.ini";
        // An empty string from SaveSettings means success; any other text is an error message.
        QCOMPARE(SaveSettings(s, path), std::string());
        QCOMPARE(LoadSettings(path), s);

        const std::string text = ReadFile(path);
        const QStringList expected = {
            "[OUTPUT]", "WIDTH", "HEIGHT", "FRAMES", "FIT_PARAM",
            "[TRANSFORMS]", "ROTATE", "HMIRROR", "VMIRROR",
            "[TABLE]", "COLS", "ROWS", "BLOCKS", "BORDER_WIDTH", "BORDER_COLOR",
            "[ADDITIONAL]", "ON_END_PLAYING", "PAUSE", "TIME_STAMP", "PACE",
            "[SAVE]", "FOURCC", "FPS", "PICTURE_FORMAT", "FFMPEG", "BITRATE",
            "[MAP]", "LATITUDE", "LONGITUDE", "ZOOM", "KEY", "SITE",
            "[PLAYER]", "SHIFT_BACK"};
        // Checks section and key order as written, not just the set of keys present.
        QCOMPARE(KeysInOrder(text), expected);
        // A whole-number fps of 25.0 is written as "25", with no trailing ".0".
        QVERIFY2(text.find("FPS=25\n") != std::string::npos, text.c_str());
        QVERIFY2(text.find("LATITUDE=-33.8567844000123\n") != std::string::npos, text.c_str());
        QVERIFY2(text.find("HMIRROR=1\n") != std::string::npos, text.c_str());
        QVERIFY2(text.find("TIME_STAMP=1\n") != std::string::npos, text.c_str());
        QVERIFY2(text.find("PACE=16\n") != std::string::npos, text.c_str());
        QVERIFY2(text.find("PICTURE_FORMAT=PNG\n") != std::string::npos, text.c_str());
        // Colours are written in decimal: 0x00336699 becomes 3368601.
        QVERIFY2(text.find("BORDER_COLOR=3368601\n") != std::string::npos, text.c_str());
    }

    void defaultsRoundTripWithTheirOwnForms() {
        const std::string path = NewTempDir() + "/QuiltorVideoPlayer.ini";
        QCOMPARE(SaveSettings(PlayerSettings{}, path), std::string());
        const std::string text = ReadFile(path);
        // The map centre's default has 13 decimals, and all of them are written.
        QVERIFY2(text.find("LATITUDE=52.5162745962063\n") != std::string::npos, text.c_str());
        QVERIFY2(text.find("LONGITUDE=13.3777041344735\n") != std::string::npos, text.c_str());
        QCOMPARE(LoadSettings(path), PlayerSettings{});
    }

    void readingFollowsTheFileConventions() {
        const std::string path = NewTempDir() + "/QuiltorVideoPlayer.ini";
        // Mixes CRLF and LF endings, lower- and mixed-case section and key names, out-of-range
        // numbers and text that cannot be read as a number, all in one file.
        WriteText(path,
                  "[output]\r\nwidth=5000\r\nHeight=abc\r\nFrames=9\r\nfit_param=7\r\n"
                  "[Transforms]\r\nROTATE=45\r\nHMIRROR=-2\r\nVMIRROR=0\r\n"
                  "[TABLE]\nBLOCKS=250\nBORDER_COLOR=255\n"
                  "[ADDITIONAL]\nPAUSE=5000\n"
                  "[SAVE]\nFPS=29.97fps\nPICTURE_FORMAT=bmp\nFFMPEG=  /usr/bin/ffmpeg\nBITRATE=\n"
                  "[MAP]\nLATITUDE=north\n");
        const PlayerSettings s = LoadSettings(path);
        // The loader clamps nothing; ranges are enforced only by ApplyFieldRule when a value is
        // typed in.
        QCOMPARE(s.outputWidth, 5000);   // not range-checked on reading
        QCOMPARE(s.outputHeight, 720);   // unreadable integer: the default
        QCOMPARE(s.frameStep, 9);        // kept in the record, shown as no choice
        QCOMPARE(s.fitMode, 7);
        QCOMPARE(s.rotation, 45);
        QVERIFY(s.mirrorLeftRight);      // any integer other than 0 is true
        QVERIFY(!s.mirrorUpDown);
        QCOMPARE(s.blocks, 250);         // blocks and pause pass their rules when shown
        QCOMPARE(s.pause, 5000);
        QCOMPARE(s.borderColor, 255);
        QCOMPARE(s.columns, 4);          // missing keys: the defaults
        QCOMPARE(s.saveFps, 29.97);      // the longest leading number
        QCOMPARE(s.pictureFormat, int(kPicturePng));  // only "BMP" exactly is BMP
        // Values are not trimmed: the two leading spaces survive loading.
        QCOMPARE(s.ffmpegPath, std::string("  /usr/bin/ffmpeg"));
        // An empty value counts like an unreadable one, so the default of 10 is used.
        QCOMPARE(s.bitrate, 10);
        // Unlike a non-finite value, text with no number at all reads as 0.0 rather than as
        // missing.
        QCOMPARE(s.mapLatitude, 0.0);    // a real without a leading number is 0
        QCOMPARE(s.mapLongitude, kDefaultLongitude);
    }

    // A hand-edited file's "nan" or "inf" would reach the map page as setView([nan, inf]):
    // every real setting reads a non-finite number as missing.
    void nonFiniteRealsCountAsMissing_data() {
        QTest::addColumn<QString>("value");
        // "1e999" and "-1e400" overflow a double to infinity, so they exercise the same path as
        // the spelled-out infinities.
        for (const char* value : {"nan", "NaN", "-nan(0x1)", "inf", "-Infinity", "1e999", "-1e400"})
            QTest::newRow(value) << value;
    }
    void nonFiniteRealsCountAsMissing() {
        QFETCH(QString, value);
        const std::string path = NewTempDir() + "/QuiltorVideoPlayer.ini";
        const std::string v = value.toStdString();
        // The same text goes into every real-valued key, so one row checks all three keys at once.
        WriteText(path, "[SAVE]\nFPS=" + v + "\n[MAP]\nLATITUDE=" + v + "\nLONGITUDE=" + v + "\n");
        const PlayerSettings s = LoadSettings(path);
        const PlayerSettings defaults;
        QCOMPARE(s.saveFps, defaults.saveFps);
        QCOMPARE(s.mapLatitude, defaults.mapLatitude);
        QCOMPARE(s.mapLongitude, defaults.mapLongitude);
    }

    void pictureFormatFromStoredText_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("present");
        QTest::addColumn<int>("position");
        QTest::newRow("BMP") << "BMP" << true << int(kPictureBmp);
        QTest::newRow("JPEG") << "JPEG" << true << int(kPictureJpeg);
        // Two rows store "" but differ in presence: a missing key gives JPEG, while a present but
        // empty value falls into the catch-all PNG.
        QTest::newRow("missing key") << "" << false << int(kPictureJpeg);
        QTest::newRow("PNG") << "PNG" << true << int(kPicturePng);
        // Matching is case-sensitive, so "jpeg" is not JPEG and lands on PNG like any other text.
        QTest::newRow("lower-case jpeg") << "jpeg" << true << int(kPicturePng);
        QTest::newRow("empty text") << "" << true << int(kPicturePng);
    }
    void pictureFormatFromStoredText() {
        QFETCH(QString, stored);
        QFETCH(bool, present);
        QFETCH(int, position);
        const std::string text = stored.toStdString();
        // present=false passes nullopt, the form used when the key is absent from the file.
        QCOMPARE(PictureFormatFromText(present ? std::optional<std::string_view>(text) : std::nullopt), position);
    }

    void unwritableFileIsReportedWithItsName() {
        // The parent folder does not exist, so the write must fail; the test requires only that
        // the message contain the full path.
        const std::string path = NewTempDir() + "/no such folder/QuiltorVideoPlayer.ini";
        const std::string error = SaveSettings(PlayerSettings{}, path);
        QVERIFY2(error.find(path) != std::string::npos, error.c_str());
    }

    void fieldRules_data() {
        QTest::addColumn<IntegerField>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("kept");
        // Each row gives the text typed for a field and the integer kept. Below the minimum gives
        // the minimum, above the maximum gives the maximum, and unreadable text gives the field's
        // fallback.
        QTest::newRow("width below") << IntegerField::OutputWidth << "50" << 100;
        QTest::newRow("width unreadable") << IntegerField::OutputWidth << "abc" << 1280;
        QTest::newRow("width above") << IntegerField::OutputWidth << "4500" << 4000;
        // Surrounding spaces are accepted, but trailing junk such as "12x" makes the whole text
        // unreadable.
        QTest::newRow("width kept") << IntegerField::OutputWidth << " 1366 " << 1366;
        QTest::newRow("width with junk") << IntegerField::OutputWidth << "12x" << 1280;
        QTest::newRow("height above") << IntegerField::OutputHeight << "3001" << 3000;
        QTest::newRow("height unreadable") << IntegerField::OutputHeight << "" << 720;
        QTest::newRow("blocks negative") << IntegerField::Blocks << "-3" << 1;
        QTest::newRow("blocks zero") << IntegerField::Blocks << "0" << 1;
        QTest::newRow("blocks above") << IntegerField::Blocks << "250" << 100;
        QTest::newRow("blocks empty") << IntegerField::Blocks << "" << 1;
        // Empty pause text gives 1, while a negative pause is clamped to 0; the unreadable
        // fallback and the lower bound differ for this field.
        QTest::newRow("pause empty") << IntegerField::Pause << "" << 1;
        QTest::newRow("pause above") << IntegerField::Pause << "2000" << 1000;
        QTest::newRow("pause negative") << IntegerField::Pause << "-1" << 0;
        // A number too large for an int is treated as unreadable and gets the fallback, not the
        // maximum.
        QTest::newRow("pause huge") << IntegerField::Pause << "99999999999" << 1;
        // "1.5" is not an integer, so the fallback 0 is kept.
        QTest::newRow("shift back unreadable") << IntegerField::ShiftBack << "1.5" << 0;
        QTest::newRow("shift back above") << IntegerField::ShiftBack << "31" << 30;
        QTest::newRow("bitrate zero") << IntegerField::Bitrate << "0" << 1;
        QTest::newRow("bitrate unreadable") << IntegerField::Bitrate << "fast" << 10;
        // A leading '+' is accepted, so "+101" is read as 101 and clamped to 100.
        QTest::newRow("bitrate above") << IntegerField::Bitrate << "+101" << 100;
    }
    void fieldRules() {
        QFETCH(IntegerField, field);
        QFETCH(QString, typed);
        QFETCH(int, kept);
        QCOMPARE(ApplyFieldRule(field, typed.toStdString()), kept);
    }

    void fpsRule_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("kept");
        // Unlike the integer rules, unreadable fps text gives 0.0, the lower bound.
        QTest::newRow("unreadable") << "abc" << 0.0;
        QTest::newRow("above") << "300" << 200.0;
        QTest::newRow("ntsc") << "29.97" << 29.97;
        QTest::newRow("negative") << "-5" << 0.0;
        // Only the leading number counts: "29,97" reads as 29.
        QTest::newRow("comma is no separator") << "29,97" << 29.0;
        // Here NaN gives 0 and infinity is clamped to 200, whereas loading from the file treats
        // both as missing.
        QTest::newRow("not a number") << "nan" << 0.0;
        QTest::newRow("infinite") << "inf" << 200.0;
    }
    void fpsRule() {
        QFETCH(QString, typed);
        QFETCH(double, kept);
        QCOMPARE(ApplyFpsRule(typed.toStdString()), kept);
    }

    void presetsSetOnlyTheirOwnValues() {
        PlayerSettings s;
        // The last preset is the largest one; its caption is checked first so the test fails
        // clearly if the preset table is reordered.
        const SizePreset& largest = kSizePresets[std::size(kSizePresets) - 1];
        QCOMPARE(QString(largest.caption), QString("4096x2160"));
        ApplySizePreset(s, largest);
        // A preset writes its size directly, bypassing the 100 to 4000 width rule that typed text
        // goes through.
        QCOMPARE(s.outputWidth, 4096);  // no clamping to the field's 4000
        QCOMPARE(s.outputHeight, 2160);

        // A table preset of 9 sets both columns and rows to 9; comparing the whole record proves
        // that no other field changed.
        ApplyTablePreset(s, 9);
        PlayerSettings expected;
        expected.outputWidth = 4096;
        expected.outputHeight = 2160;
        expected.columns = 9;
        expected.rows = 9;
        QCOMPARE(s, expected);
    }

    void defaultValuesResetOnlyTheTransforms() {
        PlayerSettings s;
        s.rotation = 180;
        s.mirrorLeftRight = s.mirrorUpDown = true;
        s.columns = 8;
        s.outputWidth = 640;
        s.borderWidth = 5;
        // The copy is taken before the transforms are set back, so columns, width and border must
        // stay as they were.
        PlayerSettings expected = s;
        expected.rotation = 0;
        expected.mirrorLeftRight = expected.mirrorUpDown = false;
        ApplyDefaultTransforms(s);
        QCOMPARE(s, expected);
    }

    void effectiveOutputSize_data() {
        QTest::addColumn<int>("fit");
        QTest::addColumn<int>("rotation");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("sourceWidth");
        QTest::addColumn<int>("sourceHeight");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // With fit 0 the configured 1280x720 is used as is.
        QTest::newRow("as is") << 0 << 0 << 4 << 4 << 1920 << 1080 << 1280 << 720;
        QTest::newRow("height from width") << 1 << 0 << 4 << 4 << 1920 << 1080 << 1280 << 720;
        // Rotating by 90 swaps the source to 1080x1920, so the height becomes 1280 × 1920 / 1080 =
        // 2275.5, kept as 2275. The equal column and row counts cancel out.
        QTest::newRow("height from width, turned 90") << 1 << 90 << 4 << 4 << 1920 << 1080 << 1280 << 2275;
        QTest::newRow("height from width, turned 180") << 1 << 180 << 4 << 4 << 1920 << 1080 << 1280 << 720;
        // A 640x480 source gives 1280 × 480 / 640 = 960 for one cell's shape; scaled by
        // rows/columns = 2/3, that becomes 640.
        QTest::newRow("height from width, 3 x 2") << 1 << 0 << 3 << 2 << 640 << 480 << 1280 << 640;
        // Width follows the height: 720 × 1920 / 1080 = 1280, and times columns/rows = 3/2 that
        // gives 1920.
        QTest::newRow("width from height") << 2 << 0 << 3 << 2 << 1920 << 1080 << 1920 << 720;
        // Rotating by 270 swaps the source to 1080x1920, so the width becomes 720 × 1080 / 1920 =
        // 405.
        QTest::newRow("width from height, turned 270") << 2 << 270 << 4 << 4 << 1920 << 1080 << 405 << 720;
        // A 0x0 source, not yet known, leaves the configured size unchanged in either fit mode.
        QTest::newRow("unknown source") << 1 << 0 << 4 << 4 << 0 << 0 << 1280 << 720;
        QTest::newRow("unknown source, width from height") << 2 << 90 << 4 << 4 << 0 << 0 << 1280 << 720;
        // A fit mode outside 0 to 2 behaves like mode 0.
        QTest::newRow("unknown fit mode") << 5 << 0 << 4 << 4 << 1920 << 1080 << 1280 << 720;
    }
    void effectiveOutputSize() {
        QFETCH(int, fit);
        QFETCH(int, rotation);
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(int, sourceWidth);
        QFETCH(int, sourceHeight);
        QFETCH(int, width);
        QFETCH(int, height);
        // Output width and height keep their defaults of 1280x720; only fit, rotation and grid
        // vary per row.
        PlayerSettings s;
        s.fitMode = fit;
        s.rotation = rotation;
        s.columns = columns;
        s.rows = rows;
        const FrameSize size = EffectiveOutputSize(s, sourceWidth, sourceHeight);
        QCOMPARE(size.width, width);
        QCOMPARE(size.height, height);
    }

    void settingsFolderFollowsTheEnvironment() {
        // The three variables are saved first because each step below changes the process
        // environment, which the other test cases share.
        const QByteArray saved = qgetenv("QUILTOR_CONFIG_DIR");
        const QByteArray savedXdg = qgetenv("XDG_CONFIG_HOME");
        const QByteArray savedHome = qgetenv("HOME");
        const std::string xdg = NewTempDir();
        const std::string home = NewTempDir();
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(xdg));
        qputenv("HOME", QByteArray::fromStdString(home));

        // QUILTOR_CONFIG_DIR wins outright and is returned as given, even when the folder does not
        // exist.
        qputenv("QUILTOR_CONFIG_DIR", "/chosen/folder");
        QCOMPARE(ConfigDirectory(), std::string("/chosen/folder"));
        qunsetenv("QUILTOR_CONFIG_DIR");
        QCOMPARE(ConfigDirectory(), xdg + "/QuiltorVideoPlayer");
        // ConfigDirectory creates the XDG folder as well as naming it.
        QVERIFY(QFileInfo(QString::fromStdString(xdg + "/QuiltorVideoPlayer")).isDir());
        qunsetenv("XDG_CONFIG_HOME");
        // Without XDG_CONFIG_HOME, the folder is HOME/.config, and it is also created.
        QCOMPARE(ConfigDirectory(), home + "/.config/QuiltorVideoPlayer");
        QVERIFY(QFileInfo(QString::fromStdString(home + "/.config/QuiltorVideoPlayer")).isDir());

        // Restores the variables read at the start. Only XDG_CONFIG_HOME is unset again when it
        // was empty before.
        qputenv("QUILTOR_CONFIG_DIR", saved);
        qputenv("HOME", savedHome);
        if (savedXdg.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
        else qputenv("XDG_CONFIG_HOME", savedXdg);
    }

    void oldSettingsMoveFromTheProgramFolderOnce() {
        const std::string program = NewTempDir();
        const std::string config = NewTempDir();
        // Both the settings file and the file list are moved, and their bytes, including CRLF,
        // must arrive unchanged.
        WriteText(program + "/QuiltorVideoPlayer.ini", "[TABLE]\nCOLS=7\n");
        WriteText(program + "/files.list", "/a.mp4\r\n");
        // An empty result means the move succeeded.
        QVERIFY(MoveOldSettings(program, config).empty());
        QCOMPARE(ReadFile(config + "/QuiltorVideoPlayer.ini"), std::string("[TABLE]\nCOLS=7\n"));
        QCOMPARE(ReadFile(config + "/files.list"), std::string("/a.mp4\r\n"));
        QVERIFY(!QFileInfo::exists(QString::fromStdString(program + "/QuiltorVideoPlayer.ini")));
        QVERIFY(!QFileInfo::exists(QString::fromStdString(program + "/files.list")));
        QCOMPARE(LoadSettings(config + "/QuiltorVideoPlayer.ini").columns, 7);

        // Files the new folder already has are never replaced by old ones.
        WriteText(program + "/QuiltorVideoPlayer.ini", "[TABLE]\nCOLS=2\n");
        WriteText(program + "/files.list", "/old.mp4\r\n");
        // The second call still reports success even though it skips both files.
        QVERIFY(MoveOldSettings(program, config).empty());
        QCOMPARE(ReadFile(config + "/QuiltorVideoPlayer.ini"), std::string("[TABLE]\nCOLS=7\n"));
        QCOMPARE(ReadFile(config + "/files.list"), std::string("/a.mp4\r\n"));
        // A skipped old file is left where it is rather than deleted.
        QVERIFY(QFileInfo::exists(QString::fromStdString(program + "/files.list")));

        // A program folder that is the config folder moves nothing.
        QVERIFY(MoveOldSettings(config, config).empty());
        QCOMPARE(ReadFile(config + "/files.list"), std::string("/a.mp4\r\n"));
    }

    void temporaryFolderIsPrivate() {
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        const std::string runtime = NewTempDir();
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime));
        // With XDG_RUNTIME_DIR set, the temporary folder is a fixed name directly inside it.
        QCOMPARE(TemporaryFolderPath(), runtime + "/QuiltorVideoPlayer");
        const auto made = PrepareTemporaryFolder();
        // PrepareTemporaryFolder returns a result that converts to false on failure and carries a
        // message; on success it holds the folder's path.
        QVERIFY2(made, made.message().c_str());
        QCOMPARE(*made, runtime + "/QuiltorVideoPlayer");
        struct stat st {};
        // lstat looks at the folder itself, so a link in its place would not be followed.
        QCOMPARE(lstat(made->c_str(), &st), 0);
        // Only the permission bits are compared: the folder must be readable, writable and
        // searchable by its owner alone.
        QCOMPARE(st.st_mode & 0777, 0700u);
        // Calling again on the folder it just made must succeed, so it also accepts an existing
        // folder that meets the rules.
        QVERIFY(PrepareTemporaryFolder());  // an existing private folder is fine

        qunsetenv("XDG_RUNTIME_DIR");
        // Without XDG_RUNTIME_DIR, the folder sits in TMPDIR and carries the user id in its name,
        // so different users get different names.
        QCOMPARE(TemporaryFolderPath(),
                 qgetenv("TMPDIR").toStdString() + "/QuiltorVideoPlayer-" + std::to_string(getuid()));
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
    }

    // A folder another user made first, or opened to others, or a link in its place, is
    // refused with a message naming it, and nothing is written into it.
    void unsafeTemporaryFoldersAreRefused() {
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        struct Case {
            const char* name;
            // plant creates whatever should sit at the folder's path before PrepareTemporaryFolder
            // runs; why is text the refusal message must contain.
            std::function<void(const std::string&)> plant;
            const char* why;
        };
        const std::string elsewhere = NewTempDir();  // a private folder a link may point at
        // The link's target is itself private, so the "link to a folder" case can only be refused
        // because of the link.
        chmod(elsewhere.c_str(), 0700);
        // mkdir's mode is reduced by the umask, so the first case calls chmod afterwards to make
        // sure the mode really is 0777.
        const Case cases[] = {
            {"open to others", [](const std::string& d) { mkdir(d.c_str(), 0777), chmod(d.c_str(), 0777); },
             "open to group or others (mode 0777)"},
            {"group may read", [](const std::string& d) { mkdir(d.c_str(), 0750); }, "open to group or others"},
            {"link to a folder", [&](const std::string& d) { QCOMPARE(symlink(elsewhere.c_str(), d.c_str()), 0); },
             "symbolic link"},
            {"a file", [](const std::string& d) { WriteText(d, "x"); }, "not a folder"},
            {"another user's", [](const std::string& d) { mkdir(d.c_str(), 0700), chown(d.c_str(), 65534, 65534); },
             "belongs to user"},
        };
        for (const Case& c : cases) {
            // Each case gets its own runtime folder so earlier plants cannot affect later cases.
            const std::string runtime = NewTempDir();
            const std::string folder = runtime + "/QuiltorVideoPlayer";
            c.plant(folder);
            struct stat st {};
            lstat(folder.c_str(), &st);
            // chown to a uid other than the runner's only succeeds with root rights; otherwise the
            // folder still belongs to the runner and the case is skipped.
            if (std::string(c.name) == "another user's" && st.st_uid == getuid()) continue;  // not root
            qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime));
            const auto refused = PrepareTemporaryFolder();
            QVERIFY2(!refused, c.name);
            // A refusal is reported with ErrorCode::Refused, and the message must name both the
            // folder and the reason.
            QCOMPARE(refused.code(), quiltor::ErrorCode::Refused);
            QVERIFY2(refused.message().find(folder) != std::string::npos, refused.message().c_str());
            QVERIFY2(refused.message().find(c.why) != std::string::npos, refused.message().c_str());
        }
        // Restores XDG_RUNTIME_DIR for the cases that follow.
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
    }

    // Readers never wait on a FIFO planted in place of the settings file.
    void fifoInPlaceOfTheSettingsGivesDefaults() {
        const std::string path = NewTempDir() + "/QuiltorVideoPlayer.ini";
        // Opening a FIFO for reading normally waits for a writer, so this call would hang if the
        // loader did not avoid that.
        QCOMPARE(mkfifo(path.c_str(), 0600), 0);
        QCOMPARE(LoadSettings(path), PlayerSettings{});
        // Saving replaces the FIFO by a file; nobody waits on it either.
        QCOMPARE(SaveSettings(PlayerSettings{}, path), std::string());
        QCOMPARE(LoadSettings(path), PlayerSettings{});
    }

    void fieldTableHoldsEachKeyOnceWithItsControl() {
        QStringList keys;
        int shown = 0;
        for (const SettingField& f : SettingFields()) {
            // The key is qualified by its section, so the same key name in two sections would
            // still count as distinct.
            const QString key = QString(f.section) + "/" + f.key;
            QVERIFY2(!keys.contains(key), qPrintable(key));
            keys << key;
            // A field counts as shown when it has any control other than ControlKind::None.
            if (f.control != ControlKind::None) ++shown;
        }
        QCOMPARE(keys.size(), 27);  // the 23 keys, the maps key, the pick address, the cells' time, the pace
        QCOMPARE(shown, 22);  // the map's settings belong to the scene map
    }

    // How a stored value is shown, and what a typed text keeps, row by row.
    void fieldTableShowsAndKeeps_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("stored");
        // entries is ignored for choice fields, which take their index from the field itself.
        QTest::addColumn<int>("entries");  // of a list
        QTest::addColumn<int>("shown");    // list position, or choice index
        QTest::newRow("frames 1 is the first entry") << "FRAMES" << 1 << 5 << 0;
        // For list controls, a stored value with no matching entry gives -1, so nothing is
        // selected.
        QTest::newRow("frames 9 chooses nothing") << "FRAMES" << 9 << 5 << -1;
        QTest::newRow("frames 0 chooses nothing") << "FRAMES" << 0 << 5 << -1;
        // The COLS list holds 1 to 15, so position = value − 1 and 15 sits at position 14.
        QTest::newRow("columns 15 is the last") << "COLS" << 15 << 15 << 14;
        QTest::newRow("border 0 is the first") << "BORDER_WIDTH" << 0 << 21 << 0;
        QTest::newRow("end action 3 chooses nothing") << "ON_END_PLAYING" << 3 << 3 << -1;
        QTest::newRow("fit 2") << "FIT_PARAM" << 2 << 0 << 2;
        // Choice controls fall back to index 0 for an unknown value instead of selecting nothing.
        QTest::newRow("fit 7 shows the first") << "FIT_PARAM" << 7 << 0 << 0;
        // 180 is index 2, consistent with choices ordered 0, 90, 180, 270.
        QTest::newRow("rotate 180") << "ROTATE" << 180 << 0 << 2;
        QTest::newRow("rotate 45 shows 0") << "ROTATE" << 45 << 0 << 0;
        // The pace list, as these rows show, runs 0, 32, 16, 8, 4, 2, 1: seven entries.
        QTest::newRow("as fast as possible is the first pace") << "PACE" << 0 << 7 << 0;
        QTest::newRow("pace 32 is the second") << "PACE" << 32 << 7 << 1;
        QTest::newRow("pace 1 is the last") << "PACE" << 1 << 7 << 6;
        QTest::newRow("pace 3 chooses nothing") << "PACE" << 3 << 7 << -1;
    }
    void fieldTableShowsAndKeeps() {
        QFETCH(QString, key);
        QFETCH(int, stored);
        QFETCH(int, entries);
        QFETCH(int, shown);
        const SettingField& f = Field(key);
        // Choice fields go through ShownChoice and all others through ShownListPosition, matching
        // how each control is filled.
        if (f.control == ControlKind::Choice) QCOMPARE(ShownChoice(f, stored), shown);
        else QCOMPARE(ShownListPosition(f, stored, entries), shown);
    }

    // The pace list's entries, and Up and Down one entry towards faster or slower.
    void paceEntries_data() {
        QTest::addColumn<int>("pace");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("faster");
        QTest::addColumn<int>("slower");
        // Faster moves towards 0 at the top of the list and stops there; slower moves towards 1
        // and stops there.
        QTest::newRow("as fast as possible") << 0 << "as fast as possible" << 0 << 32;
        QTest::newRow("32") << 32 << "32\u00d7" << 0 << 16;
        QTest::newRow("4") << 4 << "4\u00d7" << 8 << 2;
        QTest::newRow("1") << 1 << "1\u00d7" << 2 << 1;
        // A value stored by hand moves to its nearest listed neighbours: 3 goes faster to 4 and
        // slower to 2.
        QTest::newRow("3, stored by hand") << 3 << "3\u00d7" << 4 << 2;
        // 100 lies beyond 32, so faster gives 0 and slower gives the first number, 32.
        QTest::newRow("100, stored by hand") << 100 << "100\u00d7" << 0 << 32;
    }
    void paceEntries() {
        QFETCH(int, pace);
        QFETCH(QString, caption);
        QFETCH(int, faster);
        QFETCH(int, slower);
        QCOMPARE(QString::fromStdString(PaceCaption(pace)), caption);
        QCOMPARE(FasterPace(pace), faster);
        QCOMPARE(SlowerPace(pace), slower);
        const SettingField& f = Field("PACE");
        const int position = ShownListPosition(f, pace, 7);
        // Listed values must map back from their position; hand-stored values get -1 and are
        // skipped.
        if (position >= 0) QCOMPARE(ListValue(f, position), pace);
    }

    void typedTextsKeepTheirRowsRule() {
        PlayerSettings s;
        // KeepTyped applies the row's rule, stores the result in the record and returns the text
        // to show; 300 is clamped to 200 in both.
        QCOMPARE(KeepTyped(Field("FPS"), s, "300"), std::string("200"));
        QCOMPARE(s.saveFps, 200.0);
        QCOMPARE(KeepTyped(Field("BITRATE"), s, "0"), std::string("1"));
        // FOURCC has no rule: case and the leading space are kept as typed.
        QCOMPARE(KeepTyped(Field("FOURCC"), s, " mjpg"), std::string(" mjpg"));  // taken as typed
        QCOMPARE(s.fourcc, std::string(" mjpg"));
        QCOMPARE(KeepTyped(Field("WIDTH"), s, "abc"), std::string("1280"));
        QStringList everyChange;
        for (const SettingField& f : SettingFields())
            if (RuleRunsOnEveryChange(f)) everyChange << f.key;
        // Only these two fields apply their rule on every change; the order follows the field
        // table.
        QCOMPARE(everyChange, QStringList({"BLOCKS", "PAUSE"}));
    }

    void iniNamesIgnoreCaseAndValuesStayExact() {
        // "[Save]" and "[save]" are merged into one section because section names ignore case.
        IniFile ini = IniFile::Parse("[Save]\nFfmpeg=C:/a=b; c,d \n[save]\nOTHER=1\n");
        // Everything after the first '=' is the value, kept exactly, including the trailing space.
        QCOMPARE(ini.Value("SAVE", "FFMPEG").value_or("?"), std::string("C:/a=b; c,d "));
        QCOMPARE(ini.Value("SAVE", "other").value_or("?"), std::string("1"));
        ini.Set("save", "ffmpeg", "x");
        // Set replaces the value but keeps the key's and section's original spelling, and the
        // second header disappears once the sections are merged.
        QCOMPARE(ini.Text(), std::string("[Save]\nFfmpeg=x\nOTHER=1\n"));
    }

    void iniTextReadsBackAsWritten_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("written");
        // Any run of carriage returns at a line's end is dropped, and output uses LF only.
        QTest::newRow("doubled carriage return") << QByteArray("[]\n=\r\r") << QByteArray("[]\n=\n");
        QTest::newRow("value") << QByteArray("[S]\r\r\nK=v\r\r\r\n") << QByteArray("[S]\nK=v\n");
        // "[K=v]" stays a section line after its CRs are stripped.
        QTest::newRow("line that is a section once its ends go")
            << QByteArray("[S]\n[K=v]\r\r\n") << QByteArray("[S]\n[K=v]\n");
    }

    void iniTextReadsBackAsWritten() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, written);
        // Parse followed by Text must reach a fixed point after one pass: the second round trip
        // changes nothing.
        const std::string once = IniFile::Parse(text.toStdString()).Text();
        QCOMPARE(QByteArray::fromStdString(once), written);
        QCOMPARE(IniFile::Parse(once).Text(), once);
    }
};

QUILTOR_QTEST_MAIN(PlayerSettingsTest)
#include "player_settings_test.moc"
