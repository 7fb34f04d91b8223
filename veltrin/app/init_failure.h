#pragma once

// The frame shown instead of the interface when start-up failed: the
// init-failure screen in a window and an engine of its own (no state
// container, no settings). "Clear data" runs the clearing (by default
// `clearAppData`) and then exits; a failure leaves the screen with the
// message. "Exit" and closing the window exit.

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class QQmlApplicationEngine;

namespace veltrin {

class InitFailureFrame : public QObject {
    Q_OBJECT
public:
    struct Options {
        std::function<QCoro::Task<void>()> clearData;
        std::function<void(int code)> exit;
    };

    InitFailureFrame(QString error, QString stackTrace, Options options);
    ~InitFailureFrame() override;

    QQuickWindow *window() const { return window_; }

private slots:
    void startClearing();
    void exitNow();

private:
    QCoro::Task<void> clear(std::shared_ptr<bool> alive);

    Options options_;
    std::unique_ptr<QQmlApplicationEngine> engine_;
    QPointer<QQuickWindow> window_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The error's text and what is known of where it came from, for the
// screen's two sections.
struct StartupFailure {
    QString error;
    QString stackTrace;
};
StartupFailure describeStartupFailure(std::exception_ptr failure, const QString &step);

} // namespace veltrin
