/*
 * Reads typed text into list entries, for a field that takes one entry and for one that takes
 * many. Both go through parseListInput, so a piece is split and cleaned alike in either mode.
 * EntryDialogLogic holds the two texts and the last batch reading; batch help, errors and
 * submission work from that stored reading, while the single text is checked afresh on each call.
 */
#include "veltrin/forms/batch_input.h"

#include "veltrin/l10n/app_localizations.h"

#include <QSet>

namespace veltrin::forms {

QString issueLines(const AppLocalizations &texts, const QList<InputIssue> &issues,
                   const std::function<QString(const InputIssue &)> &messageOf) {
    // With five issues only the first three become lines, and nothing in the result tells that two
    // were left out.
    QStringList lines;
    for (qsizetype i = 0; i < issues.size() && i < kShownIssues; ++i)
        lines.append(texts.lineIssueTip(issues[i].line, messageOf(issues[i])));
    return lines.join(u'\n');
}

QString emptyMessage(const AppLocalizations &texts, const QString &label) { return texts.emptyTip(label); }

BatchInput<QString> listBatchInput(const QStringList &existing, int maxLength, const QString &label,
                                   const ItemValidator &itemValidator, const AppLocalizations &texts) {
    const QSet<QString> existingSet(existing.begin(), existing.end());
    ListInputOptions options{.existing = existingSet, .isValid = {}, .maxLength = maxLength};
    // The validator returns a message on refusal, so no message means valid. The lambdas hold
    // copies, since the returned description can outlive the arguments.
    if (itemValidator)
        options.isValid = [itemValidator](const QString &piece) { return !itemValidator(piece).has_value(); };
    // Worded now because texts is only a reference and is not kept by the lambda.
    const QString tooLong = texts.maxLengthTip(texts.value(), maxLength);
    return BatchInput<QString>{
        .label = label,
        .tip = texts.batchListInputTip(),
        .parse = [options](const QString &text) { return parseListInput(text, options); },
        .issueMessage =
            [itemValidator, tooLong](const InputIssue &issue) {
                // The reading keeps no message, so the validator runs again on the raw piece to
                // get one; it should therefore answer the same both times.
                if (issue.kind == InputIssueKind::invalidValue && itemValidator)
                    return itemValidator(issue.raw).value_or(QString());
                return tooLong;
            },
    };
}

std::optional<QString> singleEntryError(const std::optional<QString> &text, const std::optional<QString> &current,
                                        const QStringList &existing, int maxLength, const ItemValidator &itemValidator,
                                        const AppLocalizations &texts) {
    // Only the limit is passed, so an issue here is taken as a length issue; duplicates and the
    // validator are handled below.
    const ParsedInput<QString> parsed = parseListInput(text.value_or(QString()), {.maxLength = maxLength});
    if (!parsed.issues.isEmpty())
        return texts.maxLengthTip(texts.value(), maxLength);
    if (parsed.entries.isEmpty())
        return texts.emptyTip(texts.value());
    if (parsed.entries.size() > 1)
        return texts.singleValueTip(texts.value());
    const QString &entry = parsed.entries.first();
    // An unset current differs from every entry. When editing "a" in a list of "a" and "b", "a"
    // passes and "b" is refused.
    if (entry != current && existing.contains(entry))
        return texts.existsTip(texts.value());
    if (itemValidator)
        return itemValidator(entry);
    return std::nullopt;
}

QString singleEntryOf(const QString &text) {
    const ParsedInput<QString> parsed = parseListInput(text);
    return parsed.entries.isEmpty() ? text : parsed.entries.first();
}

EntryDialogLogic::EntryDialogLogic(QStringList existing, std::optional<QString> current, int maxLength, QString label,
                                   ItemValidator itemValidator)
    : existing_(std::move(existing)), current_(std::move(current)), maxLength_(maxLength), label_(std::move(label)),
      itemValidator_(std::move(itemValidator)), valueText_(current_.value_or(QString())) {}

// Outside batch mode only the text is stored, and parsed_ keeps its earlier reading until batch
// mode is turned on again.
void EntryDialogLogic::setBatchText(const QString &text) {
    batchText_ = text;
    if (batch_)
        parsed_ =
            listBatchInput(existing_, maxLength_, label_, itemValidator_, currentAppLocalizations()).parse(batchText_);
}

void EntryDialogLogic::toggleBatch() {
    if (!batchOffered())
        return;
    batch_ = !batch_;
    if (!batch_)
        return;
    // Text already typed in batch mode is kept over the single text.
    if (batchText_.isEmpty())
        batchText_ = valueText_.trimmed();
    // batch_ must already be true here, or setBatchText would skip the reading.
    setBatchText(batchText_);
}

QString EntryDialogLogic::title(const AppLocalizations &texts) const {
    if (batch_)
        return texts.batchAdd();
    return editing() ? texts.edit() : texts.add();
}

QString EntryDialogLogic::toggleTooltip(const AppLocalizations &texts) const {
    return batch_ ? texts.singleAdd() : texts.batchAdd();
}

std::optional<QString> EntryDialogLogic::valueError(const AppLocalizations &texts) const {
    return singleEntryError(valueText_, current_, existing_, maxLength_, itemValidator_, texts);
}

QString EntryDialogLogic::batchHelp(const AppLocalizations &texts) const {
    if (parsed_ && !batchText_.trimmed().isEmpty())
        return texts.batchPreviewTip(parsed_->entries.size(), parsed_->existingCount);
    return texts.batchListInputTip();
}

// Rebuilds the description only to word the issues in the given language; the text is not read
// again.
std::optional<QString> EntryDialogLogic::batchError(const AppLocalizations &texts) const {
    return listBatchInput(existing_, maxLength_, label_, itemValidator_, texts).issuesOf(texts, parsed_);
}

bool EntryDialogLogic::canSubmit() const {
    if (!batch_)
        return true;
    return parsed_ && parsed_->issues.isEmpty() && !parsed_->entries.isEmpty();
}

std::optional<QStringList> EntryDialogLogic::submit(const AppLocalizations &texts) const {
    if (!canSubmit())
        return std::nullopt;
    if (batch_)
        return parsed_->entries;
    // Passing this check means the text holds exactly one piece, so singleEntryOf drops no further
    // entries.
    if (valueError(texts))
        return std::nullopt;
    return QStringList{singleEntryOf(valueText_)};
}

} // namespace veltrin::forms
