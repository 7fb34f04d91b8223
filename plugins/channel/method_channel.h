#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

namespace veltrin {

// The failure of a platform call: a code, a message and optional details,
// as the other side reported it.
class PlatformException : public std::runtime_error {
public:
    PlatformException(QString code, QString message = {}, QVariant details = {});

    const QString &code() const { return code_; }
    const QString &message() const { return message_; }
    const QVariant &details() const { return details_; }

private:
    QString code_;
    QString message_;
    QVariant details_;
};

// The answer of a side that does not know the method (or has no handler at
// all): code "notImplemented".
class MethodNotImplemented : public PlatformException {
public:
    explicit MethodNotImplemented(QString message);
};

struct MethodCall {
    QString method;
    QVariant arguments;
};

// One named channel between the application and a native half. Both halves
// live in this process: the application side sends with `invokeMethod` and
// answers native calls through its call handler; the native half answers
// through its native handler and sends with `invokeFromNative`. A handler
// answers a value or throws (PlatformException for a reported error).
// Channels are process-wide, looked up by name; everything runs on the
// application's event loop.
class MethodChannel {
public:
    using Handler = std::function<QCoro::Task<QVariant>(MethodCall)>;

    // The channel of that name, created on first use.
    static MethodChannel &named(const QString &name);

    const QString &name() const { return name_; }

    // Application to native. Fails with MethodNotImplemented when no native
    // half is installed, and with the native half's failure otherwise.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments = {});
    void setMethodCallHandler(Handler handler) { appHandler_ = std::move(handler); }

    // Native to application; the same rules the other way round.
    QCoro::Task<QVariant> invokeFromNative(QString method, QVariant arguments = {});
    void setNativeHandler(Handler handler) { nativeHandler_ = std::move(handler); }
    bool hasNativeHandler() const { return static_cast<bool>(nativeHandler_); }

    explicit MethodChannel(QString name) : name_(std::move(name)) {}
    MethodChannel(const MethodChannel &) = delete;
    MethodChannel &operator=(const MethodChannel &) = delete;

private:
    static QCoro::Task<QVariant> dispatch(Handler handler, MethodCall call, QString channel);

    QString name_;
    Handler appHandler_;
    Handler nativeHandler_;
};

// Reading arguments of the standard codec: a value under `key` of a map
// argument, or an invalid QVariant.
QVariant channelArgument(const QVariant &arguments, const QString &key);

} // namespace veltrin
