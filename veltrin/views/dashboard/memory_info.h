#pragma once

// How much memory the application and the core use: our own resident
// memory from the platform, the core's from its statistics while it is
// connected. The memory card and its detail sheet each poll a reading
// every 2 seconds while they can be seen, and never both at once: the card
// stops while its sheet is open and reads again at once when it closes.
// The sheet also asks the core to collect its garbage and says how much
// that freed; "Memory released" only when the core answered that it did.

#include "veltrin/payloads/core_payloads.h"
#include "veltrin/views/common/active_polling.h"

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace QCoro {
template <typename T> class Task;
}

namespace veltrin {
class Lifetime;
}

namespace veltrin::views {

struct MemorySnapshot {
    qint64 appRss = 0;
    // The core's resident memory; 0 without statistics.
    qint64 coreRss = 0;
    // Absent while the core is not connected or gave no answer.
    std::optional<CoreMemoryStats> coreStats;

    static MemorySnapshot resolve(const std::optional<CoreMemoryStats> &stats, qint64 appRss);
    qint64 total() const { return appRss + coreRss; }
    // The core's resident memory beyond its four statistics, never below 0.
    qint64 coreOther() const;
    bool operator==(const MemorySnapshot &) const = default;
};

// One reading: our resident memory first, then the core's statistics when
// it is connected. Failures reach the caller.
QCoro::Task<MemorySnapshot> readMemorySnapshot();

// What a release reports: the amount freed (before − after, at least 0),
// or a failure (no answer, `false`, an error).
struct MemoryRelease {
    bool failed = false;
    qint64 released = 0;
};
MemoryRelease memoryReleaseOf(const MemorySnapshot &before, const std::optional<MemorySnapshot> &after,
                              bool coreAnswered);
// "Released 1.5KB", "Memory released", "Failed to release memory".
QString memoryReleaseText(const MemoryRelease &release);

// A row's share of its section: one decimal, trailing zeros and point
// removed, then "%"; 0 when the total is 0.
QString memoryShareText(qint64 bytes, qint64 total);

// The state of the memory card (and, with `detail` set, of its sheet).
class MemoryInfoState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *host READ host WRITE setHost NOTIFY hostChanged)
    // The sheet's state: it polls beside no card and may release memory.
    Q_PROPERTY(bool detail READ detail WRITE setDetail NOTIFY detailChanged)
    // The card's sheet is open: the card does not poll meanwhile.
    Q_PROPERTY(bool detailOpen READ detailOpen WRITE setDetailOpen NOTIFY detailOpenChanged)
    Q_PROPERTY(double appRss READ appRss NOTIFY snapshotChanged)
    Q_PROPERTY(double coreRss READ coreRss NOTIFY snapshotChanged)
    Q_PROPERTY(double total READ total NOTIFY snapshotChanged)
    Q_PROPERTY(bool hasCoreStats READ hasCoreStats NOTIFY snapshotChanged)
    Q_PROPERTY(double heapInuse READ heapInuse NOTIFY snapshotChanged)
    Q_PROPERTY(double heapIdle READ heapIdle NOTIFY snapshotChanged)
    Q_PROPERTY(double stackInuse READ stackInuse NOTIFY snapshotChanged)
    Q_PROPERTY(double runtimeOther READ runtimeOther NOTIFY snapshotChanged)
    Q_PROPERTY(double coreOther READ coreOther NOTIFY snapshotChanged)
    Q_PROPERTY(bool releasing READ releasing NOTIFY releasingChanged)
public:
    explicit MemoryInfoState(QObject *parent = nullptr);
    ~MemoryInfoState() override;

    QQuickItem *host() const { return polling_.host(); }
    void setHost(QQuickItem *host);
    bool detail() const { return detail_; }
    void setDetail(bool detail);
    bool detailOpen() const { return detailOpen_; }
    // Opening stops the card's polling; closing reads at once and polls on.
    void setDetailOpen(bool open);

    const MemorySnapshot &snapshot() const { return snapshot_; }
    // The snapshot to show first (the sheet starts from the card's).
    Q_INVOKABLE void startFrom(MemoryInfoState *other);
    double appRss() const { return double(snapshot_.appRss); }
    double coreRss() const { return double(snapshot_.coreRss); }
    double total() const { return double(snapshot_.total()); }
    bool hasCoreStats() const { return snapshot_.coreStats.has_value(); }
    double heapInuse() const { return snapshot_.coreStats ? double(snapshot_.coreStats->heapInuse()) : 0; }
    double heapIdle() const { return snapshot_.coreStats ? double(snapshot_.coreStats->heapIdle()) : 0; }
    double stackInuse() const { return snapshot_.coreStats ? double(snapshot_.coreStats->stackInuse()) : 0; }
    double runtimeOther() const { return snapshot_.coreStats ? double(snapshot_.coreStats->runtimeOther()) : 0; }
    double coreOther() const { return double(snapshot_.coreOther()); }
    bool releasing() const { return releasing_; }

    Q_INVOKABLE QString share(double bytes, double total) const {
        return memoryShareText(qint64(bytes), qint64(total));
    }
    // Asks the core to collect its garbage; ignored while one runs. The
    // message comes at least 500 ms after the press, and not at all when
    // the view is gone by then.
    Q_INVOKABLE void release();

    kit::ActivePolling &polling() { return polling_; }

signals:
    void hostChanged();
    void detailChanged();
    void detailOpenChanged();
    void snapshotChanged();
    void releasingChanged();
    // After a release, with the text shown and whether it succeeded.
    void releaseFinished(const QString &message, bool succeeded);

private:
    QCoro::Task<void> poll(kit::ActivePolling::IsCurrent isCurrent);
    QCoro::Task<void> runRelease();
    QCoro::Task<std::optional<MemorySnapshot>> readLogged();
    void show(const MemorySnapshot &snapshot);

    std::unique_ptr<Lifetime> lifetime_;
    kit::ActivePolling polling_;
    MemorySnapshot snapshot_;
    bool detail_ = false;
    bool detailOpen_ = false;
    bool releasing_ = false;
};

} // namespace veltrin::views
