#pragma once

// The shell's dialogs until the views draw their own: notifications become
// log lines (the status message queue comes with the views) and, for
// errors, desktop notifications; alerts, questions and the text field are
// plain Qt dialogs; web links open in the browser after a question.

#include "veltrin/state/dialogs.h"

namespace veltrin {

struct UpdateOffer;

// The update dialog until the views draw theirs: the release's tag and
// notes with "Update" and (when dismissible) "Cancel"; updating downloads,
// checks and hands the file to the installer. Completes when done.
QCoro::Task<void> presentUpdateOffer(UpdateOffer offer);

class ShellDialogPresenter : public DialogPresenter {
public:
    void showNotifier(const QString &text, MessageLevel level, std::optional<NotifierAction> action) override;
    QCoro::Task<void> showAlert(QString body, std::optional<QString> title, bool dismissible) override;
    void showFailureList(QList<FailedItem> failures) override;
    QCoro::Task<bool> showMessage(QString message, QString title, QString confirmText,
                                  std::optional<QString> cancelText) override;
    QCoro::Task<std::optional<QString>> showTextInput(QString title, QString fieldLabel) override;
    void openUrl(QString url) override;
};

} // namespace veltrin
