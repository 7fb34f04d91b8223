/*
 * Writes small shell scripts that stand in for the desktop's command-line tools and reads back
 * what they recorded. The constructor creates the directories and redirects the environment, add()
 * puts scripts into the only directory on PATH, and the code under test then runs them like real
 * programs. Scripts and C++ code share plain files: one log of calls and one state file per key.
 */
#include "tests/desktop/fake_tools.h"

#include <QDir>
#include <QFile>
#include <optional>

namespace veltrin::test {

namespace {

// Starts each script. It uses only shell built-ins, because PATH holds nothing but the fakes and
// which. A run is logged before the failure check, so failed calls are recorded too, but they end
// before any state changes.
const char *kRecord = R"(#!/bin/sh
line="${0##*/}"
for a in "$@"; do line="$line [$a]"; done
printf '%s\n' "$line" >> "$FAKE_TOOL_LOG"
if [ -n "$FAKE_TOOL_FAIL" ]; then
  case "$line" in *"$FAKE_TOOL_FAIL"*) exit 1;; esac
fi
)";

// A set of key k in schema s logs "gsettings [set] [s] [k] [v]" and stores v in the file s.k. A
// key never set reads as two single quotes, an empty string in gsettings notation.
const char *kGsettings = R"(case "$1" in
  set) printf '%s' "$4" > "$FAKE_TOOL_STATE/$2.$3"; exit 0;;
  get) if [ -f "$FAKE_TOOL_STATE/$2.$3" ]; then /bin/cat "$FAKE_TOOL_STATE/$2.$3"; else printf "''"; fi; printf '\n'; exit 0;;
esac
exit 2
)";

// kwriteconfig --file F --group G --key K V / kreadconfig ... --key K
const char *kKdeWrite = R"(printf '%s' "$7" > "$FAKE_TOOL_STATE/kde.$6"
exit 0
)";
// The key is the sixth argument here as well. File and group are ignored, so the same key in two
// groups shares one value; an unset key prints an empty line and still succeeds.
const char *kKdeRead = R"([ -f "$FAKE_TOOL_STATE/kde.$6" ] && /bin/cat "$FAKE_TOOL_STATE/kde.$6"
printf '\n'
exit 0
)";

} // namespace

FakeTools::FakeTools(const QString &root)
    : bin_(root + QStringLiteral("/bin")), state_(root + QStringLiteral("/state")),
      log_(root + QStringLiteral("/calls.log")) {
    QDir().mkpath(bin_);
    QDir().mkpath(state_);
    QFile::link(QStringLiteral("/usr/bin/which"), bin_ + QStringLiteral("/which"));
    // Replaces PATH instead of extending it, so a real tool installed on the machine is not found.
    setEnv("PATH", bin_.toUtf8());
    setEnv("FAKE_TOOL_LOG", log_.toUtf8());
    setEnv("FAKE_TOOL_STATE", state_.toUtf8());
    // Empty means that no run fails, whatever the surrounding environment had set.
    setEnv("FAKE_TOOL_FAIL", QByteArray());
}

FakeTools::~FakeTools() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second)
            qputenv(it->first.constData(), *it->second);
        else
            qunsetenv(it->first.constData());
    }
}

// Only the first change of a name saves the old value. Saving again on a later call would make the
// destructor restore a test value.
void FakeTools::setEnv(const char *name, const QByteArray &value) {
    bool known = false;
    for (const auto &entry : saved_)
        known = known || entry.first == name;
    if (!known) {
        saved_.append({QByteArray(name),
                       qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt});
    }
    qputenv(name, value);
}

void FakeTools::add(const QString &name, int exitCode) {
    QByteArray body = kRecord;
    if (name == QStringLiteral("gsettings"))
        body += kGsettings;
    else if (name.startsWith(QStringLiteral("kwriteconfig")))
        body += kKdeWrite;
    else if (name.startsWith(QStringLiteral("kreadconfig")))
        body += kKdeRead;
    else
        body += "exit " + QByteArray::number(exitCode) + "\n";
    QFile file(bin_ + u'/' + name);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(body);
    file.close();
    // A newly written file is not executable, and without this the tool could not be started.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QStringList FakeTools::calls() const {
    QFile file(log_);
    // The log appears with the first run, so a missing file means no calls.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

void FakeTools::clearCalls() { QFile::remove(log_); }

QString FakeTools::value(const QString &key) const {
    QFile file(state_ + u'/' + key);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Writes the same file the scripts read, and a get prints it unchanged, so any quotes a real
// gsettings would show must be part of the value.
void FakeTools::set(const QString &key, const QString &value) {
    QFile file(state_ + u'/' + key);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(value.toUtf8());
}

} // namespace veltrin::test
