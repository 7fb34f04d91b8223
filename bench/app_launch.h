#pragma once

// The real application as a benchmark starts it: a fresh home (data,
// configuration, cache and runtime folders of its own, small stand-ins for
// the bundled geodata, settings present before the first start, the
// disclaimer accepted), the stand-in core beside the executable recording
// its calls, and what it logged. The executable's bin directory is
// ORBELITH_BENCH_BIN_DIR.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace bench {

class AppHome {
public:
    // `config` is the settings record's JSON (TUN stays off: asking for it
    // would install the helper with raised rights).
    explicit AppHome(const QByteArray &config = R"({\"patchClashConfig\":{\"tun\":{\"enable\":false}}})") {
        QDir().mkpath(dataDir());
        QDir().mkpath(home_.filePath("run"));
        QFile::setPermissions(home_.filePath("run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        for (const char *name : {"GEOIP.metadb", "GEOIP.dat", "GEOSITE.dat", "ASN.mmdb"}) {
            QFile geodata(dataDir() + '/' + name);
            geodata.open(QIODevice::WriteOnly);
            geodata.write("geodata");
        }
        QFile settings(dataDir() + "/shared_preferences.json");
        settings.open(QIODevice::WriteOnly);
        settings.write(R"({"orbelith.config":")" + config + R"("})");
    }

    QString dataDir() const { return home_.filePath("xdg/Orbelith"); }
    QString path(const QString &name) const { return home_.filePath(name); }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home_.path());
        env.insert("XDG_DATA_HOME", home_.filePath("xdg"));
        env.insert("XDG_CONFIG_HOME", home_.filePath("config"));
        env.insert("XDG_CACHE_HOME", home_.filePath("cache"));
        env.insert("XDG_RUNTIME_DIR", home_.filePath("run"));
        env.insert("VELTRIN_ACCEPT_DISCLAIMER", "1");
        env.insert("VELTRIN_STAND_IN_CALL_LOG", home_.filePath("calls.jsonl"));
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        // The application's own render loop, whatever the benchmark uses.
        env.remove("QSG_RENDER_LOOP");
        return env;
    }

    void start(QProcess &app, const QStringList &arguments = {},
               const QProcessEnvironment &env = QProcessEnvironment()) const {
        app.setProcessEnvironment(env.isEmpty() ? environment() : env);
        app.start(QStringLiteral(ORBELITH_BENCH_BIN_DIR "/orbelith"), arguments);
    }

    QString log() const {
        QString text;
        for (const QString &name : QDir(dataDir() + "/logs").entryList(QDir::Files, QDir::Name)) {
            QFile file(dataDir() + "/logs/" + name);
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }

    // How often the stand-in core was called with `method`.
    qsizetype calls(const char *method) const {
        QFile calls(home_.filePath("calls.jsonl"));
        return calls.open(QIODevice::ReadOnly) ? calls.readAll().count(QByteArray("\"") + method + "\"") : 0;
    }

private:
    QTemporaryDir home_;
};

} // namespace bench
