#pragma once

// Find and replace over one editor's document: the query and its options,
// the panel's state, the matches as one packed array of pairs and the
// current match. Documents of 131,072 scalars or more are searched (and
// replaced in full) in a worker. Edits keep the matches valid: matches an
// edit touches are dropped at once and the touched lines searched again
// when the edit's step ends (with a pattern, a whole search follows 300 ms
// after the last edit). Matches reach the painter as the controller's
// search highlights.
//
// A user pattern cannot freeze the editor: every match attempt runs under
// the regular-expression engine's own match limit (an attempt that hits it
// ends as no match), and a whole scan has a time budget of its own; a scan
// that passes it counts as having found nothing.
#include "quillet/controller.h"
#include "veltrin/common/lifetime.h"

#include <QObject>
#include <QTimer>
#include <optional>

namespace quillet {

struct SearchResult {
    std::vector<qint32> matches;
    // The pattern does not compile.
    bool invalid = false;
    // The scan passed its time budget (nothing counts as found).
    bool gaveUp = false;
};

// The pattern as the engine runs it: a literal query has every
// metacharacter escaped.
QString searchPattern(const QString &query, bool isRegex);
// All non-overlapping matches of the pattern in the text, left to right,
// as scalar offsets plus `base`. Thread-safe.
SearchResult searchText(const QString &text, const QString &pattern, bool caseSensitive, qint64 base = 0,
                        int budgetMs = 0);
// The text with every match replaced literally; none when the pattern does
// not compile or the scan gave up.
std::optional<QString> replaceAllIn(const QString &text, const QString &pattern, bool caseSensitive,
                                    const QString &replacement);

class FindController : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kBackgroundScalars = 131072;
    static constexpr int kResearchDelayMs = 300;
    static constexpr qint64 kPartialLineSpan = 2000;
    // The budget of one scan; a scan that passes it finds nothing.
    static constexpr int kScanBudgetMs = 1500;

    enum class ReplaceAllOutcome { nothing, replaced, documentChanged };

    explicit FindController(QuilletController &controller);
    ~FindController() override;

    // --- state
    QString query() const { return query_; }
    bool isRegex() const { return isRegex_; }
    bool caseSensitive() const { return caseSensitive_; }
    bool isActive() const { return isActive_; }
    bool isReplaceMode() const { return isReplaceMode_; }
    const std::vector<qint32> &matches() const { return *matches_; }
    qsizetype matchCount() const { return qsizetype(matches_->size() / 2); }
    int currentMatchIndex() const { return current_; }
    bool backgroundSearchRunning() const { return backgroundRunning_; }
    // "3/17" (the current match's ordinal and the count), or `none` when
    // there is no match.
    QString counterText(const QString &none) const;
    // The replace field's text.
    QString replacement;

    // --- commands
    void find(const QString &query, bool scrollToMatch = true);
    // The find field's text or selection changed.
    void findFieldChanged(const QString &text);
    void show(bool replace = false);
    void hide();
    void setActive(bool active);
    void setReplaceMode(bool replace);
    void toggleReplaceMode() { setReplaceMode(!isReplaceMode_); }
    void setRegex(bool regex);
    void setCaseSensitive(bool caseSensitive);
    void toggleRegex() { setRegex(!isRegex_); }
    void toggleCaseSensitive() { setCaseSensitive(!caseSensitive_); }
    void next();
    void previous();
    void replace();
    // Replaces every match as one step. When the document changes while a
    // large replacement is prepared it tries once more, then reports it.
    QCoro::Task<ReplaceAllOutcome> replaceAll();
    void dispose();

    // Runs a pending whole re-search now (tests).
    bool researchPending() const { return researchTimer_.isActive(); }
    void fireResearchTimer();

signals:
    void changed();
    // The find field should take focus.
    void focusFindField();

private:
    struct Range {
        qint64 start;
        qint64 end;
    };

    bool tracksEdits() const { return isActive_ && !query_.isEmpty(); }
    QString pattern() const { return searchPattern(query_, isRegex_); }
    void reperformSearch();
    void clearMatches();
    void showMatches(bool scroll);
    void selectMatchAtCaret();
    void scrollToCurrentMatch();
    void updateHighlights();
    void onEdit(qint64 start, qint64 removed, qint64 inserted);
    void onControllerChanged();
    bool searchLines(Range range);
    QCoro::Task<void> searchInBackground();
    QCoro::Task<bool> replaceAllOnce();

    QuilletController &controller_;
    QuilletController::ListenerId editListener_ = 0;
    QuilletController::ListenerId changeListener_ = 0;
    QString query_;
    bool isRegex_ = false;
    bool caseSensitive_ = false;
    bool isActive_ = false;
    bool isReplaceMode_ = false;
    std::shared_ptr<std::vector<qint32>> matches_ = std::make_shared<std::vector<qint32>>();
    int current_ = -1;
    std::optional<Range> pendingEdit_;
    QTimer researchTimer_;
    quint64 generation_ = 0;
    std::optional<bool> pendingBackground_; // its scrollToMatch flag
    bool backgroundRunning_ = false;
    bool disposed_ = false;
    std::optional<qint64> skipMatchAt_;
    veltrin::Lifetime lifetime_;
};

} // namespace quillet
