/*
 * Each call appends its arguments to public lists in call order and finishes without waiting, so a
 * test sets confirmMessages or inputAnswer before the code under test asks, and reads the lists
 * afterwards.
 */
#pragma once

// Stands in for the shell's dialogs: records what would be shown and answers
// the questions as the test sets (by default as the user cancelling).
#include "veltrin/state/dialogs.h"

#include <QList>
#include <QStringList>
#include <optional>

namespace veltrin::test {

struct ShownMessage {
    QString message;
    QString title;
    QString confirm;
    std::optional<QString> cancel;
};

class RecordingPresenter : public DialogPresenter {
public:
    void showNotifier(const QString &text, MessageLevel level, std::optional<NotifierAction>) override {
        // Entry i of notices belongs to entry i of levels; the optional action is not kept.
        notices.append(text);
        levels.append(level);
    }
    QCoro::Task<void> showAlert(QString body, std::optional<QString> title, bool) override {
        alerts.append(body);
        // A missing title becomes a null string, which keeps alertTitles index for index with
        // alerts.
        alertTitles.append(title.value_or(QString()));
        co_return;
    }
    void showFailureList(QList<FailedItem>) override {}
    QCoro::Task<bool> showMessage(QString message, QString title, QString confirm,
                                  std::optional<QString> cancel) override {
        messages.append({message, title, confirm, cancel});
        co_return confirmMessages;
    }
    QCoro::Task<std::optional<QString>> showTextInput(QString title, QString) override {
        inputs.append(title);
        co_return inputAnswer;
    }
    void openUrl(QString url) override { opened.append(url); }

    QStringList notices, alerts, alertTitles, inputs, opened;
    QList<MessageLevel> levels;
    QList<ShownMessage> messages;
    bool confirmMessages = false;
    // nullopt answers as a cancelled input, whereas an empty string counts as entered text.
    std::optional<QString> inputAnswer;
};

} // namespace veltrin::test
