/*
 * Turns a start-up exception into two texts and shows such texts in a window with its own QML
 * engine. The window's signals lead to two slots: one calls the exit option, the other starts a
 * coroutine that awaits the clearData option and then either exits or hands the error text back to
 * the window. That coroutine may outlive the frame, so both share a flag that the destructor turns
 * false.
 */
#include "veltrin/app/init_failure.h"

#include "veltrin/app/data_reset.h"
#include "veltrin/common/logger.h"

#include <QQmlApplicationEngine>
#include <cxxabi.h>
#include <exception>
#include <typeinfo>

namespace veltrin {

namespace {

// Must be called inside a catch block, where there is a current exception; elsewhere it gives
// "unknown".
QString currentExceptionType() {
    const std::type_info *type = abi::__cxa_current_exception_type();
    if (!type)
        return QStringLiteral("unknown");
    int status = 0;
    char *demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    const QString name = QString::fromLatin1(status == 0 && demangled ? demangled : type->name());
    // __cxa_demangle allocates its text with malloc; name already holds its own copy, and free
    // accepts null.
    std::free(demangled);
    return name;
}

} // namespace

StartupFailure describeStartupFailure(std::exception_ptr failure, const QString &step) {
    StartupFailure described{.error = compactError(failure)};
    try {
        std::rethrow_exception(failure);
    } catch (...) {
        // C++ exceptions carry no trace of where they were thrown: the
        // screen names the exception's type and the step that failed.
        described.stackTrace = currentExceptionType() + QStringLiteral("\n    at ") + step;
    }
    return described;
}

InitFailureFrame::InitFailureFrame(QString error, QString stackTrace, Options options) : options_(std::move(options)) {
    if (!options_.clearData)
        options_.clearData = [] { return clearAppData(); };
    engine_ = std::make_unique<QQmlApplicationEngine>();
    engine_->setInitialProperties({{QStringLiteral("error"), error}, {QStringLiteral("stackTrace"), stackTrace}});
    engine_->load(QUrl(QStringLiteral("qrc:/qt-project.org/imports/Veltrin/Shell/InitErrorWindow.qml")));
    if (!engine_->rootObjects().isEmpty())
        window_ = qobject_cast<QQuickWindow *>(engine_->rootObjects().first());
    if (!window_) {
        commonPrint().log(QStringLiteral("the init-failure screen could not be made"), LogLevel::error);
        return;
    }
    // These signals are declared in QML, so they can only be connected by name at run time.
    connect(window_, SIGNAL(clearRequested()), this, SLOT(startClearing()));
    connect(window_, SIGNAL(exitRequested()), this, SLOT(exitNow()));
    // The window's own close button ends the process too.
    connect(window_, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible)
            exitNow();
    });
    window_->show();
}

InitFailureFrame::~InitFailureFrame() { *alive_ = false; }

void InitFailureFrame::exitNow() {
    if (options_.exit)
        options_.exit(0);
}

void InitFailureFrame::startClearing() { (void)clear(alive_); }

// alive is taken by value, so the coroutine keeps the flag readable after the frame object is
// gone.
QCoro::Task<void> InitFailureFrame::clear(std::shared_ptr<bool> alive) {
    QString failure;
    try {
        QCoro::Task<void> clearing = options_.clearData();
        co_await clearing;
    } catch (...) {
        failure = compactError(std::current_exception());
    }
    // The frame may have been destroyed during the wait, so no member may be touched before this
    // check.
    if (!*alive)
        co_return;
    if (failure.isEmpty()) {
        exitNow();
        co_return;
    }
    commonPrint().log(QStringLiteral("clear data failed: ") + failure, LogLevel::warning);
    QMetaObject::invokeMethod(window_, "clearFailed", Q_ARG(QVariant, QVariant(failure)));
}

} // namespace veltrin
