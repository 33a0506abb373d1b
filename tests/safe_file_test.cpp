// The one file writer and reader: whole files or none, links and FIFOs planted under
// the writer's temporary names never followed or waited on, and private folders.

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "common/file_identity.h"
#include "common/private_folder.h"
#include "common/safe_file.h"
#include "process.h"

using namespace quiltor;
using quiltor::testing::NewTempDir;
using quiltor::testing::ReadFile;
namespace fs = std::filesystem;

namespace {

// ASSERT_TRUE inside a helper returns only from the helper, so a failed write marks the test
// failed but the calling test keeps running.
void WriteText(const std::string& path, const std::string& text) {
    ASSERT_TRUE(WriteFileAtomically(path, text));
}

// Counts every entry directly in `dir`, hidden names, links and FIFOs included, without
// descending; a count above the expected one means a temporary file was left behind.
int FilesIn(const std::string& dir) {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++count;
    return count;
}

// A test that would hang on a FIFO ends by SIGALRM instead.
struct HangGuard {
    // With SIGALRM's default action, a write or read blocked on a FIFO kills the whole test binary
    // after 60 seconds instead of hanging it; the destructor cancels the alarm so later tests are
    // not cut short.
    HangGuard() { alarm(60); }
    ~HangGuard() { alarm(0); }
};

}  // namespace

// Rewrites one path with longer and then empty contents, so a shorter write must not leave a tail
// of the earlier text.
TEST(SafeFileTest, WritesWholeFilesAndLeavesNothingElse) {
    const std::string dir = NewTempDir();
    const std::string path = dir + "/answer.txt";
    const auto first = WriteFileAtomically(path, "first\n");
    ASSERT_TRUE(first) << first.message();
    EXPECT_EQ(ReadFile(path), "first\n");
    ASSERT_TRUE(WriteFileAtomically(path, "second, longer\n"));
    EXPECT_EQ(ReadFile(path), "second, longer\n");
    ASSERT_TRUE(WriteFileAtomically(path, ""));
    EXPECT_EQ(ReadFile(path), "");
    EXPECT_EQ(FilesIn(dir), 1) << "no temporary file is left";

    // A new file gets what any program's new file gets: 0666 less the umask.
    const mode_t mask = umask(022);
    // umask can only be read by setting it, so 022 is set briefly and the old mask is put straight
    // back; with mask 022 the expected mode below is 0644.
    umask(mask);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
    // Only the group and other bits are checked for the explicit 0600 request, so the owner bits
    // are left open.
    ASSERT_TRUE(WriteFileAtomically(dir + "/private", "x", {.mode = 0600, .extension = ""}));
    ASSERT_EQ(stat((dir + "/private").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u);

    // The parent folder does not exist, so the write must fail and its message must carry the full
    // target path.
    const std::string missing = dir + "/no such folder/answer.txt";
    const auto failed = WriteFileAtomically(missing, "x");
    EXPECT_FALSE(failed);
    EXPECT_NE(failed.message().find(missing), std::string::npos) << failed.message();
}

// Another user who may write the folder plants links and FIFOs under the names the
// writer tries first; the writer never follows or opens them.
TEST(SafeFileTest, PlantedLinksAndFifosAreNeverFollowed) {
    // Without the guard, opening a planted FIFO for writing would block until a reader appeared.
    HangGuard guard;
    const std::string dir = NewTempDir();
    const std::string victim = dir + "/victim";
    WriteText(victim, "precious\n");
    const std::string target = dir + "/MediaProbe.tmp";
    // This is the name the test expects the writer to try first for `target`; plants go exactly
    // there.
    const std::string firstName = target + ".part-" + std::to_string(getpid());

    // Each pass removes the previous plant first; following the dangling link would create `made`,
    // which the check below forbids.
    for (const std::string plant : {"link", "fifo", "dangling link"}) {
        fs::remove(firstName);
        int planted = 0;
        if (plant == "link") planted = symlink(victim.c_str(), firstName.c_str());
        if (plant == "fifo") planted = mkfifo(firstName.c_str(), 0666);
        if (plant == "dangling link") planted = symlink((dir + "/made").c_str(), firstName.c_str());
        ASSERT_EQ(planted, 0) << plant;
        const auto written = WriteFileAtomically(target, "width 1 height 1\n");
        ASSERT_TRUE(written) << plant << ": " << written.message();
        EXPECT_EQ(ReadFile(target), "width 1 height 1\n") << plant;
        EXPECT_EQ(ReadFile(victim), "precious\n") << plant;
        EXPECT_FALSE(fs::exists(dir + "/made")) << plant;
        // The writer must pick another name rather than delete, reuse or write through what it
        // found.
        EXPECT_TRUE(fs::is_symlink(firstName) || fs::is_fifo(firstName)) << "the plant stays as it was";
    }

    // A link in place of the target itself is replaced, not written through.
    fs::remove(target);
    // The test expects the link itself to be replaced by a regular file while its target keeps its
    // text.
    ASSERT_EQ(symlink(victim.c_str(), target.c_str()), 0);
    ASSERT_TRUE(WriteFileAtomically(target, "new\n"));
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(ReadFile(victim), "precious\n");
}

// The temporary name puts ".part" before the requested extension and replaces any other extension:
// "table.xyz" with ".avi" gives "table.part.avi", and a leading-dot name such as ".hidden" is kept
// whole.
TEST(SafeFileTest, PendingFileKeepsTheExtensionAndRemovesItselfUncommitted) {
    const std::string dir = NewTempDir();
    struct Case {
        std::string target, extension, temporary;
    };
    const Case cases[] = {
        {"table.mp4", ".mp4", "table.part.mp4"},
        {"x.avi", ".avi", "x.part.avi"},
        {"table", ".avi", "table.part.avi"},
        {"table.xyz", ".avi", "table.part.avi"},
        {".hidden", ".avi", ".hidden.part.avi"},
        {"a.b.mkv", ".mkv", "a.b.part.mkv"},
    };
    for (const Case& c : cases) {
        {
            // The inner braces end the PendingFile's life before the count below, so the count
            // shows its destructor removed the uncommitted file.
            auto file = PendingFile::Create(dir + "/" + c.target, {.extension = c.extension});
            ASSERT_TRUE(file) << file.message();
            EXPECT_EQ(file->temporaryPath(), dir + "/" + c.temporary) << c.target;
            EXPECT_TRUE(fs::is_regular_file(file->temporaryPath()));
        }
        // The folder is shared by all cases, so each case also starts from an empty folder.
        EXPECT_EQ(FilesIn(dir), 0) << c.target << ": an uncommitted file is removed";
    }

    // A writer that writes by name (as a video writer does), then the commit.
    const std::string target = dir + "/table.mp4";
    // A dangling link sits on the name the cases above showed would be chosen for "table.mp4", so
    // Create must take another name that still ends in ".mp4".
    ASSERT_EQ(symlink((dir + "/victim").c_str(), (dir + "/table.part.mp4").c_str()), 0);
    auto file = PendingFile::Create(target, {.extension = ".mp4"});
    ASSERT_TRUE(file) << file.message();
    EXPECT_NE(file->temporaryPath(), dir + "/table.part.mp4") << "a taken name is not reused";
    EXPECT_EQ(fs::path(file->temporaryPath()).extension(), ".mp4");
    {
        // An outside writer reopens the temporary file by its path, the way a video writer would,
        // instead of using the PendingFile's own handle.
        std::FILE* byName = std::fopen(file->temporaryPath().c_str(), "w");
        ASSERT_TRUE(byName);
        std::fputs("frames", byName);
        std::fclose(byName);
    }
    const auto committed = file->Commit();
    ASSERT_TRUE(committed) << committed.message();
    EXPECT_EQ(ReadFile(target), "frames");
    // `victim` was never created, so its absence shows that neither the by-name write nor the
    // commit went through the planted link.
    EXPECT_FALSE(fs::exists(dir + "/victim"));
}

// The temporary file is swapped for a symlink after writing; Commit must notice it is no longer
// the file it made, report Refused, and leave the target uncreated.
TEST(SafeFileTest, CommitRefusesATemporaryFileSomeoneReplaced) {
    const std::string dir = NewTempDir();
    auto file = PendingFile::Create(dir + "/out.txt");
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->Write("mine"));
    fs::remove(file->temporaryPath());
    ASSERT_EQ(symlink("/etc/passwd", file->temporaryPath().c_str()), 0);
    const auto committed = file->Commit();
    EXPECT_FALSE(committed);
    EXPECT_EQ(committed.code(), ErrorCode::Refused);
    EXPECT_FALSE(fs::exists(dir + "/out.txt"));
}

// Opening a FIFO for reading would block until a writer appears; the guard bounds that.
TEST(SafeFileTest, ReaderTakesOnlyRegularFilesAndNeverBlocks) {
    HangGuard guard;
    const std::string dir = NewTempDir();
    WriteText(dir + "/file", "text\n");
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink((dir + "/file").c_str(), (dir + "/link").c_str()), 0);
    fs::create_directory(dir + "/folder");

    const auto read = ReadRegularFile(dir + "/file");
    ASSERT_TRUE(read) << read.message();
    EXPECT_EQ(*read, "text\n");
    const struct {
        const char* name;
        ErrorCode code;
    } refused[] = {
        {"missing", ErrorCode::Absent},
        {"fifo", ErrorCode::Refused},
        {"link", ErrorCode::Refused},
        {"folder", ErrorCode::Refused},
    };
    // A missing path reports Absent, while anything present that is not a regular file reports
    // Refused; every message names the path.
    for (const auto& c : refused) {
        const auto r = ReadRegularFile(dir + "/" + c.name);
        EXPECT_FALSE(r) << c.name;
        EXPECT_EQ(r.code(), c.code) << c.name << ": " << r.message();
        EXPECT_NE(r.message().find(dir + "/" + c.name), std::string::npos) << r.message();
    }
    // /dev/zero would never end; it is no regular file.
    EXPECT_EQ(ReadRegularFile("/dev/zero").code(), ErrorCode::Refused);
}

TEST(PrivateFolderTest, OnlyAFolderOfThisUserClosedToOthersPasses) {
    // The two texts of the role reappear in messages: the first before the path, the second as the
    // advice at the end.
    const PrivateFolderRole role{"the test folder", "Use another one"};
    const std::string base = NewTempDir();
    struct Case {
        const char* name;
        std::function<void(const std::string&)> plant;
        ErrorCode code;
        const char* why;
    };
    // mkdir's mode is reduced by the umask, so open modes are set with a separate chmod; 01733
    // checks that the sticky bit is shown in the message as mode 1733.
    const Case cases[] = {
        {"private", [](const std::string& d) { mkdir(d.c_str(), 0700); }, ErrorCode::None, ""},
        {"missing", [](const std::string&) {}, ErrorCode::None, ""},
        {"open", [](const std::string& d) { mkdir(d.c_str(), 0700), chmod(d.c_str(), 0777); }, ErrorCode::Refused,
         "open to group or others (mode 0777)"},
        {"sticky open", [](const std::string& d) { mkdir(d.c_str(), 0700), chmod(d.c_str(), 01733); },
         ErrorCode::Refused, "open to group or others (mode 1733)"},
        {"link", [&](const std::string& d) { mkdir((base + "/real").c_str(), 0700), symlink("real", d.c_str()); },
         ErrorCode::Refused, "symbolic link"},
        {"file", [](const std::string& d) { close(open(d.c_str(), O_CREAT | O_WRONLY, 0600)); }, ErrorCode::Refused,
         "not a folder"},
        {"foreign", [](const std::string& d) { mkdir(d.c_str(), 0700), chown(d.c_str(), 65534, 65534); },
         ErrorCode::Refused, "belongs to user"},
    };
    for (const Case& c : cases) {
        const std::string dir = base + "/" + c.name;
        c.plant(dir);
        struct stat st {};
        // Handing the folder to uid 65534 only works for root; when the owner is still this user,
        // the "foreign" case is skipped.
        if (std::string(c.name) == "foreign" && (lstat(dir.c_str(), &st) != 0 || st.st_uid == geteuid()))
            continue;  // only root can give a folder away
        const auto checked = PreparePrivateFolder(dir, role, true);
        EXPECT_EQ(checked.code(), c.code) << c.name << ": " << checked.message();
        // Passing cases expect an empty reason, which find always locates at position 0.
        EXPECT_NE(checked.message().find(c.why), std::string::npos) << c.name << ": " << checked.message();
        if (c.code == ErrorCode::None) {
            ASSERT_EQ(lstat(dir.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u) << c.name;
        } else {
            // Every refusal names the role text followed directly by the path.
            EXPECT_NE(checked.message().find("the test folder " + dir), std::string::npos) << checked.message();
        }
    }
    EXPECT_EQ(PreparePrivateFolder(base + "/never made", role, false).code(), ErrorCode::Absent);
    EXPECT_FALSE(fs::exists(base + "/never made"));
}

// The owner is named (user name, else uid), followed by the ways out.
TEST(PrivateFolderTest, AnotherUsersFolderNamesItsOwnerAndTheWaysOut) {
    const std::string dir = NewTempDir() + "/theirs";
    mkdir(dir.c_str(), 0700);
    // The test is skipped unless chown succeeds, which in practice means it runs as root.
    if (chown(dir.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "only root can give a folder away";
    const passwd* owner = getpwuid(65534);
    // The owner appears by user name with its uid when the system knows the uid, otherwise by uid
    // alone.
    const std::string name = owner ? std::string(owner->pw_name) + " (uid 65534)" : "uid 65534";
    const auto checked = PreparePrivateFolder(dir, {"the test folder", "Set SOMETHING."}, false);
    // The parenthesis names the running user; since chown only succeeded for root, the expected
    // text there is "root (uid 0)".
    EXPECT_EQ(checked.message(), "refusing the test folder " + dir + ": it belongs to user " + name +
                                     ", not to you (" + (getuid() == 0 ? "root (uid 0)" : "") + "). Set SOMETHING.");
}

// One file by any of its names, and a missing file by its path alone.
TEST(FileIdentityTest, NamesOfOneFileAreOneFile) {
    const std::string dir = NewTempDir();
    std::filesystem::create_directory(dir + "/d");
    ASSERT_TRUE(quiltor::WriteFileAtomically(dir + "/d/a.mp4", "a"));
    ASSERT_TRUE(quiltor::WriteFileAtomically(dir + "/b.mp4", "a"));
    // The hard link, the symlinked folder "via" and the dot segments each give another name for
    // d/a.mp4.
    ASSERT_EQ(::link((dir + "/d/a.mp4").c_str(), (dir + "/hard.mp4").c_str()), 0);
    ASSERT_EQ(::symlink((dir + "/d").c_str(), (dir + "/via").c_str()), 0);
    const struct {
        std::string a, b;
        bool same;
    } cases[] = {
        {dir + "/d/a.mp4", dir + "/d/a.mp4", true},
        {dir + "/d/a.mp4", dir + "/d/../d/./a.mp4", true},
        {dir + "/d/a.mp4", dir + "/hard.mp4", true},
        {dir + "/d/a.mp4", dir + "/via/a.mp4", true},
        {dir + "/d/a.mp4", dir + "/b.mp4", false},  // same content, another file
        {dir + "/d/new.avi", dir + "/via/new.avi", true},
        {dir + "/d/new.avi", dir + "/d/new (2).avi", false},
        {dir + "/d/a.mp4", dir + "/d/new.avi", false},
        {"", "", false},
    };
    // Existing files compare as one file across every name above, while b.mp4 differs despite
    // equal contents; missing files match only when their resolved paths do, and two empty paths
    // never match.
    for (const auto& c : cases) EXPECT_EQ(quiltor::SameFile(c.a, c.b), c.same) << c.a << " / " << c.b;
}
