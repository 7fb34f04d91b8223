#pragma once

#include <QProcess>
#include <QString>

namespace veltrin::test {

// A private D-Bus bus for one test: a dbus-daemon of our own (session
// configuration, socket in /tmp), never the desktop's buses.
class PrivateBus {
public:
    PrivateBus() {
        daemon_.setProgram(QStringLiteral("dbus-daemon"));
        daemon_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                              QStringLiteral("--print-address=1"), QStringLiteral("--address=unix:tmpdir=/tmp")});
        daemon_.start();
        if (daemon_.waitForStarted(3000) && daemon_.waitForReadyRead(3000))
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus() {
        daemon_.kill();
        daemon_.waitForFinished(3000);
    }
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    // Empty when the daemon did not start.
    QString address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
};

} // namespace veltrin::test
