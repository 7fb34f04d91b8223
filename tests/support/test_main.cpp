#include "veltrin/common/logger.h"

#include <gtest/gtest.h>

#include <QtGlobal>
#include <cstdio>
#include <unistd.h>
#include <vector>

#ifdef ORBELITH_TEST_GUI
#include <chrono>
#include <thread>
#include <xcb/xcb.h>

namespace {

// Whether the X display takes a connection. An X server started without
// -noreset (make test passes it) resets whenever its last client leaves
// and refuses connections meanwhile; a suite that asked then would abort
// before its first test. So it is asked a few times before giving up.
bool displayReachable() {
    for (int attempt = 0; attempt < 20; ++attempt) {
        xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
        const bool connected = xcb_connection_has_error(connection) == 0;
        xcb_disconnect(connection);
        if (connected)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

} // namespace
#endif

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
    // A test that activates its window or grabs keys on the whole display
    // (ORBELITH_TEST_OWN_DISPLAY) runs on an X server of its own: on the
    // shared one, another suite's new window takes the activation away
    // mid-test, or another suite's grab takes the keys. Without xvfb-run it
    // stays here.
    if (qEnvironmentVariableIntValue("ORBELITH_TEST_OWN_DISPLAY") == 1 && qEnvironmentVariableIsSet("DISPLAY") &&
        !qEnvironmentVariableIsSet("ORBELITH_TEST_IN_OWN_DISPLAY")) {
        qputenv("ORBELITH_TEST_IN_OWN_DISPLAY", "1");
        std::vector<char *> args{const_cast<char *>("xvfb-run"), const_cast<char *>("-a"), const_cast<char *>("-s"),
                                 const_cast<char *>("-screen 0 1920x1080x24 -noreset")};
        args.insert(args.end(), argv, argv + argc);
        args.push_back(nullptr);
        execvp("xvfb-run", args.data());
        std::fprintf(stderr, "xvfb-run could not be started: the test runs on the shared display\n");
    }
#ifdef ORBELITH_TEST_GUI
    // Suites that draw (ORBELITH_TEST_DISPLAY) render through OpenGL on the
    // display when there is one (Xvfb under make test); all others, and
    // those without a display, stay offscreen.
    bool drawOnDisplay =
        qEnvironmentVariableIntValue("ORBELITH_TEST_DISPLAY") == 1 && qEnvironmentVariableIsSet("DISPLAY");
    if (drawOnDisplay && !displayReachable()) {
        std::fprintf(stderr, "the display cannot be reached: drawing offscreen\n");
        drawOnDisplay = false;
    }
    // Should the display still refuse Qt's own connection, the suite falls
    // back to drawing offscreen rather than aborting.
    qputenv("QT_QPA_PLATFORM", drawOnDisplay ? "xcb;offscreen" : "offscreen");
#endif
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    TestApplication::setApplicationName(QStringLiteral("OrbelithTests"));
    // Log lines go to the log files under test, not to the console.
    veltrin::commonPrint().setEchoEnabled(qEnvironmentVariableIntValue("ORBELITH_LOG_ECHO") == 1);
    return RUN_ALL_TESTS();
}
