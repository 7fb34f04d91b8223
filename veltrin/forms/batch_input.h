#pragma once

// Adding entries to a list of texts, one or many at once: the description
// of a batch field (what it is called, its tip, how its text is read and
// how an issue is worded) and the checks of the single field. The list
// entry dialog and the forms with a batch field share it.

#include "veltrin/common/input_parse.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace veltrin {

class AppLocalizations;

namespace forms {

// One entry's own check: a message when the entry is refused.
using ItemValidator = std::function<std::optional<QString>(const QString &)>;

// Issues listed under a batch field at most; further ones are not shown.
inline constexpr int kShownIssues = 3;

template <typename Entry> struct BatchInput {
    QString label; // the entries' name: the field's hint and the empty message's subject
    QString tip;   // the help line while nothing has been read
    std::function<ParsedInput<Entry>(const QString &)> parse;
    std::function<QString(const InputIssue &)> issueMessage; // without its line number

    // The first issues, each "Line n: message", one per line; none without
    // a parse or without issues.
    std::optional<QString> issuesOf(const AppLocalizations &texts,
                                    const std::optional<ParsedInput<Entry>> &parsed) const;
    // The issues, else (when asked and nothing would be added) the empty
    // message.
    std::optional<QString> errorOf(const AppLocalizations &texts, const std::optional<ParsedInput<Entry>> &parsed,
                                   bool reportEmpty) const;
};

// "Line n: message" for each of the first issues, joined by line breaks.
QString issueLines(const AppLocalizations &texts, const QList<InputIssue> &issues,
                   const std::function<QString(const InputIssue &)> &messageOf);
QString emptyMessage(const AppLocalizations &texts, const QString &label);

template <typename Entry>
std::optional<QString> BatchInput<Entry>::issuesOf(const AppLocalizations &texts,
                                                   const std::optional<ParsedInput<Entry>> &parsed) const {
    if (!parsed || parsed->issues.isEmpty())
        return std::nullopt;
    return issueLines(texts, parsed->issues, issueMessage);
}

template <typename Entry>
std::optional<QString> BatchInput<Entry>::errorOf(const AppLocalizations &texts,
                                                  const std::optional<ParsedInput<Entry>> &parsed,
                                                  bool reportEmpty) const {
    if (std::optional<QString> issues = issuesOf(texts, parsed))
        return issues;
    if (reportEmpty && (!parsed || parsed->entries.isEmpty()))
        return emptyMessage(texts, label);
    return std::nullopt;
}

// The batch field of the list entry dialog: the pieces over the length
// limit and the caller's check, the list's entries counted as existing.
BatchInput<QString> listBatchInput(const QStringList &existing, int maxLength, const QString &label,
                                   const ItemValidator &itemValidator, const AppLocalizations &texts);

// The single field's check, first applicable message: over the limit, empty,
// more than one piece, already in the list (unless it is the entry being
// edited), then the caller's check.
std::optional<QString> singleEntryError(const std::optional<QString> &text, const std::optional<QString> &current,
                                        const QStringList &existing, int maxLength, const ItemValidator &itemValidator,
                                        const AppLocalizations &texts);

// The entry the single field stands for: the text read without a limit,
// its one piece (list marker, trailing comma, quotes and spaces gone); the
// text itself when it holds no piece.
QString singleEntryOf(const QString &text);

// The pure part of the entry dialog: single or batch mode, the two texts,
// the last reading of the batch text, and what Confirm does.
class EntryDialogLogic {
public:
    // `current` set: editing that entry (no batch mode).
    EntryDialogLogic(QStringList existing, std::optional<QString> current, int maxLength, QString label,
                     ItemValidator itemValidator);

    bool editing() const { return current_.has_value(); }
    bool batchOffered() const { return !editing(); }
    bool batch() const { return batch_; }
    const QString &valueText() const { return valueText_; }
    const QString &batchText() const { return batchText_; }
    const std::optional<ParsedInput<QString>> &parsed() const { return parsed_; }

    void setValueText(const QString &text) { valueText_ = text; }
    void setBatchText(const QString &text);
    // Batch on: an empty batch text takes the trimmed single text, and the
    // batch text is read again. Off: both texts and the reading stay.
    void toggleBatch();

    QString title(const AppLocalizations &texts) const;
    // The toggle's tooltip: where a press leads.
    QString toggleTooltip(const AppLocalizations &texts) const;
    // The single field's message, none when it may be submitted.
    std::optional<QString> valueError(const AppLocalizations &texts) const;
    // The batch field's help line and error (issues).
    QString batchHelp(const AppLocalizations &texts) const;
    std::optional<QString> batchError(const AppLocalizations &texts) const;
    // Single mode always (its check runs on submit); batch mode only with a
    // reading without issues that adds something.
    bool canSubmit() const;
    // The entries Confirm closes with; none when it may not close (the
    // single field's message then shows).
    std::optional<QStringList> submit(const AppLocalizations &texts) const;

private:
    QStringList existing_;
    std::optional<QString> current_;
    int maxLength_;
    QString label_;
    ItemValidator itemValidator_;
    bool batch_ = false;
    QString valueText_;
    QString batchText_;
    std::optional<ParsedInput<QString>> parsed_;
};

} // namespace forms
} // namespace veltrin
