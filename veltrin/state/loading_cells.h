#pragma once

// Loading flags, one per LoadingTag, shown for at least one second so that
// a short operation does not make its indicator flicker. Kept alive.

#include "veltrin/cells/cells.h"
#include "veltrin/enum/enums.h"

#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <memory>

namespace veltrin {

class Loading : public Notifier<bool> {
public:
    static constexpr std::chrono::milliseconds kMinimumVisible{1000};

    explicit Loading(LoadingTag tag) : tag_(tag) {}

    bool build() override;

    // Raises the flag (and cancels a pending lowering).
    void start();
    // Lowers the flag, at once when it has been up for a second (or was
    // never started), else when the second is over; a start in between
    // keeps it up.
    void stop();

    LoadingTag tag() const { return tag_; }

private:
    void cancelPendingStop();

    LoadingTag tag_;
    std::optional<QElapsedTimer> startedAt_;
    quint64 startSerial_ = 0;
    std::unique_ptr<QTimer> pendingStop_;
};

extern const CellFamily<LoadingTag, NotifierCell<Loading>> loadingProvider;

} // namespace veltrin
