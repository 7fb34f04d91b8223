/*
 * Finds a query in the controller's text and keeps the matches, the current one and the highlights
 * in step with edits. Matches form one flat, ascending list of start and end scalar offsets, so
 * match i sits at 2i and 2i + 1; the list is handed to the highlights and is replaced, not changed
 * in place. An edit first shifts or drops matches, then the change notification searches the
 * touched lines again. Long documents are searched in a worker, where generation_ and the
 * controller's version tell a stale result from a current one.
 */
#include "quillet/find_controller.h"

#include "quillet/line_breaks.h"
#include "quillet/text_offsets.h"
#include "veltrin/common/worker.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <stdexcept>

namespace quillet {

QString searchPattern(const QString &query, bool isRegex) {
    return isRegex ? query : QRegularExpression::escape(query);
}

namespace {

QRegularExpression compile(const QString &pattern, bool caseSensitive) {
    // Multiline makes ^ and $ match at every line break, not only at the ends of the text.
    QRegularExpression::PatternOptions options = QRegularExpression::MultilineOption;
    if (!caseSensitive)
        options |= QRegularExpression::CaseInsensitiveOption;
    return QRegularExpression(pattern, options);
}

// Walks UTF-16 positions forward, counting scalars.
class ScalarCursor {
public:
    explicit ScalarCursor(const QString &text) : text_(text) {}
    // Positions must not decrease between calls, since the cursor can't go back; in return a whole
    // scan costs one pass. In a, an emoji and b, at(3) is 2, as the surrogate pair counts once.
    qint64 at(qsizetype u) {
        while (u_ < u) {
            if (text_[u_].isLowSurrogate() && u_ > 0 && text_[u_ - 1].isHighSurrogate()) {
                // the pair counted once, at its high half
            } else {
                ++scalars_;
            }
            ++u_;
        }
        return scalars_;
    }

private:
    const QString &text_;
    qsizetype u_ = 0;
    qint64 scalars_ = 0;
};

// Each match, in UTF-16 units; false from `found` stops the scan.
template <typename F> bool scan(const QString &text, const QRegularExpression &re, int budgetMs, F found) {
    // A false result means the time budget ran out, perhaps after found had received some matches,
    // so callers discard what they collected. A budget of zero or less sets no limit here, though
    // searchText turns 0 into the default.
    QElapsedTimer clock;
    clock.start();
    // Every attempt is one engine call under its match limit (an attempt
    // that hits the limit ends the scan as no match); the budget bounds
    // the number of attempts.
    QRegularExpressionMatchIterator it = re.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        found(match.capturedStart(), match.capturedEnd());
        if (budgetMs > 0 && clock.elapsed() > budgetMs)
            return false;
    }
    return budgetMs <= 0 || clock.elapsed() <= budgetMs;
}

} // namespace

// base is the scalar offset of text within the document: a match at 2 to 4 in a window based at
// 100 is stored as 102 and 104. A bad pattern or a spent budget yields no matches, not a partial
// list.
SearchResult searchText(const QString &text, const QString &pattern, bool caseSensitive, qint64 base, int budgetMs) {
    SearchResult result;
    const QRegularExpression re = compile(pattern, caseSensitive);
    if (!re.isValid()) {
        result.invalid = true;
        return result;
    }
    ScalarCursor cursor(text);
    const bool finished =
        scan(text, re, budgetMs ? budgetMs : FindController::kScanBudgetMs, [&](qsizetype a, qsizetype b) {
            result.matches.push_back(qint32(base + cursor.at(a)));
            result.matches.push_back(qint32(base + cursor.at(b)));
        });
    if (!finished) {
        result.matches.clear();
        result.gaveUp = true;
    }
    return result;
}

// The replacement goes in literally, without group references. Replacing - by + in a-b-c adds a,
// +, b, + during the scan and the tail c after it. A bad pattern or a spent budget returns
// nothing, so half-replaced text does not get out.
std::optional<QString> replaceAllIn(const QString &text, const QString &pattern, bool caseSensitive,
                                    const QString &replacement) {
    const QRegularExpression re = compile(pattern, caseSensitive);
    if (!re.isValid())
        return std::nullopt;
    QString out;
    out.reserve(text.size());
    qsizetype last = 0;
    const bool finished = scan(text, re, FindController::kScanBudgetMs, [&](qsizetype a, qsizetype b) {
        out += QStringView(text).mid(last, a - last);
        out += replacement;
        last = b;
    });
    if (!finished)
        return std::nullopt;
    out += QStringView(text).mid(last);
    return out;
}

// ---------------------------------------------------------------- controller

FindController::FindController(QuilletController &controller) : controller_(controller) {
    // The edit listener only adjusts offsets and notes the touched range; searching waits for the
    // change notification.
    editListener_ = controller.addEditListener(
        [this](qint64 start, qint64 removed, qint64 inserted) { onEdit(start, removed, inserted); });
    changeListener_ = controller.addListener([this] { onControllerChanged(); });
    researchTimer_.setSingleShot(true);
    researchTimer_.setInterval(kResearchDelayMs);
    connect(&researchTimer_, &QTimer::timeout, this, [this] { fireResearchTimer(); });
}

FindController::~FindController() { dispose(); }

void FindController::dispose() {
    if (disposed_)
        return;
    // Set first, so the destructor's call does nothing after an explicit one. The controller must
    // still exist here, since the listeners are removed from it.
    disposed_ = true;
    lifetime_.end();
    researchTimer_.stop();
    controller_.removeEditListener(editListener_);
    controller_.removeListener(changeListener_);
}

QString FindController::counterText(const QString &none) const {
    if (matchCount() == 0 || current_ < 0)
        return none;
    return QStringLiteral("%1/%2").arg(current_ + 1).arg(matchCount());
}

void FindController::find(const QString &query, bool scrollToMatch) {
    query_ = query;
    researchTimer_.stop();
    pendingEdit_.reset();
    // Marks a background search still under way as stale, so its result is not shown for the new
    // query.
    ++generation_;
    pendingBackground_.reset();
    if (query.isEmpty()) {
        clearMatches();
        return;
    }
    if (controller_.length() >= kBackgroundScalars) {
        clearMatches();
        // Must follow clearMatches, which resets this request. A search already running picks the
        // request up in its own loop, so no second one starts.
        pendingBackground_ = scrollToMatch;
        if (!backgroundRunning_)
            searchInBackground();
        return;
    }
    SearchResult result = searchText(controller_.text(), pattern(), caseSensitive_);
    matches_ = std::make_shared<std::vector<qint32>>(std::move(result.matches));
    showMatches(scrollToMatch);
}

void FindController::findFieldChanged(const QString &text) {
    skipMatchAt_.reset();
    find(text, true);
}

void FindController::reperformSearch() {
    if (!query_.isEmpty())
        find(query_, false);
}

void FindController::show(bool replace) {
    if (isActive_)
        emit focusFindField();
    setActive(true);
    setReplaceMode(replace);
}

void FindController::hide() {
    setReplaceMode(false);
    setActive(false);
}

void FindController::setActive(bool active) {
    if (active == isActive_)
        return;
    isActive_ = active;
    if (active) {
        QTimer::singleShot(0, this, [this] { emit focusFindField(); });
        if (!query_.isEmpty())
            reperformSearch();
    } else {
        clearMatches();
    }
    emit changed();
}

void FindController::setReplaceMode(bool replace) {
    if (replace == isReplaceMode_)
        return;
    isReplaceMode_ = replace;
    emit changed();
}

void FindController::setRegex(bool regex) {
    if (regex == isRegex_)
        return;
    isRegex_ = regex;
    reperformSearch();
    emit changed();
}

void FindController::setCaseSensitive(bool caseSensitive) {
    if (caseSensitive == caseSensitive_)
        return;
    caseSensitive_ = caseSensitive;
    reperformSearch();
    emit changed();
}

void FindController::clearMatches() {
    ++generation_;
    pendingBackground_.reset();
    matches_ = std::make_shared<std::vector<qint32>>();
    current_ = -1;
    updateHighlights();
}

void FindController::showMatches(bool scroll) {
    selectMatchAtCaret();
    if (scroll)
        scrollToCurrentMatch();
    updateHighlights();
}

void FindController::selectMatchAtCaret() {
    const qsizetype count = matchCount();
    if (count == 0) {
        current_ = -1;
        return;
    }
    qint64 from = controller_.selection().start();
    if (skipMatchAt_ && from == *skipMatchAt_)
        ++from;
    // Binary search for the first match starting at or after the caret, wrapping to the first when
    // none follows. With starts 5, 20 and 40, a caret at 21 picks 40 and one at 41 picks 5.
    qsizetype lo = 0, hi = count;
    while (lo < hi) {
        const qsizetype mid = (lo + hi) / 2;
        if ((*matches_)[std::size_t(2 * mid)] < from)
            lo = mid + 1;
        else
            hi = mid;
    }
    current_ = int(lo < count ? lo : 0);
}

void FindController::scrollToCurrentMatch() {
    if (current_ < 0 || current_ >= matchCount())
        return;
    const qint64 start = (*matches_)[std::size_t(2 * current_)];
    controller_.setSelection(Selection::collapsed(start));
    try {
        controller_.scrollToLine(controller_.getLineAtOffset(start));
    } catch (const std::logic_error &) {
        // No view is mounted: nothing to scroll.
    }
}

void FindController::updateHighlights() {
    if (disposed_)
        return;
    controller_.setSearchHighlights(PackedHighlights(matches_, current_));
    emit changed();
}

void FindController::next() {
    if (matchCount() == 0)
        return;
    current_ = int((current_ + 1) % matchCount());
    scrollToCurrentMatch();
    updateHighlights();
}

void FindController::previous() {
    if (matchCount() == 0)
        return;
    // Adding the count keeps the remainder from going negative: from index 0 of 7 this gives 6.
    current_ = int((current_ + matchCount() - 1) % matchCount());
    scrollToCurrentMatch();
    updateHighlights();
}

// ------------------------------------------------------------------ edits

void FindController::onEdit(qint64 start, qint64 removed, qint64 inserted) {
    if (!tracksEdits())
        return;
    const qint64 removedEnd = start + removed;
    const qint64 delta = inserted - removed;
    auto kept = std::make_shared<std::vector<qint32>>();
    kept->reserve(matches_->size());
    for (std::size_t i = 0; i + 1 < matches_->size(); i += 2) {
        const qint64 a = (*matches_)[i], b = (*matches_)[i + 1];
        // For an edit at 10 that removes 4 and inserts 1, a match 5 to 10 stays, 12 to 16 is
        // dropped and 14 to 18 moves to 11 to 15. An insertion inside a match drops it too;
        // searching the touched lines brings it back if it still matches.
        if (b <= start) {
            kept->push_back(qint32(a));
            kept->push_back(qint32(b));
        } else if (a < removedEnd && b > start) {
            continue;
        } else {
            kept->push_back(qint32(a + delta));
            kept->push_back(qint32(b + delta));
        }
    }
    matches_ = kept;
    // Maps a bound of the earlier range into the coordinates after this edit; a bound inside
    // removed text goes to the end of the insertion. If 10 to 12 is pending and 3 scalars go in at
    // 5, the range becomes 5 to 15.
    auto carry = [&](qint64 bound) {
        if (bound <= start)
            return bound;
        if (bound < removedEnd)
            return start + inserted;
        return bound + delta;
    };
    const qint64 newEnd = start + inserted;
    if (pendingEdit_)
        pendingEdit_ = Range{std::min(carry(pendingEdit_->start), start), std::max(carry(pendingEdit_->end), newEnd)};
    else
        pendingEdit_ = Range{start, newEnd};
}

void FindController::onControllerChanged() {
    if (!pendingEdit_ || disposed_)
        return;
    const Range range = *pendingEdit_;
    pendingEdit_.reset();
    if (!tracksEdits())
        return;
    // A regex can match across lines, so searching the touched ones may miss changes elsewhere.
    // Unless that search sufficed, a full one runs once edits pause.
    if (searchLines(range) || !isRegex_)
        return;
    researchTimer_.start();
}

void FindController::fireResearchTimer() {
    researchTimer_.stop();
    if (tracksEdits())
        reperformSearch();
}

// Returns true when no full search need follow: one was started, the pattern is invalid, or the
// window covered the whole document.
bool FindController::searchLines(Range range) {
    const qint64 length = controller_.length();
    const qint64 a = controller_.getLineAtOffset(std::clamp<qint64>(range.start, 0, length));
    const qint64 b = controller_.getLineAtOffset(std::clamp<qint64>(range.end, 0, length));
    if (b - a > kPartialLineSpan) {
        find(query_, false);
        return true;
    }
    const qint64 lines = controller_.lineCount();
    const qint64 windowStart = controller_.getLineStartOffset(a);
    const qint64 windowEnd = b + 1 < lines ? controller_.getLineStartOffset(b + 1) - 1 : length;
    const QString text = controller_.getLinesRange(a, b + 1).join(u'\n');
    SearchResult found = searchText(text, pattern(), caseSensitive_, windowStart);
    if (found.invalid)
        return true;
    auto spliced = std::make_shared<std::vector<qint32>>();
    std::size_t i = 0;
    const std::size_t n = matches_->size();
    while (i + 1 < n && (*matches_)[i] < windowStart) {
        spliced->push_back((*matches_)[i]);
        spliced->push_back((*matches_)[i + 1]);
        i += 2;
    }
    spliced->insert(spliced->end(), found.matches.begin(), found.matches.end());
    // Skips old matches that start in the window, including an empty one at its end, since the new
    // results replace them.
    while (i + 1 < n && (*matches_)[i] <= windowEnd)
        i += 2;
    spliced->insert(spliced->end(), matches_->begin() + std::ptrdiff_t(i), matches_->end());
    matches_ = spliced;
    selectMatchAtCaret();
    updateHighlights();
    return a == 0 && b == lines - 1;
}

// -------------------------------------------------------------- background

QCoro::Task<void> FindController::searchInBackground() {
    const veltrin::Alive alive = lifetime_.alive();
    backgroundRunning_ = true;
    try {
        while (!disposed_ && pendingBackground_) {
            const quint64 generation = generation_;
            const qint64 version = controller_.version();
            const QString pat = pattern();
            const bool cased = caseSensitive_;
            QCoro::Task<QByteArray> reading = controller_.readBytes();
            QByteArray bytes = co_await reading;
            co_await alive;
            QCoro::Task<SearchResult> searching =
                veltrin::runInWorker([bytes, pat, cased] { return searchText(QString::fromUtf8(bytes), pat, cased); });
            SearchResult result = co_await searching;
            co_await alive;
            // The loop condition decides what follows a stale result: a newer request or an edited
            // text is searched again, while a plain clearMatches has removed the request and so
            // ends the loop.
            if (disposed_ || generation != generation_ || version != controller_.version())
                continue;
            const bool scroll = pendingBackground_.value_or(false);
            pendingBackground_.reset();
            matches_ = std::make_shared<std::vector<qint32>>(std::move(result.matches));
            showMatches(scroll);
        }
    } catch (...) {
        // Left set, the flag would keep find from starting any later background search.
        backgroundRunning_ = false;
        throw;
    }
    backgroundRunning_ = false;
}

// ---------------------------------------------------------------- replace

void FindController::replace() {
    if (current_ < 0 || current_ >= matchCount() || controller_.readOnly)
        return;
    const qint64 start = (*matches_)[std::size_t(2 * current_)];
    const qint64 end = (*matches_)[std::size_t(2 * current_ + 1)];
    const QString text = normalizeLineBreaks(replacement);
    if (start == end && text.isEmpty()) {
        next();
        return;
    }
    // After an empty match is replaced, the pattern may match empty again right behind the new
    // text. An empty match at 4 replaced by two scalars marks 6, so a caret there searches from 7.
    // The mark is set before the edit because the next match is picked with it.
    skipMatchAt_ = start == end ? std::optional<qint64>(start + scalarLength(text)) : std::nullopt;
    controller_.replaceRange(start, end, text);
}

QCoro::Task<FindController::ReplaceAllOutcome> FindController::replaceAll() {
    if (matchCount() == 0 || controller_.readOnly)
        co_return ReplaceAllOutcome::nothing;
    const veltrin::Alive alive = lifetime_.alive();
    // A second try covers an edit made while the first was working; after that the caller is told
    // that the document changed.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QCoro::Task<bool> replacing = replaceAllOnce();
        const bool done = co_await replacing;
        co_await alive;
        if (done) {
            reperformSearch();
            co_return ReplaceAllOutcome::replaced;
        }
    }
    co_return ReplaceAllOutcome::documentChanged;
}

QCoro::Task<bool> FindController::replaceAllOnce() {
    const veltrin::Alive alive = lifetime_.alive();
    const QString pat = pattern();
    const bool cased = caseSensitive_;
    const QString with = replacement;
    if (controller_.length() < kBackgroundScalars) {
        if (std::optional<QString> replaced = replaceAllIn(controller_.text(), pat, cased, with))
            controller_.replaceText(*replaced);
        co_return true;
    }
    const qint64 version = controller_.version();
    QCoro::Task<QByteArray> reading = controller_.readBytes();
    QByteArray bytes = co_await reading;
    co_await alive;
    QCoro::Task<QByteArray> replacing = veltrin::runInWorker([bytes, pat, cased, with] {
        std::optional<QString> replaced = replaceAllIn(QString::fromUtf8(bytes), pat, cased, with);
        return replaced ? replaced->toUtf8() : bytes;
    });
    QByteArray result = co_await replacing;
    co_await alive;
    QCoro::Task<QuilletDocument> building = QuilletDocument::fromUtf8(result);
    QuilletDocument document = co_await building;
    // The result was built from the text at version, so putting it in after another edit would
    // lose that edit.
    if (!alive || disposed_ || version != controller_.version()) {
        document.dispose();
        co_return false;
    }
    controller_.replaceDocument(document);
    document.dispose();
    co_return true;
}

} // namespace quillet
