#pragma once

// The resident memory of the real application under the benchmark's
// display, with the stand-in core beside it: with its window open (the
// home shell on its first page, the dashboard), then after a 1,000-proxy
// profile (20 groups, 2,000 rules) came through an install-config link and
// was applied. Counters rss_open_mib, rss_profile_mib, applied. The
// executable's bin directory is ORBELITH_BENCH_BIN_DIR.

#include "bench/frame_record.h"
#include "tests/support/generated_profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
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
        QTemporaryDir home;
        const QString data = home.filePath("xdg/Orbelith");
        QDir().mkpath(data);
        QDir().mkpath(home.filePath("run"));
        QFile::setPermissions(home.filePath("run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        for (const char *name : {"GEOIP.metadb", "GEOIP.dat", "GEOSITE.dat", "ASN.mmdb"}) {
            QFile geodata(data + '/' + name);
            geodata.open(QIODevice::WriteOnly);
            geodata.write("geodata");
        }
        QFile settings(data + "/shared_preferences.json");
        settings.open(QIODevice::WriteOnly);
        settings.write(R"({"orbelith.config":"{\"patchClashConfig\":{\"tun\":{\"enable\":false}}}"})");
        settings.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_DATA_HOME", home.filePath("xdg"));
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_CACHE_HOME", home.filePath("cache"));
        env.insert("XDG_RUNTIME_DIR", home.filePath("run"));
        env.insert("VELTRIN_ACCEPT_DISCLAIMER", "1");
        env.insert("VELTRIN_STAND_IN_CALL_LOG", home.filePath("calls.jsonl"));
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        auto readLog = [&] {
            QString text;
            for (const QString &name : QDir(data + "/logs").entryList(QDir::Files)) {
                QFile file(data + "/logs/" + name);
                if (file.open(QIODevice::ReadOnly))
                    text += QString::fromUtf8(file.readAll());
            }
            return text;
        };
        auto setups = [&] {
            QFile calls(home.filePath("calls.jsonl"));
            return calls.open(QIODevice::ReadOnly) ? calls.readAll().count("\"setupConfig\"") : 0;
        };

        QProcess app;
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(ORBELITH_BENCH_BIN_DIR "/orbelith"));
        if (!spinUntil([&] { return readLog().contains("core started\n"); }, 30000)) {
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
        const int before = setups();
        QProcess second;
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(ORBELITH_BENCH_BIN_DIR "/orbelith"), {link.toString(QUrl::FullyEncoded)});
        const bool applied = spinUntil([&] { return readLog().contains(" added") && setups() > before; }, 60000);
        if (!applied)
            fprintf(stderr, "%s\n%s\n", qPrintable(readLog().right(3000)), second.readAllStandardError().constData());
        QThread::msleep(2000);
        state.counters["rss_profile_mib"] = residentMiB(app.processId());
        state.counters["applied"] = applied ? 1 : 0;
        app.terminate();
        app.waitForFinished(10000);
    }
}

} // namespace bench
