/*
 * Passes calls between the application and native halves of a channel held in a process-wide
 * table. Both directions meet in one coroutine, which runs the receiving side's handler and hands
 * back its answer; a missing handler becomes an exception that reaches the awaiting caller.
 */
#include "plugins/channel/method_channel.h"

#include <QHash>
#include <QVariantMap>
#include <memory>

namespace veltrin {

// The base is initialised first, so what() gets "code: message" before the strings are moved into
// the members.
PlatformException::PlatformException(QString code, QString message, QVariant details)
    : std::runtime_error((code + QStringLiteral(": ") + message).toStdString()), code_(std::move(code)),
      message_(std::move(message)), details_(std::move(details)) {}

MethodNotImplemented::MethodNotImplemented(QString message)
    : PlatformException(QStringLiteral("notImplemented"), std::move(message)) {}

MethodChannel &MethodChannel::named(const QString &name) {
    static QHash<QString, std::shared_ptr<MethodChannel>> channels;
    // The table holds pointers, so a rehash moves those and leaves earlier returned references
    // valid.
    auto &slot = channels[name];
    if (!slot)
        slot = std::make_shared<MethodChannel>(name);
    return *slot;
}

QCoro::Task<QVariant> MethodChannel::dispatch(Handler handler, MethodCall call, QString channel) {
    if (!handler)
        throw MethodNotImplemented(QStringLiteral("No implementation found for method ") + call.method +
                                   QStringLiteral(" on channel ") + channel);
    // The handler is a copy, so a handler replaced while this call runs
    // still finishes.
    QCoro::Task<QVariant> running = handler(std::move(call));
    QVariant answer = co_await running;
    co_return answer;
}

QCoro::Task<QVariant> MethodChannel::invokeMethod(QString method, QVariant arguments) {
    return dispatch(nativeHandler_, MethodCall{std::move(method), std::move(arguments)}, name_);
}

QCoro::Task<QVariant> MethodChannel::invokeFromNative(QString method, QVariant arguments) {
    return dispatch(appHandler_, MethodCall{std::move(method), std::move(arguments)}, name_);
}

// A missing key and an argument of another type, even a QVariantHash, both give an invalid
// QVariant.
QVariant channelArgument(const QVariant &arguments, const QString &key) {
    if (arguments.typeId() != QMetaType::QVariantMap)
        return {};
    return arguments.toMap().value(key);
}

} // namespace veltrin
