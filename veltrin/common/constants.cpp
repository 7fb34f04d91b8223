/*
 * Derives the names that depend on the edition, and holds some small calculations and the
 * slow-frame detector. The executable's name decides the edition, which sets the service name and
 * through it the registry key and the port file path. Function-local statics keep the first answer
 * for the life of the process.
 */
#include "veltrin/common/constants.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>

namespace veltrin {

bool isPreEdition() {
    // The first answer sticks, so QCoreApplication must exist before the first call.
    static const bool pre =
        QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() == QLatin1String("OrbelithPre");
    return pre;
}

const QString &appHelperService() {
    static const QString name =
        isPreEdition() ? QStringLiteral("OrbelithPreHelperService") : QStringLiteral("OrbelithHelperService");
    return name;
}

const QString &helperPortKey() {
    static const QString key =
        QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\") + appHelperService() + QStringLiteral("\\Runtime");
    return key;
}

QString helperPortFilePath() { return QStringLiteral("/run/") + appHelperService() + QStringLiteral("/port"); }

const QString &appSystemName() {
    static const QString name = isPreEdition() ? QStringLiteral("Orbelith Pre") : QStringLiteral("Orbelith");
    return name;
}

QString newCoreSessionId() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString out;
    out.reserve(32);
    // Zero padding keeps the length fixed: the word 0x1a becomes 0000001a.
    for (quint32 w : words)
        out += QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0'));
    return out;
}

const QString &windowsPipeName() {
    static const QString name = QStringLiteral("\\\\.\\pipe\\VeltrinCore_") + newCoreSessionId();
    return name;
}

std::chrono::milliseconds coreGuardFor(std::chrono::milliseconds timeout, int budgetFactor) {
    return timeout * budgetFactor + std::chrono::milliseconds(5000);
}

int getProfilesColumns(double availableWidth, double itemWidth, double spacing) {
    // The last column has no spacing after it, hence the extra one on top: 700 wide, items of 300
    // and spacing 20 give 720 / 320 = 2.25, so 2 columns.
    const int columns = int(std::floor((availableWidth + spacing) / (itemWidth + spacing)));
    return std::clamp(columns, 1, 3);
}

// An unfinished window carries over to the next call.
bool FrameLoadWatch::overloadedAfter(std::span<const std::chrono::microseconds> frameDurations) {
    for (const auto duration : frameDurations) {
        ++frames_;
        if (duration.count() > 16667)
            ++slow_;
        if (frames_ < kWindowSize)
            continue;
        // 63 slow frames give 6300 and pass; 64 give 6400 and count as overloaded.
        const bool overloaded = slow_ * 100 > 6300;
        overloadedInARow_ = overloaded ? overloadedInARow_ + 1 : 0;
        frames_ = 0;
        slow_ = 0;
        if (overloadedInARow_ == kWindowsInARow) {
            // Starting again from zero means the next alarm needs two more overloaded windows. The
            // durations left in the span are not counted.
            overloadedInARow_ = 0;
            return true;
        }
    }
    return false;
}

void FrameLoadWatch::reset() {
    frames_ = 0;
    slow_ = 0;
    overloadedInARow_ = 0;
}

} // namespace veltrin
