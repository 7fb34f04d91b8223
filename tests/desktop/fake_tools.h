#pragma once

// Fake desktop tools for the desktop services' tests: small shell scripts
// in a directory of their own that becomes the whole PATH, each recording
// its arguments ("name [arg] [arg] ...", one line per run) in a log file.
// The settings tools keep what they are told in a state directory and
// answer reads from it, as the real ones do; FAKE_TOOL_FAIL makes every run
// whose argument line contains it exit with 1.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace veltrin::test {

class FakeTools {
public:
    // Creates <root>/bin (with "which" from the system) and <root>/state,
    // and points PATH, FAKE_TOOL_LOG and FAKE_TOOL_STATE there. The
    // destructor restores the environment.
    explicit FakeTools(const QString &root);
    ~FakeTools();
    FakeTools(const FakeTools &) = delete;
    FakeTools &operator=(const FakeTools &) = delete;

    // Adds a tool: "gsettings", "kwriteconfig5"/"kwriteconfig6",
    // "kreadconfig5"/"kreadconfig6", or any name that only records and
    // exits with `exitCode`.
    void add(const QString &name, int exitCode = 0);

    // The recorded runs, in order; clearCalls() forgets them.
    QStringList calls() const;
    void clearCalls();

    // The value a settings tool holds for a key ("org.gnome.system.proxy.mode",
    // "kde.ProxyType"); empty when never set. set() presets one.
    QString value(const QString &key) const;
    void set(const QString &key, const QString &value);

    void setEnv(const char *name, const QByteArray &value);
    QString binDir() const { return bin_; }

private:
    QString bin_, state_, log_;
    QList<QPair<QByteArray, std::optional<QByteArray>>> saved_;
};

} // namespace veltrin::test
