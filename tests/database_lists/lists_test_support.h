#pragma once

#include "tests/support/async.h"
#include "tests/support/state/empty_store.h"
#include "veltrin/common/app_path.h"
#include "veltrin/common/logger.h"
#include "veltrin/database/custom_profile_daos.h"
#include "veltrin/database/profile_daos.h"
#include "veltrin/database/table_ops.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/state/database_lists.h"
#include "veltrin/state/dialogs.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace veltrin::test {

// Records the notices the lists show.
class NoticeRecorder : public DialogPresenter {
public:
    // The action is dropped; tests compare only the text and the level.
    void showNotifier(const QString &text, MessageLevel level, std::optional<NotifierAction>) override {
        notices.push_back({text, level});
    }
    // Ends at once, so code that awaits an alert goes on without a user.
    QCoro::Task<void> showAlert(QString, std::optional<QString>, bool) override { co_return; }
    void showFailureList(QList<FailedItem>) override {}

    std::vector<std::pair<QString, MessageLevel>> notices;
};

// The process's one store lives in a temporary home made once for the whole
// run (its path is fixed at the first statement); every test starts from
// empty tables.
class ListsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A function-local static is made on the first call and kept until the process ends, so
        // later suites built on this fixture reuse the same directory.
        static QTemporaryDir home;
        installAppPathBelowForTesting(home.path());
        AppLocalizations::load(l10n::AppLocale(QStringLiteral("en")));
    }

    void SetUp() override {
        emptyStore();
        presenter_ = std::make_shared<NoticeRecorder>();
        dialogs().setPresenter(presenter_);
        container_ = std::make_unique<StateContainer>();
    }

    // The order matters: running writes end first while the container and the presenter are still
    // there to receive their results, then the container goes, and the last drain handles events
    // left by its disposal.
    void TearDown() override {
        await(drainDatabaseWrites());
        drainEvents();
        container_.reset();
        dialogs().setPresenter(nullptr);
        drainEvents();
    }

    // Keeps the cell alive and waits for its first list.
    template <typename Handle> CellSubscription watchLoaded(const Handle &handle) {
        // The listener is in place before the first list arrives, so changes_ may already count
        // the load. Compare it with a value taken afterwards, not with zero.
        CellSubscription subscription = container_->listen(handle, [this](const auto &, const auto &) { ++changes_; });
        // Uses EXPECT rather than ASSERT below, because an ASSERT can only be used in a function
        // that returns void.
        const bool loaded = spinUntil([&] { return container_->read(handle).hasValue(); });
        EXPECT_TRUE(loaded) << "loading: " << container_->read(handle).isLoading() << " error: "
                            << (container_->read(handle).hasError()
                                    ? compactError(container_->read(handle).error()).toStdString()
                                    : std::string("none"));
        return subscription;
    }

    // Runs worker-side statements on the store.
    static void exec(std::function<void(DbConnection &)> fn) {
        QCoro::Task<void> task = database().run([fn](DbConnection &c) { fn(c); });
        await(std::move(task));
    }
    static QStringList column(const QString &sql) {
        QCoro::Task<SqlRows> task = database().run([sql](DbConnection &c) { return c.query(sql); });
        const SqlRows result = await(std::move(task));
        QStringList out;
        for (const QList<SqlValue> &row : result.rows) {
            QStringList cells;
            for (const SqlValue &v : row)
                cells.append(std::holds_alternative<QString>(v) ? std::get<QString>(v) : sqlValueText(v));
            // One string per row, so a row holding 1 and s1 reads "1|s1".
            out.append(cells.join(u'|'));
        }
        return out;
    }
    static void failNext(const QString &marker) { await(database().failNextStatementContaining(marker)); }
    // Writes come first, since their ends can post events that the drain then delivers.
    static void settle() {
        await(drainDatabaseWrites());
        drainEvents();
    }

    std::shared_ptr<NoticeRecorder> presenter_;
    std::unique_ptr<StateContainer> container_;
    int changes_ = 0;
};

// Keeps the order of the items, so comparing ids also checks the sorting.
template <typename T> QList<qint64> idsOf(const QList<T> &items) {
    QList<qint64> out;
    for (const T &item : items)
        out.append(item.id());
    return out;
}

// The time is fixed, so two calls with the same id and order carry the same values; the test of
// equal lists depends on that.
inline Script script(qint64 id, std::optional<qint64> order = std::nullopt) {
    return Script({.id = id,
                   .label = QStringLiteral("s%1").arg(id),
                   .lastUpdateTime = DateTime::fromMicrosecondsSinceEpoch(1700000000000000, true),
                   .order = order});
}

} // namespace veltrin::test
