#pragma once

// A QML engine for the adapter tests that records every warning it reports.

#include "tests/support/async.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QStringList>

#include <memory>
#include <string>

namespace veltrin::test {

struct QmlTestEngine {
    QQmlEngine engine;
    QStringList warnings;
    QmlTestEngine() {
        QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError> &errors) {
            for (const auto &error : errors)
                warnings.push_back(error.toString());
        });
    }
    // The component `source` (named `fileName` in messages), which reads
    // `object` under the name `name`; empty when it does not load (the
    // reason is in warnings).
    std::unique_ptr<QObject> load(const QByteArray &source, const QString &fileName, const QString &name,
                                  QObject *object) {
        engine.rootContext()->setContextProperty(name, object);
        QQmlComponent component(&engine);
        component.setData(source, QUrl(QStringLiteral("file:///") + fileName));
        spinUntil([&] { return !component.isLoading(); });
        for (const auto &error : component.errors())
            warnings.push_back(error.toString());
        return std::unique_ptr<QObject>(component.create());
    }
    // The warnings, one a line, for a failed expectation's message.
    std::string report() const { return warnings.join(QLatin1Char('\n')).toStdString(); }
};

} // namespace veltrin::test
