#pragma once

// The form of a resource at a URL (a rule provider, an icon set): a name
// and a URL, or with batch mode a whole list of URLs at once, those already
// present skipped. The pure part: the checks, the modes and what a submit
// closes with. Texts come from the current localisations.

#include "veltrin/common/input_parse.h"

#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

namespace veltrin::forms {

struct NamedUrl {
    QString label;
    QString url;
    bool operator==(const NamedUrl &) const = default;
};

// A check of one text: a message when it is refused.
using TextCheck = std::function<std::optional<QString>(const QString &)>;

inline constexpr int kNamedUrlLabelMax = 64;
inline constexpr int kNamedUrlMax = 2048;

// The form's own URL check, on the trimmed text: empty, then no http,
// https or ftp URL with a host.
std::optional<QString> namedUrlProblem(const QString &text);
// The rule providers' check: empty, then no URI or a scheme other than
// http and https ("Only remote providers are supported").
std::optional<QString> remoteProviderUrlProblem(const QString &text);

class NamedUrlFormLogic {
public:
    enum class Field { label, url };
    struct Problem {
        Field field;
        QString message;
        bool operator==(const Problem &) const = default;
    };

    // `urlCheck` replaces the form's own URL check when given.
    NamedUrlFormLogic(QString label, QString url, TextCheck labelCheck, TextCheck urlCheck, bool batchAllowed,
                      QSet<QString> existing);

    const QString &label() const { return label_; }
    const QString &url() const { return url_; }
    void setLabel(const QString &label) { label_ = label; }
    void setUrl(const QString &url) { url_ = url; }
    bool batchAllowed() const { return batchAllowed_; }
    bool batch() const { return batch_; }
    bool submitted() const { return submitted_; }
    const QString &batchText() const { return batchText_; }
    const std::optional<ParsedInput<QString>> &parsed() const { return parsed_; }

    // Every edit reads the box again.
    void setBatchText(const QString &text);
    // Flips the mode and clears the submitted mark; into batch mode with an
    // empty box, the trimmed URL goes into it; batch mode reads the box.
    void toggleBatch();

    // The single entry's problem: the label check, then the URL check.
    std::optional<Problem> problem() const;
    // What the banner shows: after a failed submit the single entry's
    // problem; in batch mode the first issues ("Line n: …"), else after a
    // submit that found nothing to add the empty message.
    std::optional<QString> error() const;
    // The named URLs to close with; none keeps the form open (and marks it
    // submitted).
    std::optional<QList<NamedUrl>> submit();

private:
    std::optional<QString> urlProblem(const QString &text) const;
    std::optional<QString> batchUrlProblem(const QString &text) const;

    QString label_;
    QString url_;
    TextCheck labelCheck_;
    TextCheck urlCheck_;
    bool batchAllowed_;
    QSet<QString> existing_;
    bool batch_ = false;
    bool submitted_ = false;
    QString batchText_;
    std::optional<ParsedInput<QString>> parsed_;
};

} // namespace veltrin::forms
