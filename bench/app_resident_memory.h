#pragma once

// The resident memory of the real application under the benchmark's
// display, with the stand-in core beside it: with its window open (the
// home shell on its first page, the dashboard), then after a 1,000-proxy
// profile (20 groups, 2,000 rules) came through an install-config link and
// was applied. Counters rss_open_mib, rss_profile_mib, applied. The
// executable's bin directory is ORBELITH_BENCH_BIN_DIR.

#include "bench/app_launch.h"
#include "bench/frame_record.h"
#include "tests/support/generated_profile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <string>

namespace bench {

// A server for one profile text on the loopback, answering every GET.
class ProfileServer : public QTcpServer {
public:
    explicit ProfileServer(QByteArray body) : body_(std::move(body)) {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    socket->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: text/yaml\r\nConnection: close\r\nContent-Length: " +
                        QByteArray::number(body_.size()) + "\r\n\r\n" + body_);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

private:
    QByteArray body_;
};

inline bool spinUntil(const std::function<bool()> &done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return true;
}

inline void measureAppResidentMemory(benchmark::State &state) {
    for (auto _ : state) {
        AppHome home;
        QProcess app;
        home.start(app);
        if (!spinUntil([&] { return home.log().contains("core started\n"); }, 30000)) {
            state.SkipWithError("the application did not start");
            return;
        }
        QThread::msleep(2000);
        state.counters["rss_open_mib"] = residentMiB(app.processId());

        // Block style at the top, each entry a flow mapping (JSON is YAML).
        const auto generated = veltrin::test::generatedProfile(1000, 20, 2000);
        std::string profile;
        for (auto it = generated.begin(); it != generated.end(); ++it) {
            if (it->is_array()) {
                profile += it.key() + ":\n";
                for (const auto &entry : *it)
                    profile += "  - " + entry.dump() + "\n";
            } else {
                profile += it.key() + ": " + it->dump() + "\n";
            }
        }
        ProfileServer server(QByteArray::fromStdString(profile));
        QUrl link(QStringLiteral("clash://install-config"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("url"),
                           QStringLiteral("http://127.0.0.1:%1/p.yaml").arg(server.serverPort()));
        link.setQuery(query);
        const qsizetype before = home.calls("setupConfig");
        QProcess second;
        home.start(second, {link.toString(QUrl::FullyEncoded)});
        const bool applied =
            spinUntil([&] { return home.log().contains(" added") && home.calls("setupConfig") > before; }, 60000);
        if (!applied)
            fprintf(stderr, "%s\n%s\n", qPrintable(home.log().right(3000)), second.readAllStandardError().constData());
        QThread::msleep(2000);
        state.counters["rss_profile_mib"] = residentMiB(app.processId());
        state.counters["applied"] = applied ? 1 : 0;
        app.terminate();
        app.waitForFinished(10000);
    }
}

} // namespace bench
