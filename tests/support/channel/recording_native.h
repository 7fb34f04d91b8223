#pragma once

#include "plugins/channel/method_channel.h"

#include <QHash>
#include <QList>
#include <QVariantMap>
#include <chrono>
#include <qcoro/qcorotimer.h>

namespace veltrin::test {

// A native half that records every call on a channel and answers from a
// table (method -> answer); a method in `failing` fails with code "boom".
class RecordingNative {
public:
    explicit RecordingNative(const QString &channel) : channel_(MethodChannel::named(channel)) {
        channel_.setNativeHandler([this](MethodCall call) -> QCoro::Task<QVariant> {
            calls.append(call);
            if (delays.contains(call.method)) {
                auto pendingSleepFor = QCoro::sleepFor(std::chrono::milliseconds(delays.value(call.method)));
                co_await pendingSleepFor;
            }
            if (failing.contains(call.method))
                throw PlatformException(QStringLiteral("boom"), call.method);
            if (onCall)
                onCall(call);
            co_return answers.value(call.method);
        });
    }
    ~RecordingNative() { channel_.setNativeHandler({}); }

    QStringList methods() const {
        QStringList names;
        for (const MethodCall &call : calls)
            names.append(call.method);
        return names;
    }
    QVariantMap argumentsOf(int index) const { return calls.at(index).arguments.toMap(); }

    QList<MethodCall> calls;
    QHash<QString, QVariant> answers;
    QStringList failing;
    QHash<QString, int> delays; // milliseconds before the answer
    std::function<void(const MethodCall &)> onCall;

private:
    MethodChannel &channel_;
};

} // namespace veltrin::test
