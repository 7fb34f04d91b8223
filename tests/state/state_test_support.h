/*
 * Shared helpers for the state tests: QString made printable in gtest messages, English texts
 * loaded on request, and a presenter that keeps what it was asked to show for a test to inspect.
 */
#pragma once

#include "veltrin/l10n/app_localizations.h"
#include "veltrin/state/dialogs.h"

#include <QList>
#include <QString>
#include <optional>
#include <ostream>
#include <vector>

// gtest finds PrintTo by argument-dependent lookup, so it must stand in QString's own namespace,
// which is not the global one when Qt is built with a namespace.
QT_BEGIN_NAMESPACE
// Readable failure messages.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace veltrin::test {

// English texts for the messages the state layer shows.
inline void loadEnglish() { AppLocalizations::load(l10n::AppLocale(QStringLiteral("en"))); }

// Stands in for the shell's dialogs: records what would be drawn.
class RecordingPresenter : public DialogPresenter {
public:
    struct Notice {
        QString text;
        MessageLevel level;
        std::optional<NotifierAction> action;
    };
    struct Alert {
        QString body;
        std::optional<QString> title;
    };

    void showNotifier(const QString &text, MessageLevel level, std::optional<NotifierAction> action) override {
        notices.push_back({text, level, std::move(action)});
    }
    // Completes as soon as the alert is recorded, so code that awaits the dialog goes on without a
    // user.
    QCoro::Task<void> showAlert(QString body, std::optional<QString> title, bool) override {
        alerts.push_back({std::move(body), std::move(title)});
        co_return;
    }
    void showFailureList(QList<FailedItem> failures) override { lists.push_back(std::move(failures)); }

    std::vector<Notice> notices;
    std::vector<Alert> alerts;
    std::vector<QList<FailedItem>> lists;
};

} // namespace veltrin::test
