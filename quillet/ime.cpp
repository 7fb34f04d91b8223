/*
 * Translates the platform's text input, which arrives as UTF-16 edits against a window of text,
 * into document edits at scalar offsets, and sends a new window back when the two sides differ.
 * Plain edits are applied one by one in updateWithDeltas, while composing input goes through a
 * mirror of the platform's text whose uncommitted part stays out of the document and is shown as
 * an overlay. The projection is the window as the document has it now and is rebuilt when marked
 * stale. While edits are being applied or a composition is open, syncToConnection sends nothing.
 * Undo groups opened on the way must be ended on the same path or by dropComposition.
 */
#include "quillet/ime.h"

#include "quillet/text_offsets.h"
#include "quillet/word_runs.h"

#include <QDateTime>

namespace quillet {

namespace {

// Counts the pairs that begin before the position. A position between the two characters counts
// its pair too, so after subtraction it lands in front of the line break.
int crLfBefore(const QString &text, int position) {
    if (!text.contains(QStringLiteral("\r\n")))
        return 0;
    int count = 0;
    for (int i = 0; i + 1 < text.size() && i < position; ++i)
        if (text[i] == u'\r' && text[i + 1] == u'\n')
            ++count;
    return count;
}

// A character outside the basic plane takes two UTF-16 units but is one scalar: after one letter
// and one such character, position 3 is scalar 2. Positions out of range, -1 included, are clamped
// first.
qint64 scalarAt(const QString &text, int u) {
    return TextOffsets(text).toScalarOffset(std::clamp<qsizetype>(u, 0, text.size()));
}

int utf16At(const QString &text, qint64 scalar) {
    return int(TextOffsets(text).toUtf16Offset(std::clamp<qint64>(scalar, 0, scalarLength(text))));
}

// The straight apostrophe and the right single quotation mark both count as separators within
// composing text.
bool isSeparator(QChar c) { return c == u'\'' || c == QChar(0x2019); }

QString withoutSeparators(const QString &text) {
    QString out;
    for (QChar c : text)
        if (!isSeparator(c))
            out += c;
    return out;
}

} // namespace

ImeValue withoutCrLf(const ImeValue &value) {
    if (!value.text.contains(QStringLiteral("\r\n")))
        return value;
    ImeValue out = value;
    // A negative position means there is none and must stay negative. Others are counted in the
    // old text: in "a\r\nb", position 3 becomes 2.
    auto move = [&](int p) { return p < 0 ? p : p - crLfBefore(value.text, p); };
    out.base = move(value.base);
    out.extent = move(value.extent);
    out.composing = {move(value.composing.start), move(value.composing.end)};
    out.text = QString(value.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return out;
}

// ---------------------------------------------------------------- deltas

bool ImeDelta::changesText() const {
    if (kind == Kind::nonText)
        return false;
    // A replacement that puts the same text back is treated as a selection update, so it causes no
    // document edit.
    if (kind == Kind::replacement)
        return oldText.mid(start, end - start) != text;
    return true;
}

// Each delta carries the full text it was made against, so its result does not depend on the delta
// before it.
ImeValue ImeDelta::apply() const {
    if (kind == Kind::nonText)
        return {text, base, extent, composing};
    QString next = oldText;
    next.replace(start, end - start, kind == Kind::deletion ? QString() : text);
    return {next, base, extent, composing};
}

ImeDelta ImeDelta::insertion(QString old, int at, QString text, int base, int extent, ImeRange composing) {
    return {Kind::insertion, std::move(old), at, at, std::move(text), base, extent, composing};
}
ImeDelta ImeDelta::deletion(QString old, int start, int end, int base, int extent, ImeRange composing) {
    return {Kind::deletion, std::move(old), start, end, QString(), base, extent, composing};
}
ImeDelta ImeDelta::replacement(QString old, int start, int end, QString text, int base, int extent,
                               ImeRange composing) {
    return {Kind::replacement, std::move(old), start, end, std::move(text), base, extent, composing};
}
ImeDelta ImeDelta::nonText(QString text, int base, int extent, ImeRange composing) {
    return {Kind::nonText, text, 0, 0, text, base, extent, composing};
}

// ---------------------------------------------------------------- window

ImeEngine::ImeEngine(QuilletController &controller) : c_(controller) {}

// Reuses the window the platform already holds when the selection lies inside it with a margin on
// both sides, or the window reaches the document's edge there. Its end is cut to the current
// length because the document may have shrunk since.
std::optional<std::pair<qint64, qint64>> ImeEngine::heldWindowAround(qint64 s, qint64 e) const {
    if (!heldWindow_ || heldWindow_->length > kHeldWindowLimit)
        return std::nullopt;
    const qint64 n = c_.length();
    const qint64 start = heldWindow_->start;
    const qint64 end = std::min(start + heldWindow_->length, n);
    if (start < 0 || start > n)
        return std::nullopt;
    if ((start == 0 || start <= s - kHeldMargin) && (end == n || end >= e + kHeldMargin))
        return std::pair{start, end};
    return std::nullopt;
}

void ImeEngine::ensureProjection() {
    if (!stale_)
        return;
    stale_ = false;
    const qint64 n = c_.length();
    if (n == 0) {
        projectionText_.clear();
        projectionStart_ = 0;
        projectionSelection_ = Selection::collapsed(0);
        return;
    }
    const Selection &sel = c_.selection();
    const qint64 s = std::clamp<qint64>(sel.start(), 0, n), e = std::clamp<qint64>(sel.end(), 0, n),
                 x = std::clamp<qint64>(sel.extent, 0, n);
    const qint64 lines = c_.lineCount();
    const qint64 first = std::max<qint64>(0, std::min(c_.getLineAtOffset(s), c_.getLineAtOffset(x)) - 2);
    const qint64 last = std::min(lines - 1, std::max(c_.getLineAtOffset(x), c_.getLineAtOffset(e)) + 2);
    qint64 ws = c_.getLineStartOffset(first);
    qint64 we = c_.lineEndOffset(last);
    QString text;
    bool chosen = false;
    // The first test, in scalars, avoids copying a very long span. The second is in UTF-16 units,
    // which can be up to twice as many.
    if (we - ws <= kLineWindowLimit) {
        text = c_.documentSubstring(ws, we);
        chosen = text.size() <= kLineWindowLimit;
    }
    if (!chosen) {
        if (auto held = heldWindowAround(s, e)) {
            std::tie(ws, we) = *held;
        } else {
            // The window starts half its size before the caret, but not after the selection's
            // start. If that leaves less than half a window behind the selection's end, it is
            // placed around the end instead, so a selection longer than half a window loses its
            // start.
            ws = std::min(std::max<qint64>(x - kOffsetWindow / 2, 0), s);
            if (std::min(ws + kOffsetWindow, n) < e + kOffsetWindow / 2)
                ws = std::clamp<qint64>(e - kOffsetWindow / 2, 0, n);
            we = std::min(ws + kOffsetWindow, n);
        }
        text = c_.documentSubstring(ws, we);
    }
    projectionText_ = text;
    projectionStart_ = ws;
    // Selection ends outside the window are pulled to its edges, so the platform may see a shorter
    // selection than the real one. selectionCutShortByWindow detects that later.
    const qint64 len = scalarLength(text);
    projectionSelection_ =
        Selection{std::clamp<qint64>(sel.base - ws, 0, len), std::clamp<qint64>(sel.extent - ws, 0, len)};
}

ImeValue ImeEngine::currentEditingValue() {
    ensureProjection();
    return {projectionText_, utf16At(projectionText_, projectionSelection_.base),
            utf16At(projectionText_, projectionSelection_.extent), ImeRange{}};
}

qint64 ImeEngine::projectionStart() {
    ensureProjection();
    return projectionStart_;
}

QString ImeEngine::projectionText() {
    ensureProjection();
    return projectionText_;
}

void ImeEngine::syncToConnection() {
    // Half-applied states must not reach the platform, and during a composition the platform's own
    // text is the one in force.
    if (applying_ || composition_ || !connected)
        return;
    const ImeValue value = currentEditingValue();
    // The selection is remembered so that its echo can be told from a real caret move, and the
    // window so that the next projection can keep it.
    sentSelection_ = std::pair{value.base, value.extent};
    heldWindow_ = HeldWindow{scalarLength(projectionText_), projectionStart_};
    if (setEditingState)
        setEditingState(value);
}

void ImeEngine::invalidateAndSync() {
    stale_ = true;
    syncToConnection();
}

// The document holds a platform "\r\n" as one line break. With a window at 100 and the text
// "a\r\nb", position 3 maps to 100 + 3 - 1 = 102.
qint64 ImeEngine::windowOffsetToGlobal(qint64 windowStart, const QString &windowText, int position) const {
    const qint64 p = windowStart + scalarAt(windowText, position) - crLfBefore(windowText, position);
    return std::clamp<qint64>(p, 0, c_.length());
}

// Compares the platform's text with the projection after an edit and answers when they differ, or
// when `always` is set. The window is recorded before the projection is rebuilt, because the
// rebuild may choose to keep it.
void ImeEngine::replacePlatformWindow(const ImeValue &value, qint64 w, bool always) {
    const qint64 valueEnd = windowOffsetToGlobal(w, value.text, int(value.text.size()));
    heldWindow_ = HeldWindow{valueEnd - w, w};
    ensureProjection();
    bool differ = false;
    if (value.text != projectionText_) {
        // Edits already on their way may still be based on this text; keeping it lets
        // editSupersededWindow recognize them.
        superseded_.insert(value.text);
        differ = true;
        shiftedWindow_.reset();
    } else if (w != projectionStart_) {
        // The text is equal but stands elsewhere in the document, so text alone cannot show which
        // window a late edit means. The old caret and start are kept to decide that.
        shiftedWindow_ = std::pair{value.extent, w};
        differ = true;
    } else {
        shiftedWindow_.reset();
    }
    if (always || differ)
        syncToConnection();
}

// Changes the selection without telling listeners; the caller notifies once its whole update is
// done.
void ImeEngine::setSelectionQuietly(Selection selection) {
    const qint64 n = c_.length();
    selection.base = std::clamp<qint64>(selection.base, 0, n);
    selection.extent = std::clamp<qint64>(selection.extent, 0, n);
    if (selection == c_.selection_)
        return;
    c_.selection_ = selection;
    c_.change_.selectionChanged = true;
}

// ------------------------------------------------------ selections outside

std::optional<Selection> ImeEngine::selectionBeingReplaced() const {
    // A platform may collapse the selection before it sends the edit that replaces it. The pending
    // selection then still counts, as long as the caret lies within it.
    const Selection &sel = c_.selection();
    if (!sel.isCollapsed())
        return sel;
    if (c_.pendingSelection_ && !c_.pendingSelection_->isCollapsed() && c_.pendingSelection_->start() <= sel.extent &&
        sel.extent <= c_.pendingSelection_->end())
        return c_.pendingSelection_;
    return std::nullopt;
}

// Returns the whole selection when part of it lies outside the window. For a selection of 50 to
// 500 and a window of 300 to 600, the platform sees 300 to 500; if the selection is already
// collapsed, the edit must cover exactly that range.
std::optional<Selection> ImeEngine::selectionCutShortByWindow(qint64 w, qint64 we,
                                                              std::pair<qint64, qint64> range) const {
    auto s = selectionBeingReplaced();
    if (!s)
        return std::nullopt;
    const qint64 a = std::clamp(s->start(), w, we), b = std::clamp(s->end(), w, we);
    if (a == s->start() && b == s->end())
        return std::nullopt;
    if (c_.selection().isCollapsed() && std::pair{a, b} != range)
        return std::nullopt;
    return s;
}

void ImeEngine::deleteAroundWindow(qint64 start, qint64 end) {
    if (end <= start)
        return;
    const qint64 n = end - start;
    Selection sel = c_.selection();
    // Positions behind the removed span move back by its length, and positions inside it land on
    // its start.
    auto move = [&](qint64 p) { return p > start ? std::max(start, p - n) : p; };
    c_.flushBuffer();
    c_.editRope(start, end, QString(), Selection{move(sel.base), move(sel.extent)});
}

// The part behind the window goes first, so the offsets in front of it still hold. With a
// selection of 50 to 700 and a window of 300 to 600, it deletes 600 to 700, then 50 to 300, and
// returns the new window start, 50.
qint64 ImeEngine::deleteSelectionOutsideWindow(Selection s, qint64 w, qint64 we) {
    if (s.end() > we)
        deleteAroundWindow(std::max(s.start(), we), s.end());
    if (s.start() < w) {
        const qint64 end = std::min(s.end(), w);
        deleteAroundWindow(s.start(), end);
        return w - (end - s.start());
    }
    return w;
}

// Keeps the pending selection while the caret has merely collapsed onto one of its visible ends or
// has not moved since. Any other move, or a new selection, drops it.
void ImeEngine::keepPendingSelectionAtRest(Selection previous, qint64 w, qint64 we) {
    auto &pending = c_.pendingSelection_;
    if (!pending)
        return;
    const Selection now = c_.selection();
    bool keep;
    if (previous.isCollapsed())
        keep = now.extent == previous.extent;
    else
        keep = now.extent == std::max(pending->start(), w) || now.extent == std::min(pending->end(), we);
    if (!now.isCollapsed())
        keep = false;
    if (!keep)
        pending.reset();
}

// Lets typing that soon follows the removal of a selection share its undo step. The stamp is used
// up by the first call, even one that fails, and any document change in between makes it void.
std::optional<CompoundOperationHandle> ImeEngine::joinSelectionRemoval() {
    const auto stamp = removalStamp_;
    removalStamp_.reset();
    if (!stamp || !c_.undoController() || stamp->second != c_.version())
        return std::nullopt;
    if (c_.currentTime() - stamp->first >= kJoinRemovalMs)
        return std::nullopt;
    return c_.undoController()->resumeLast();
}

// ------------------------------------------------------------ stale windows

bool ImeEngine::editSupersededWindow(const std::vector<ImeDelta> &deltas) const {
    // True when the platform edited a text that has since been replaced by another, which makes
    // the offsets in these deltas useless.
    if (composition_ || deltas.empty())
        return false;
    const QString &old = deltas.front().oldText;
    return deltas.front().kind != ImeDelta::Kind::nonText && superseded_.contains(old) && old != projectionText_;
}

// Takes just the inserted text from late edits and types it at the present caret. A batch that
// also deletes or replaces text is dropped, since there is no telling where its ranges now lie.
void ImeEngine::retypeSupersededInsertions(const std::vector<ImeDelta> &deltas) {
    ImeValue v{deltas.front().oldText, -1, -1, {}};
    QString joined;
    bool plain = true, any = false;
    for (const ImeDelta &d : deltas) {
        v = d.apply();
        if (!d.changesText())
            continue;
        any = true;
        if (d.kind != ImeDelta::Kind::insertion)
            plain = false;
        else
            joined += d.text;
    }
    // The next late edit may build on this result, so it counts as superseded even when nothing is
    // typed.
    superseded_.insert(v.text);
    if (!plain || !any || !c_.selection().isCollapsed())
        return;
    // The insertion below changes the current window too, so edits based on it will be late as
    // well.
    superseded_.insert(projectionText_);
    applying_ = true;
    std::optional<CompoundOperationHandle> group = joinSelectionRemoval();
    const qint64 at = c_.selection().extent;
    c_.handleInsertion(at, joined, Selection::collapsed(at + scalarLength(joined)));
    if (group)
        group->end();
    applying_ = false;
    c_.wordTyped_ = startsWord(joined);
    invalidateAndSync();
    c_.notifyListeners();
}

// ------------------------------------------------------------- the deltas

void ImeEngine::updateWithDeltas(const std::vector<ImeDelta> &input) {
    if (c_.readOnly)
        return;
    if (editSupersededWindow(input)) {
        retypeSupersededInsertions(input);
        return;
    }
    // An empty batch ends an open composition with its text kept as shown.
    if (input.empty()) {
        if (composition_)
            endCompositionAsShown();
        return;
    }
    superseded_.clear();
    // Kept in case the platform first collapses the selection and then sends the edit that
    // replaces it.
    if (!composition_ && !c_.selection().isCollapsed())
        c_.pendingSelection_ = c_.selection();
    std::vector<ImeDelta> deltas = input;
    const bool composes = std::any_of(deltas.begin(), deltas.end(),
                                      [](const ImeDelta &d) { return d.changesText() && d.composing.isComposing(); });
    if (composition_ || composes) {
        deltas = handleComposition(deltas);
        // What comes back is plain typing after the composition's end; it goes through the normal
        // path below.
        if (deltas.empty())
            return;
    }
    ensureProjection();
    qint64 w = projectionStart_;
    ImeValue v = currentEditingValue();
    const Selection before = c_.selection();
    if (shiftedWindow_) {
        const auto first =
            std::find_if(deltas.begin(), deltas.end(), [](const ImeDelta &d) { return d.changesText(); });
        // The edit belongs to the old window if it touches the old caret and not the new one. With
        // an old caret at 2 and a new one at 5, an insertion at 2 is mapped from the old window's
        // start.
        if (first != deltas.end() && first->oldText == projectionText_ && first->start <= shiftedWindow_->first &&
            shiftedWindow_->first <= first->end && (v.extent < first->start || v.extent > first->end)) {
            v.base = v.extent = shiftedWindow_->first;
            w = shiftedWindow_->second;
        }
        shiftedWindow_.reset();
    }
    const bool anyText = std::any_of(deltas.begin(), deltas.end(), [](const ImeDelta &d) { return d.changesText(); });
    std::optional<CompoundOperationHandle> group = anyText ? joinSelectionRemoval() : std::nullopt;
    applying_ = true;
    bool removalNoted = false, wordTyped = false;
    std::optional<ImeValue> reply;
    for (const ImeDelta &d : deltas) {
        const int platformExtent = v.extent;
        const qint64 windowEnd = windowOffsetToGlobal(w, d.oldText, int(d.oldText.size()));
        if (d.kind == ImeDelta::Kind::deletion || (d.kind == ImeDelta::Kind::replacement && d.changesText())) {
            const std::pair<qint64, qint64> mapped{windowOffsetToGlobal(w, d.oldText, d.start),
                                                   windowOffsetToGlobal(w, d.oldText, d.end)};
            const std::optional<Selection> outside = selectionCutShortByWindow(w, windowEnd, mapped);
            bool restored = false;
            // The platform collapsed the selection first and now edits exactly its range or the
            // visible part of it. The selection is put back so that the edit acts on it, and the
            // removal is noted for joinSelectionRemoval.
            if (c_.selection().isCollapsed() && c_.pendingSelection_ &&
                (outside || mapped == std::pair{c_.pendingSelection_->start(), c_.pendingSelection_->end()})) {
                const Selection pending = *c_.pendingSelection_;
                setSelectionQuietly(pending);
                removalNoted = restored = true;
            }
            if (outside) {
                // The parts deleted outside the window and the platform's own edit must undo as
                // one step.
                if (!group && c_.undoController())
                    group = c_.undoController()->beginCompoundOperation();
                if (d.kind == ImeDelta::Kind::deletion && !restored && !c_.selection().isCollapsed() &&
                    c_.clipboard.getText && c_.clipboard.setText) {
                    // The platform cut what it was shown; the clipboard gets
                    // the whole selection (after the input is applied).
                    const QString cut = d.oldText.mid(d.start, d.end - d.start);
                    // The text has to be read before the deletion below removes it.
                    const QString whole = c_.documentSubstring(outside->start(), outside->end());
                    ClipboardAccess clipboard = c_.clipboard;
                    // The lambda captures nothing: its arguments are copied into the coroutine,
                    // which can go on after this call and its locals are gone.
                    [](ClipboardAccess access, QString platformCut, QString text) -> QCoro::Task<void> {
                        QCoro::Task<std::optional<QString>> reading = access.getText();
                        std::optional<QString> held = co_await reading;
                        // The clipboard is rewritten when it holds exactly what the platform cut,
                        // so an ordinary deletion leaves other contents alone.
                        if (held && *held == platformCut) {
                            QCoro::Task<bool> writing = access.setText(text);
                            co_await writing;
                        }
                    }(clipboard, cut, whole);
                }
                // Removing text in front of the window moves its start, and the mappings below
                // need the new one.
                w = deleteSelectionOutsideWindow(*outside, w, windowEnd);
            }
        }
        // An echo repeats the selection last sent. Taking it as a caret move could pull a
        // selection that reaches outside the window back to the visible part.
        const bool echo =
            d.kind == ImeDelta::Kind::nonText && sentSelection_ && *sentSelection_ == std::pair{d.base, d.extent};
        v = d.apply();
        const Selection mapped{windowOffsetToGlobal(w, v.text, v.base), windowOffsetToGlobal(w, v.text, v.extent)};
        if (!d.changesText()) {
            if (!(sentSelection_ && *sentSelection_ == std::pair{d.base, d.extent})) {
                setSelectionQuietly(mapped);
                sentSelection_.reset();
            }
            if (!echo)
                reply = v;
            c_.deletedSinceInsert_ = false;
            continue;
        }
        sentSelection_.reset();
        switch (d.kind) {
        case ImeDelta::Kind::insertion: {
            qint64 target = windowOffsetToGlobal(w, d.oldText, d.start);
            const qint64 extent = c_.selection().extent;
            // The platform's position is used when it lies at or after the controller's caret,
            // matches the platform's own caret, and no deletion or buffered typing is outstanding.
            // Otherwise the controller's caret wins: with a caret at 12 and a reported 9, the text
            // goes in at 12.
            if (target < extent || c_.deletedSinceInsert_ || platformExtent != d.start || c_.bufferActive())
                target = extent;
            c_.deletedSinceInsert_ = false;
            wordTyped |= startsWord(d.text);
            c_.handleInsertion(target, d.text, Selection::collapsed(target + scalarLength(d.text)));
            removalNoted = false;
            break;
        }
        case ImeDelta::Kind::deletion:
            c_.handleDeletion(windowOffsetToGlobal(w, d.oldText, d.start), windowOffsetToGlobal(w, d.oldText, d.end),
                              mapped);
            break;
        case ImeDelta::Kind::replacement:
            wordTyped |= startsWord(d.text);
            if (!c_.undoApplying())
                c_.edit(windowOffsetToGlobal(w, d.oldText, d.start), windowOffsetToGlobal(w, d.oldText, d.end), d.text,
                        mapped);
            break;
        case ImeDelta::Kind::nonText:
            break;
        }
        reply = v;
    }
    if (group)
        group->end();
    // The version is taken after the edits, so the stamp holds until the next change. An insertion
    // later in the batch has already cleared the note.
    removalStamp_ = removalNoted ? std::optional(std::pair{c_.currentTime(), c_.version()}) : std::nullopt;
    // This must be cleared before the window is answered below, as syncToConnection returns early
    // while it is set.
    applying_ = false;
    c_.wordTyped_ = wordTyped;
    stale_ = true;
    maybeAcquireFocus();
    keepPendingSelectionAtRest(before, w, windowOffsetToGlobal(w, v.text, int(v.text.size())));
    if (reply)
        replacePlatformWindow(*reply, w);
    c_.notifyListeners();
}

// ------------------------------------------------------------- composition

int ImeEngine::typingAfterComposition(const std::vector<ImeDelta> &deltas) const {
    // Gives the index just after the last composing delta when plain insertions follow it, or -1
    // when none do or another text change is among them. A composing delta, a selection update and
    // an insertion give 1.
    int last = -1;
    for (int i = 0; i < int(deltas.size()); ++i)
        if (deltas[std::size_t(i)].composing.isComposing())
            last = i;
    bool insertion = false;
    for (int i = last + 1; i < int(deltas.size()); ++i) {
        const ImeDelta &d = deltas[std::size_t(i)];
        if (d.kind == ImeDelta::Kind::insertion)
            insertion = true;
        else if (d.changesText())
            return -1;
    }
    return insertion ? last + 1 : -1;
}

std::vector<ImeDelta> ImeEngine::handleComposition(const std::vector<ImeDelta> &deltas) {
    // When a selection is being replaced or its text lingers in the platform's window, the whole
    // batch goes through the mirror, which knows how to leave that text out.
    if (lingering_ || (!composition_ && selectionBeingReplaced())) {
        const std::vector<ImeValue> values = mirrorApplying(deltas);
        processComposition(values.back().composing.isComposing(), values);
        return {};
    }
    const int typing = typingAfterComposition(deltas);
    if (typing >= 0) {
        endCompositionBefore(std::vector<ImeDelta>(deltas.begin(), deltas.begin() + typing),
                             deltas[std::size_t(typing)]);
        return std::vector<ImeDelta>(deltas.begin() + typing, deltas.end());
    }
    shiftedWindow_.reset();
    const std::vector<ImeValue> values = mirrorApplying(deltas);
    processComposition(values.back().composing.isComposing(), values);
    return {};
}

std::vector<ImeValue> ImeEngine::mirrorApplying(const std::vector<ImeDelta> &deltas) const {
    std::vector<ImeValue> out;
    for (const ImeDelta &d : deltas)
        out.push_back(d.apply());
    return out;
}

// Ends the composition with the text the typing was based on, so that text is committed before the
// typing is applied. With no leading deltas the caret comes from the mirror.
void ImeEngine::endCompositionBefore(const std::vector<ImeDelta> &leading, const ImeDelta &typing) {
    std::vector<ImeValue> values = mirrorApplying(leading);
    const ImeValue last = values.empty() ? mirror_ : values.back();
    values.push_back(ImeValue{typing.oldText, last.base, last.extent, ImeRange{}});
    processComposition(false, values, true);
    // The remaining deltas have offsets in the mirror's text, so the projection is set to that
    // text and marked fresh; a rebuild could choose another window.
    projectionStart_ = mirrorStart_;
    projectionText_ = mirror_.text;
    projectionSelection_ = Selection{scalarAt(mirror_.text, mirror_.base), scalarAt(mirror_.text, mirror_.extent)};
    stale_ = false;
}

void ImeEngine::endCompositionAsShown() {
    ImeValue value = mirror_;
    // With no composing range, the composed text counts as committed and is written to the
    // document.
    value.composing = {};
    processComposition(false, {value}, false, false);
}

void ImeEngine::seedMirrorIfIdle() {
    if (composition_)
        return;
    // Buffered typing is flushed before the window is copied. From here `mirror_` follows the
    // platform's full text and `mirrorText_` the part of it that is in the document.
    c_.flushBuffer();
    mirror_ = currentEditingValue();
    mirrorStart_ = projectionStart_;
    mirrorText_ = projectionText_;
}

// Gives the visible part of the selection as a UTF-16 position and text within the mirror, or
// empty text when nothing of it is visible.
std::pair<int, QString> ImeEngine::captureSelectionReplacement(std::optional<Selection> s) const {
    if (!s || s->isCollapsed())
        return {0, QString()};
    const qint64 len = scalarLength(mirrorText_);
    const qint64 a = std::clamp<qint64>(s->start() - mirrorStart_, 0, len);
    const qint64 b = std::clamp<qint64>(s->end() - mirrorStart_, 0, len);
    if (a == b)
        return {0, QString()};
    const int ua = utf16At(mirrorText_, a), ub = utf16At(mirrorText_, b);
    return {ua, mirrorText_.mid(ua, ub - ua)};
}

// Runs one batch in a fixed order: seed the mirror, open an undo group, remove the selection's
// hidden parts, bring in committed text, then update the overlay or end the composition.
void ImeEngine::processComposition(bool composing, const std::vector<ImeValue> &values, bool platformContinues,
                                   bool resends) {
    applying_ = true;
    // Read before any edit, since the deletions below change the selection.
    const std::optional<Selection> replaced = composition_ ? std::nullopt : selectionBeingReplaced();
    seedMirrorIfIdle();
    const auto [capturedAt, capturedText] = captureSelectionReplacement(replaced);
    const QString committedBefore = mirrorText_;
    if (composing && !imeGroup_) {
        imeGroup_ = joinSelectionRemoval();
        if (!imeGroup_ && c_.undoController())
            imeGroup_ = c_.undoController()->beginCompoundOperation();
    }
    if (replaced)
        mirrorStart_ = deleteSelectionOutsideWindow(*replaced, mirrorStart_, mirrorStart_ + scalarLength(mirrorText_));
    for (const ImeValue &value : values)
        reconcileCommittedToDocument(withoutCrLf(value));
    // Unchanged committed text means the platform has not removed the selection itself, so it is
    // removed here.
    if (mirrorText_ == committedBefore)
        applyLingeringSelectionDeletion(capturedAt, capturedText);
    finishMirrorUpdate(withoutCrLf(values.back()));
    applying_ = false;
    if (platformContinues)
        return;
    if (!composition_)
        replacePlatformWindow(values.back(), mirrorStart_, resends);
    else if (withoutCrLf(values.back()).text != values.back().text && connected && setEditingState)
        setEditingState(mirror_);
    c_.notifyListeners();
}

// Edits just the span that differs. A span of 2, 3 and 4 replaces units 2 to 3 of the old text
// with units 2 to 4 of the new one.
void ImeEngine::replaceSpan(qint64 windowStart, const QString &from, const QString &to) {
    const auto span = changedSpan(from, to);
    if (!span)
        return;
    const auto [a, oldEnd, newEnd] = *span;
    const qint64 start = windowStart + scalarAt(from, a);
    const qint64 end = windowStart + scalarAt(from, oldEnd);
    c_.replaceRange(start, end, to.mid(a, newEnd - a));
}

// Composing text is cut out before comparing: "hello nihao world" composing over 6 to 11 leaves
// "hello  world" as committed.
void ImeEngine::reconcileCommittedToDocument(const ImeValue &value) {
    QString committed = value.text;
    if (value.composing.isComposing()) {
        const int s = std::min(value.composing.start, value.composing.end);
        const int e = std::max(value.composing.start, value.composing.end);
        committed.remove(s, e - s);
    }
    // The removed selection may still be in the platform's text. With "ab" in the mirror and "XY"
    // lingering at 1, "aXYb" ends in "XYb", so "XY" is cut at 4 - 2 - 1 = 1 and the document stays
    // as it is. If it is found on neither side, the platform has dropped it.
    if (lingering_) {
        const int p = lingering_->position;
        const QString &r = lingering_->text;
        const QString prefix = mirrorText_.left(p), suffix = mirrorText_.mid(p);
        if (committed.endsWith(r + suffix))
            lingering_->position = int(committed.size() - r.size() - suffix.size());
        else if (!committed.startsWith(prefix + r))
            lingering_.reset();
        if (lingering_)
            committed.remove(lingering_->position, r.size());
    }
    replaceSpan(mirrorStart_, mirrorText_, committed);
    mirrorText_ = committed;
}

// Deletes the selected text from the document while the platform still shows it, and records where
// it lingers so that later batches do not bring it back.
void ImeEngine::applyLingeringSelectionDeletion(int position, const QString &text) {
    if (text.isEmpty() || position + text.size() > mirrorText_.size() || mirrorText_.mid(position, text.size()) != text)
        return;
    const qint64 start = mirrorStart_ + scalarAt(mirrorText_, position);
    c_.replaceRange(start, start + scalarLength(text), QString());
    mirrorText_.remove(position, text.size());
    lingering_ = Lingering{position, text};
}

void ImeEngine::finishMirrorUpdate(const ImeValue &value) {
    mirror_ = value;
    if (value.composing.isComposing()) {
        const int s = std::min(value.composing.start, value.composing.end);
        const QString k = value.text.mid(s, std::abs(value.composing.end - value.composing.start));
        // The typed keys are rebuilt from how the composing text grows or shrinks, separators left
        // aside. Going from "ni" to "ni'h" adds one letter, so the keys become "nih" without the
        // added apostrophe.
        const QString now = withoutSeparators(k), before = withoutSeparators(lastComposing_);
        if (now.size() == before.size() + 1) {
            typedKeys_ += now.back();
        } else if (now.size() >= before.size() + 2) {
            // A jump of two or more letters cannot be followed key by key, so the record starts
            // again from the shown text.
            typedKeys_ = k;
        } else if (now.size() < before.size()) {
            typedKeys_.chop(std::min(typedKeys_.size(), before.size() - now.size()));
        } else if (k.size() > lastComposing_.size()) {
            // The letters are equal in number but the text is longer, so the separator itself was
            // typed.
            typedKeys_ += u'\'';
        } else if (k.size() < lastComposing_.size()) {
            if (typedKeys_.endsWith(u'\''))
                typedKeys_.chop(1);
            else if (typedKeys_.endsWith(QChar(0x2019)))
                typedKeys_.chop(1);
        }
        lastComposing_ = k;
        // This call sets `composition_`, which the next line reads.
        updateOverlayFromMirror();
        c_.selection_ = Selection::collapsed(composition_->offset);
    } else {
        // The mapping needs the lingering text's position, which dropComposition clears.
        setSelectionQuietly(mirrorSelectionInDocument(value));
        dropComposition();
        stale_ = true;
    }
    c_.change_.compositionChanged = true;
    maybeAcquireFocus();
}

void ImeEngine::updateOverlayFromMirror() {
    int s = std::min(mirror_.composing.start, mirror_.composing.end);
    const int e = std::max(mirror_.composing.start, mirror_.composing.end);
    const QString k = mirror_.text.mid(s, e - s);
    // The document lacks the lingering text, so a start behind it moves back: with two units
    // lingering at 1, a start of 3 becomes 1. The composing text has already been read at the
    // unshifted position.
    if (lingering_ && s >= lingering_->position + lingering_->text.size())
        s -= int(lingering_->text.size());
    ImeComposition overlay;
    overlay.offset = std::clamp<qint64>(mirrorStart_ + scalarAt(mirrorText_, s), 0, c_.length());
    overlay.composingText = k;
    // Measured from the platform's own start, because `s` may have been shifted above.
    overlay.cursor =
        std::clamp(mirror_.extent - std::min(mirror_.composing.start, mirror_.composing.end), 0, int(k.size()));
    overlay.commitText = interruptedCommitText(k);
    composition_ = overlay;
}

// An interrupted composition commits the keys as typed, without separators the input method put
// in, so "ni'h" gives "nih". If the letters no longer match, the shown text is used.
QString ImeEngine::interruptedCommitText(const QString &composing) const {
    if (!typedKeys_.isEmpty() && withoutSeparators(typedKeys_) == withoutSeparators(composing))
        return typedKeys_;
    return composing;
}

Selection ImeEngine::mirrorSelectionInDocument(const ImeValue &value) const {
    QString text = value.text;
    int base = value.base, extent = value.extent;
    if (lingering_) {
        const int p = lingering_->position, n = int(lingering_->text.size());
        text.remove(p, n);
        // With three units lingering at 4, an extent of 9 becomes 6, and one of 5, inside the
        // removed text, becomes 4.
        if (base > p)
            base = std::max(p, base - n);
        if (extent > p)
            extent = std::max(p, extent - n);
    }
    return Selection{windowOffsetToGlobal(mirrorStart_, text, base), windowOffsetToGlobal(mirrorStart_, text, extent)};
}

// The composing text enters the document here, at the overlay's offset. A copy is used because
// `composition_` is reset before the edit.
void ImeEngine::commitCompositionInPlace() {
    if (!composition_)
        return;
    const ImeComposition c = *composition_;
    composition_.reset();
    if (!c.commitText.isEmpty()) {
        applying_ = true;
        c_.flushBuffer();
        c_.editRope(c.offset, c.offset, c.commitText, Selection::collapsed(c.offset + scalarLength(c.commitText)));
        applying_ = false;
    }
    // Ends the undo group after the insertion, so the committed text belongs to the composition's
    // step.
    dropComposition();
}

// Clears the state tied to one composition, the pending selection included, and closes the undo
// group opened in processComposition.
void ImeEngine::dropComposition() {
    composition_.reset();
    c_.pendingSelection_.reset();
    lingering_.reset();
    typedKeys_.clear();
    lastComposing_.clear();
    c_.change_.compositionChanged = true;
    if (imeGroup_) {
        imeGroup_->end();
        imeGroup_.reset();
    }
}

// Takes a selection in offsets from before the commit and moves its ends past the inserted text.
// With three scalars committed at 10, an end at 15 becomes 18, while one at 10 stays in front of
// the text.
Selection ImeEngine::commitAndRemapSelection(Selection selection) {
    if (!composition_)
        return selection;
    const ImeComposition c = *composition_;
    commitCompositionInPlace();
    const qint64 n = scalarLength(c.commitText);
    if (n > 0) {
        if (selection.base > c.offset)
            selection.base += n;
        if (selection.extent > c.offset)
            selection.extent += n;
    }
    stale_ = true;
    if (resetConnection)
        resetConnection();
    return selection;
}

void ImeEngine::commitComposition() {
    commitCompositionInPlace();
    stale_ = true;
    // Called after the commit, when the document already holds the text.
    if (resetConnection)
        resetConnection();
    c_.notifyListeners();
}

// Commits like commitComposition, but leaves the connection's reset callback uncalled.
void ImeEngine::commitCompositionOnClose() {
    commitCompositionInPlace();
    stale_ = true;
    c_.notifyListeners();
}

} // namespace quillet
