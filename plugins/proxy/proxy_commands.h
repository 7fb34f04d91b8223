#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <qcoro/qcorotask.h>

namespace veltrin {

// What one program run gave: its exit code and its standard output (at most
// kMaxOutput bytes are kept).
struct CommandResult {
    int exitCode = -1;
    QByteArray output;

    bool ok() const { return exitCode == 0; }
};

// Runs a program with a list of arguments, never through a shell, and waits
// for it (on the event loop) at most `timeout`.
class ProxyCommandRunner {
public:
    static constexpr qsizetype kMaxOutput = 64 * 1024;
    static constexpr std::chrono::milliseconds kDefaultTimeout{10000};
    static constexpr std::chrono::milliseconds kStartTimeout{5000};

    // The program's result; a name without "/" is looked up on PATH. A
    // program that cannot be found or started, or that
    // outlives the time limit (it is then killed), throws
    // ProxyCommandException.
    QCoro::Task<CommandResult> run(QString program, QStringList arguments,
                                   std::chrono::milliseconds timeout = kDefaultTimeout) const;

    // The executable probe: "which" with the program's name; true when it
    // exits with 0, false otherwise and when "which" cannot be started.
    QCoro::Task<bool> exists(QString program) const;
};

class ProxyCommandException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace veltrin
