#include "veltrin/common/logger.h"

#include <gtest/gtest.h>

#ifdef ORBELITH_TEST_GUI
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char **argv) {
#ifdef ORBELITH_TEST_GUI
    qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    TestApplication::setApplicationName(QStringLiteral("OrbelithTests"));
    // Log lines go to the log files under test, not to the console.
    veltrin::commonPrint().setEchoEnabled(qEnvironmentVariableIntValue("ORBELITH_LOG_ECHO") == 1);
    return RUN_ALL_TESTS();
}
