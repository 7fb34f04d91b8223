/*
 * Shows messages, questions and the update offer with plain Qt boxes that do not block the event
 * loop. The message boxes are opened through runBox, which suspends until the box closes and
 * reports whether the accepting button was pressed; the text field follows the same pattern with
 * its own dialog. Callers that return nothing start such a coroutine and let it finish alone. The
 * dialogs have no parent, so the code that waits for one also deletes it.
 */
#include "veltrin/app/shell_dialogs.h"

#include "plugins/notifications/system_notifications.h"
#include "veltrin/actions/common_action.h"
#include "veltrin/common/logger.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/update/controller.h"

#include <QDesktopServices>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <qcoro/qcorosignal.h>

namespace veltrin {

namespace {

// Gives one line per failure, such as "first: timed out", with no line break after the last. An
// empty list gives an empty text.
QString failureListText(const QList<FailedItem> &failures) {
    QStringList lines;
    for (const FailedItem &item : failures)
        lines.append(item.label + QStringLiteral(": ") + item.message);
    return lines.join(u'\n');
}

// Opens the box without blocking the loop and completes when it closes:
// true when the accepting button was pressed.
QCoro::Task<bool> runBox(QPointer<QMessageBox> box, QPointer<QAbstractButton> accept) {
    // The box must outlive its closing, because the clicked button is read only after the wait.
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    box->open();
    auto pendingQCoro = qCoro(box.data(), &QDialog::finished);
    co_await pendingQCoro;
    // Both pointers are checked again because the box may have been destroyed during the wait. A
    // box that is gone counts as not accepted.
    const bool accepted = box && accept && box->clickedButton() == accept.data();
    if (box)
        box->deleteLater();
    co_return accepted;
}

} // namespace

// The action is not offered here, and its parameter stays unnamed. An error is logged at warning
// level and also shown on the desktop; other levels only leave an info line.
void ShellDialogPresenter::showNotifier(const QString &text, MessageLevel level, std::optional<NotifierAction>) {
    commonPrint().log(QStringLiteral("message: ") + text,
                      level == MessageLevel::error ? LogLevel::warning : LogLevel::info);
    if (level == MessageLevel::error)
        systemNotifications().show(text);
}

QCoro::Task<void> ShellDialogPresenter::showAlert(QString body, std::optional<QString> title, bool /*dismissible*/) {
    auto *box = new QMessageBox(QMessageBox::Information, title.value_or(currentAppLocalizations().tip()), body);
    QPushButton *ok = box->addButton(currentAppLocalizations().confirm(), QMessageBox::AcceptRole);
    QCoro::Task<bool> running = runBox(box, ok);
    co_await running;
}

void ShellDialogPresenter::showFailureList(QList<FailedItem> failures) {
    // The returned task is dropped. A QCoro task starts at once and runs on after its handle is
    // gone, so the alert still opens and cleans up after itself.
    showAlert(failureListText(failures), std::nullopt, true);
}

QCoro::Task<bool> ShellDialogPresenter::showMessage(QString message, QString title, QString confirmText,
                                                    std::optional<QString> cancelText) {
    auto *box = new QMessageBox(QMessageBox::Question, title, message);
    QPushButton *confirm = box->addButton(confirmText, QMessageBox::AcceptRole);
    // Cancel becomes the default button, so pressing Enter at once declines. Without a cancel
    // text, confirm is the only button.
    if (cancelText)
        box->setDefaultButton(box->addButton(*cancelText, QMessageBox::RejectRole));
    QCoro::Task<bool> running = runBox(box, confirm);
    const bool accepted = co_await running;
    co_return accepted;
}

QCoro::Task<std::optional<QString>> ShellDialogPresenter::showTextInput(QString title, QString fieldLabel) {
    QPointer<QInputDialog> dialog = new QInputDialog();
    dialog->setWindowTitle(title);
    dialog->setLabelText(fieldLabel);
    dialog->open();
    auto pendingQCoro = qCoro(dialog.data(), &QDialog::finished);
    co_await pendingQCoro;
    std::optional<QString> text;
    // The trimmed text only decides whether anything was entered. Three spaces give no value,
    // while " home " is returned with its spaces.
    if (dialog && dialog->result() == QDialog::Accepted && !dialog->textValue().trimmed().isEmpty())
        text = dialog->textValue();
    if (dialog)
        dialog->deleteLater();
    co_return text;
}

QCoro::Task<void> presentUpdateOffer(UpdateOffer offer) {
    const AppLocalizations &texts = currentAppLocalizations();
    // The spans are joined without separators, so any line breaks must already be in their text.
    // Only the ends of the joined notes are trimmed.
    QString notes;
    for (const ReleaseNoteSpan &span : offer.notes)
        notes += span.text;
    auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("Orbelith ") + offer.tag, notes.trimmed());
    QPushButton *update = box->addButton(texts.update(), QMessageBox::AcceptRole);
    if (offer.dismissible)
        box->addButton(texts.cancel(), QMessageBox::RejectRole);
    QCoro::Task<bool> asking = runBox(box, update);
    // Without a factory for the controller, even an accepted offer ends here.
    if (!co_await asking || !offer.makeController)
        co_return;
    std::unique_ptr<UpdateController> controller = offer.makeController();
    // Download and install share one try block, so a failure in either is logged and does not
    // leave this coroutine. That also lets control reach dispose() below on success, on a missing
    // file and on failure alike.
    try {
        QCoro::Task<void> downloading = controller->download();
        co_await downloading;
        // A download can end without an exception and still have no file ready. Installation
        // depends on this check, not on the download having returned.
        if (controller->readyFile()) {
            QCoro::Task<void> installing = controller->install();
            co_await installing;
        } else {
            commonPrint().log(QStringLiteral("update ") + offer.tag + QStringLiteral(" not ready to install"),
                              LogLevel::warning);
        }
    } catch (...) {
        commonPrint().log(QStringLiteral("update failed: ") + compactError(std::current_exception()), LogLevel::error);
    }
    controller->dispose();
}

void ShellDialogPresenter::openUrl(QString url) {
    const QUrl link(url);
    auto *box = new QMessageBox(QMessageBox::Question, currentAppLocalizations().tip(), url);
    QPushButton *open = box->addButton(currentAppLocalizations().confirm(), QMessageBox::AcceptRole);
    box->addButton(currentAppLocalizations().cancel(), QMessageBox::RejectRole);
    // The lambda captures nothing and takes all it needs as parameters. Parameters are copied into
    // the coroutine's frame, whereas captures would die with the lambda object when openUrl
    // returns, while the question is still open.
    auto asking = [](QPointer<QMessageBox> b, QPointer<QAbstractButton> a, QUrl target) -> QCoro::Task<void> {
        QCoro::Task<bool> running = runBox(b, a);
        if (co_await running)
            QDesktopServices::openUrl(target);
    };
    asking(box, open, link);
}

} // namespace veltrin
