// The GUI tests need a QApplication; without a display they run offscreen.
#include "core/CodePage.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // What the windows' runs keep for undo goes to a folder of the tests' own.
    const QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    QApplication app(argc, argv);
    qv::SetCodePage(qv::CodePage::Utf8);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
