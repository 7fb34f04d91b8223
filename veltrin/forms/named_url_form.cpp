/*
 * Checks a label and URL, or a batch of pasted URLs, and turns them into the list a form closes
 * with. Single mode is judged afresh on each call, while batch mode works from the reading stored
 * by setBatchText. A failed submit() sets a flag that error() consults, so single-entry messages
 * wait for the first attempt.
 */
#include "veltrin/forms/named_url_form.h"

#include "veltrin/common/text_ext.h"
#include "veltrin/forms/batch_input.h"
#include "veltrin/l10n/app_localizations.h"

#include <QUrl>

namespace veltrin::forms {

std::optional<QString> namedUrlProblem(const QString &text) {
    const AppLocalizations &texts = currentAppLocalizations();
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return texts.emptyTip(texts.url());
    if (!isUrl(trimmed))
        return texts.urlTip(texts.url());
    return std::nullopt;
}

std::optional<QString> remoteProviderUrlProblem(const QString &text) {
    const AppLocalizations &texts = currentAppLocalizations();
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return texts.emptyTip(texts.url());
    // Strict mode refuses text that the tolerant one would repair, such as a URL with a space in
    // it. A text without a scheme can parse as a relative URL, so the scheme is checked too.
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https"))
        return texts.providerUrlTip();
    return std::nullopt;
}

NamedUrlFormLogic::NamedUrlFormLogic(QString label, QString url, TextCheck labelCheck, TextCheck urlCheck,
                                     bool batchAllowed, QSet<QString> existing)
    : label_(std::move(label)), url_(std::move(url)), labelCheck_(std::move(labelCheck)),
      urlCheck_(std::move(urlCheck)), batchAllowed_(batchAllowed), existing_(std::move(existing)) {}

std::optional<QString> NamedUrlFormLogic::urlProblem(const QString &text) const {
    return urlCheck_ ? urlCheck_(text) : namedUrlProblem(text);
}

// Serves both as the filter while parsing and as the source of the message, so a refused piece is
// worded by the check that refused it. Exactly kNamedUrlMax characters still pass.
std::optional<QString> NamedUrlFormLogic::batchUrlProblem(const QString &text) const {
    if (text.size() > kNamedUrlMax) {
        const AppLocalizations &texts = currentAppLocalizations();
        return texts.maxLengthTip(texts.url(), kNamedUrlMax);
    }
    return urlProblem(text);
}

void NamedUrlFormLogic::setBatchText(const QString &text) {
    batchText_ = text;
    parsed_ = parseUrlInput(text, existing_, [this](const QString &piece) { return !batchUrlProblem(piece); });
}

void NamedUrlFormLogic::toggleBatch() {
    batch_ = !batch_;
    submitted_ = false;
    if (!batch_)
        return;
    // Kept text is read again as well, so batch mode starts with a reading; only an empty box
    // takes over the single URL.
    setBatchText(batchText_.isEmpty() ? url_.trimmed() : batchText_);
}

// The label comes first and hides a URL problem. Without a label check even an empty label passes.
std::optional<NamedUrlFormLogic::Problem> NamedUrlFormLogic::problem() const {
    if (labelCheck_)
        if (std::optional<QString> message = labelCheck_(label_))
            return Problem{Field::label, *message};
    if (std::optional<QString> message = urlProblem(url_))
        return Problem{Field::url, *message};
    return std::nullopt;
}

std::optional<QString> NamedUrlFormLogic::error() const {
    const AppLocalizations &texts = currentAppLocalizations();
    if (batch_) {
        // No parse function is needed: the finished reading is handed to errorOf.
        const BatchInput<QString> input{
            .label = texts.url(),
            .tip = texts.batchUrlInputTip(),
            .parse = {},
            .issueMessage = [this](const InputIssue &issue) { return batchUrlProblem(issue.raw).value_or(QString()); },
        };
        return input.errorOf(texts, parsed_, submitted_);
    }
    if (!submitted_)
        return std::nullopt;
    if (std::optional<Problem> found = problem())
        return found->message;
    return std::nullopt;
}

std::optional<QList<NamedUrl>> NamedUrlFormLogic::submit() {
    if (batch_) {
        if (parsed_ && parsed_->issues.isEmpty() && !parsed_->entries.isEmpty()) {
            QList<NamedUrl> out;
            // Batch entries carry no label, only the URL.
            for (const QString &url : parsed_->entries)
                out.append({QString(), url});
            return out;
        }
    } else if (!problem()) {
        return QList<NamedUrl>{{label_.trimmed(), url_.trimmed()}};
    }
    submitted_ = true;
    return std::nullopt;
}

} // namespace veltrin::forms
