#pragma once
// A main for Qt Test executables: like the GoogleTest main, every test process gets
// its own temp root, QUILTOR_IPC_DIR and QUILTOR_CONFIG_DIR, and runs offscreen.

#include <QApplication>
#include <QtTest>
#include <functional>

namespace quiltor::testing {

// Prepares the process's folders, runs `body` and removes the folders afterwards.
int RunQtTestProcess(int argc, char** argv, const std::function<int(int&, char**)>& body);

}  // namespace quiltor::testing

#define QUILTOR_QTEST_MAIN(TestObject)                                                         \
    int main(int argc, char** argv) {                                                          \
        return quiltor::testing::RunQtTestProcess(argc, argv, [](int& count, char** values) { \
            QApplication app(count, values);                                                   \
            TestObject test;                                                                   \
            return QTest::qExec(&test, count, values);                                         \
        });                                                                                    \
    }
