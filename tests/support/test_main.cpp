// Every test process gets a temp root of its own, and its own shared-memory
// namespace, so tests never meet each other or a running instance.

#include <stdlib.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    const char* base = std::getenv("TMPDIR");
    std::string root = std::string(base && *base ? base : "/tmp") + "/quiltor-test-XXXXXX";
    if (!mkdtemp(root.data())) return 2;
    std::filesystem::create_directory(root + "/ipc");
    std::filesystem::permissions(root + "/ipc", std::filesystem::perms::owner_all);
    setenv("TMPDIR", root.c_str(), 1);
    setenv("QUILTOR_IPC_DIR", (root + "/ipc").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();

    if (!std::getenv("QUILTOR_KEEP_TEST_FILES")) {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    return result;
}
