#include "veltrin/common/logger.h"

#include <gtest/gtest.h>

#if defined(ORBELITH_TEST_WIDGETS)
#include <QApplication>
using TestApplication = QApplication;
#elif defined(ORBELITH_TEST_GUI)
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char **argv) {
#ifdef ORBELITH_TEST_GUI
    // Suites that draw (ORBELITH_TEST_DISPLAY) render through OpenGL on the
    // display when there is one (Xvfb under make test); all others, and
    // those without a display, stay offscreen.
    const bool drawOnDisplay =
        qEnvironmentVariableIntValue("ORBELITH_TEST_DISPLAY") == 1 && qEnvironmentVariableIsSet("DISPLAY");
    qputenv("QT_QPA_PLATFORM", drawOnDisplay ? "xcb" : "offscreen");
#endif
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    TestApplication::setApplicationName(QStringLiteral("OrbelithTests"));
    // Log lines go to the log files under test, not to the console.
    veltrin::commonPrint().setEchoEnabled(qEnvironmentVariableIntValue("ORBELITH_LOG_ECHO") == 1);
    return RUN_ALL_TESTS();
}
