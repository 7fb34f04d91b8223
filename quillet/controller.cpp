/*
 * Implements the loading, reading, notification and selection side of an editor model whose latest
 * typing may sit in a one-line buffer beside the rope. Reads overlay that buffer, and offsets
 * behind the buffered line shift by its current length minus its original one. The version number
 * decides whether the cached text and the cached modified answer still hold. State changes come
 * first and listeners run last, after which the completion timer is restarted.
 */
#include "quillet/controller.h"
#include "quillet/ime.h"

#include "quillet/line_breaks.h"
#include "quillet/text_offsets.h"
#include "veltrin/common/worker.h"

#include <QDateTime>
#include <atomic>
#include <stdexcept>

namespace quillet {

namespace {

// Ids of the controllers' undo callbacks, so a history can tell them apart.
quint64 nextApplyId() {
    static std::atomic<quint64> next{1};
    return next++;
}

} // namespace

EditedLines EditedLines::composedWith(const EditedLines &next) const {
    EditedLines out;
    out.line = std::min(line, next.line);
    // The end of the touched lines in the text between both edits, 9 in the example. Undoing this
    // edit's growth gives the old end; adding the growth of `next` gives the new one.
    qint64 end = std::max(line + inserted, next.line + next.removed);
    out.removed = end + removed - inserted - out.line;
    out.inserted = end + next.inserted - next.removed - out.line;
    return out;
}

QuilletController::QuilletController() : rope_(QString()), applyId_(nextApplyId()) {
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(kFlushDelayMs);
    connect(&flushTimer_, &QTimer::timeout, this, [this] { flushBuffer(); });
    completionTimer_.setSingleShot(true);
    completionTimer_.setInterval(kCompletionDelayMs);
    connect(&completionTimer_, &QTimer::timeout, this, [this] { runCompletion(); });
    folds.hiding = [this](qint64 line) { return foldHiding(line); };
    folds.foldedEndAt = [this](qint64 line) -> std::optional<qint64> {
        // Pairing the line with -1 sorts before any real fold of that line, so the bisection lands
        // on the first fold with this header.
        auto found = std::lower_bound(sortedFolds_.begin(), sortedFolds_.end(), std::pair<qint64, qint64>(line, -1));
        if (found != sortedFolds_.end() && found->first == line)
            return found->second;
        return std::nullopt;
    };
}

void QuilletController::setSearchHighlights(PackedHighlights highlights) {
    searchHighlights_ = std::move(highlights);
    // Recorded before notifying, so a listener that takes the change sees it.
    change_.searchHighlightsChanged = true;
    notifyListeners();
}

void QuilletController::setFoldings(FoldCache foldings) {
    foldings_ = std::move(foldings);
    sortedFolds_.clear();
    for (const auto &[line, range] : foldings_.entries())
        if (range && range->isFolded)
            sortedFolds_.emplace_back(range->startLine, range->endLine);
    // foldHiding() and foldedEndAt bisect this list, so it must stay sorted by header line.
    std::sort(sortedFolds_.begin(), sortedFolds_.end());
}

std::optional<std::pair<qint64, qint64>> QuilletController::foldHiding(qint64 line) const {
    auto it = std::lower_bound(sortedFolds_.begin(), sortedFolds_.end(), std::pair<qint64, qint64>(line, -1));
    while (it != sortedFolds_.begin()) {
        --it;
        if (it->second >= line)
            return *it;
        // Tested after the end check, so the nearest earlier fold counts at any distance. Beyond
        // the limit the walk gives up and the line is reported as visible.
        if (line - it->first > kFoldWalkLimit)
            break;
    }
    return std::nullopt;
}

void QuilletController::scrollToLine(qint64 line) {
    if (!mountedScrollToLine)
        throw std::logic_error("No editor is mounted on this controller");
    if (line < 0 || line >= lineCount())
        throw std::out_of_range(
            QStringLiteral("line: %1 is not in 0..%2").arg(line).arg(lineCount() - 1).toStdString());
    mountedScrollToLine(line);
}

ImeEngine &QuilletController::ime() {
    // Created on first use; elsewhere a null ime_ means there is no input-method state to update.
    if (!ime_)
        ime_ = std::make_unique<ImeEngine>(*this);
    return *ime_;
}

QuilletController::~QuilletController() {
    if (!disposed_)
        dispose();
}

QString QuilletController::normalizeLineBreaks(const QString &text) { return quillet::normalizeLineBreaks(text); }

qint64 QuilletController::currentTime() const { return now ? now() : QDateTime::currentMSecsSinceEpoch(); }

QString DocumentLines::at(qint64 index) const {
    if (index < 0 || index >= lineCount_)
        throw std::out_of_range("line " + std::to_string(index) + " is outside 0.." + std::to_string(lineCount_ - 1));
    const qint64 block = index / kBlockLines;
    auto it = blocks_.find(block);
    if (it == blocks_.end()) {
        const qint64 first = block * kBlockLines;
        it = blocks_.emplace(block, controller_->getLinesRange(first, std::min(first + kBlockLines, lineCount_))).first;
    }
    // The document may have lost lines since the view was made.
    return it->second.value(index % kBlockLines);
}

// --- documents ------------------------------------------------------------------------

void QuilletController::load(const QuilletDocument &document) {
    // Taken before the buffer is cleared, because length() includes the pending typing.
    const qint64 oldLength = length();
    flushTimer_.stop();
    // The pending typing belongs to the outgoing text, so it is dropped, not flushed.
    clearBuffer();
    pendingSelection_.reset();
    rope_.dispose();
    rope_ = document.rope().snapshot();
    ++version_;
    savedRope_.dispose();
    // A second snapshot serves as the baseline for isModified(), apart from the rope that edits
    // will change.
    savedRope_ = rope_.snapshot();
    savedVersion_ = version_;
    savedLength_ = rope_.length();
    modifiedCache_.reset();
    lineEdits_.clear();
    lineEditsFloor_ = version_;
    textCache_ = document.text();
    // -1 matches no version, so text() rebuilds the string from the rope when the document brings
    // none.
    textCacheVersion_ = document.text() ? version_ : -1;
    selection_ = Selection::collapsed(savedLength_);
    change_ = QuilletChange();
    change_.documentReplaced = true;
    setFoldings({});
    if (ime_)
        ime_->invalidate();
    wordTyped_ = false;
    completionTimer_.stop();
    completion_.snippet.end();
    closeCompletion();
    const qint64 newLength = savedLength_;
    // Edit listeners hear the load as one edit at offset 0 that replaces the whole old length with
    // the new one.
    auto listeners = editListeners_;
    for (const auto &[id, listener] : listeners)
        listener(0, oldLength, newLength);
    notifyListeners();
}

void QuilletController::replaceDocument(const QuilletDocument &document) {
    const Rope &other = document.rope();
    // Equal text returns early, keeping the version, selection and suggestions as they are. An
    // active buffer has to be compared in place of its line, since the rope still holds the old
    // text there.
    if (bufferActive() ? rope_.sameText(other, bufferStart_, bufferOriginalLength_, lineBuffer_)
                       : rope_.sameText(other))
        return;
    closeCompletion();
    replaceRope(document.rope().snapshot(), selection_);
    notifyListeners();
}

void QuilletController::dispose() {
    if (disposed_)
        return;
    // Set before the teardown, so a notification raised during it returns at once.
    disposed_ = true;
    *alive_ = false;
    flushTimer_.stop();
    completionTimer_.stop();
    listeners_.clear();
    editListeners_.clear();
    // The history's callback captures this controller, so it is released here.
    setUndoController(nullptr);
    rope_.dispose();
    savedRope_.dispose();
}

// --- reading --------------------------------------------------------------------------

qint64 QuilletController::length() const {
    qint64 n = rope_.length();
    if (bufferActive())
        n += bufferChars_ - bufferOriginalLength_;
    return n;
}

QString QuilletController::getLineText(qint64 line) const {
    if (bufferActive() && line == *bufferLine_)
        return lineBuffer_;
    return rope_.getLineText(line);
}

qint64 QuilletController::getLineStartOffset(qint64 line) const {
    qint64 start = rope_.getLineStartOffset(line);
    // Only lines behind the buffered one move: if it grew from 10 to 13 characters, their starts
    // shift by 3.
    if (bufferActive() && line > *bufferLine_)
        start += bufferChars_ - bufferOriginalLength_;
    return start;
}

qint64 QuilletController::getLineAtOffset(qint64 offset) const {
    if (!bufferActive())
        return rope_.getLineAtOffset(offset);
    const qint64 b = bufferStart_, n = bufferChars_, o = bufferOriginalLength_;
    // Strictly greater, because b + n is the caret position at the end of the buffered line. With
    // b = 100, o = 10 and n = 13, offset 113 is still that line, while 114 is looked up in the
    // rope as 111.
    if (offset > b + n)
        return rope_.getLineAtOffset(offset + o - n);
    if (offset >= b)
        return *bufferLine_;
    return rope_.getLineAtOffset(offset);
}

qint64 QuilletController::lineEndOffset(qint64 line) const {
    // Leaves out the line break, counted as one character; the last line has none and ends with
    // the document.
    if (line + 1 < lineCount())
        return getLineStartOffset(line + 1) - 1;
    return length();
}

QStringList QuilletController::getLinesRange(qint64 start, qint64 end) const {
    QStringList lines = rope_.cachedLinesRange(start, end);
    // Checked against the lines actually returned, which may be fewer than requested.
    if (bufferActive() && *bufferLine_ >= start && *bufferLine_ < start + lines.size())
        lines[*bufferLine_ - start] = lineBuffer_;
    return lines;
}

QString QuilletController::text() const {
    if (textCache_ && textCacheVersion_ == version_)
        return *textCache_;
    QString out;
    if (!bufferActive()) {
        out = rope_.getText();
    } else {
        out = rope_.substring(0, bufferStart_) + lineBuffer_ + rope_.substring(bufferStart_ + bufferOriginalLength_);
    }
    textCache_ = out;
    textCacheVersion_ = version_;
    return out;
}

QString QuilletController::documentSubstring(qint64 start, qint64 end) const {
    if (start == 0 && end >= length() && textCache_ && textCacheVersion_ == version_)
        return *textCache_;
    if (!bufferActive())
        return rope_.substring(start, end);
    // Joins up to three pieces: rope text before the buffer, the buffer, and rope text after it.
    // With b = 100, n = 13 and o = 10, [98, 115) takes rope 98..100, all 13 buffered characters
    // and rope 110..112.
    const qint64 b = bufferStart_, n = bufferChars_, o = bufferOriginalLength_;
    QString out;
    if (start < b)
        out += rope_.substring(start, std::min(end, b));
    if (start < b + n && b < end)
        out += TextOffsets(lineBuffer_).scalarSubstring(std::max(start, b) - b, std::min(end, b + n) - b);
    if (b + n < end)
        out += rope_.substring(std::max(start, b + n) + o - n, end + o - n);
    return out;
}

QString QuilletController::charAt(qint64 offset) const {
    if (offset < 0 || offset >= length())
        return QString();
    return documentSubstring(offset, offset + 1);
}

QCoro::Task<QByteArray> QuilletController::readBytes() {
    if (length() < kBackgroundThreshold)
        co_return text().toUtf8();
    // The snapshot sees only the rope, so pending typing must be written to it first.
    flushBuffer();
    // Later edits go to rope_, while the bytes are produced from this snapshot, which is disposed
    // on success and on failure alike.
    Rope snapshot = rope_.snapshot();
    try {
        QCoro::Task<QByteArray> produced = snapshot.utf8Bytes();
        QByteArray bytes = co_await produced;
        snapshot.dispose();
        co_return bytes;
    } catch (...) {
        snapshot.dispose();
        throw;
    }
}

QCoro::Task<QString> QuilletController::readText() {
    if (length() < kBackgroundThreshold)
        co_return text();
    QCoro::Task<QByteArray> read = readBytes();
    QByteArray bytes = co_await read;
    QCoro::Task<QString> decoded = veltrin::runInWorker([bytes] { return QString::fromUtf8(bytes); });
    co_return co_await decoded;
}

bool QuilletController::isModified() const {
    // The cheap tests come first; the full comparison runs only when the version differs but the
    // length matches. Typing a character and deleting it again ends there and reports unmodified.
    if (version_ == savedVersion_)
        return false;
    if (length() != savedLength_)
        return true;
    if (savedRope_.isNull())
        return false;
    if (modifiedCache_ && modifiedCache_->second == version_)
        return modifiedCache_->first;
    bool same = bufferActive() ? rope_.sameText(savedRope_, bufferStart_, bufferOriginalLength_, lineBuffer_)
                               : rope_.sameText(savedRope_);
    modifiedCache_ = std::make_pair(!same, version_);
    return !same;
}

QString QuilletController::tabSpace() const {
    // tabSize counts tabs when insertSpaces is off: 4 gives four spaces or four tabs. A negative
    // size gives an empty string.
    return QString(std::max(0, tabSize), insertSpaces ? QLatin1Char(' ') : QLatin1Char('\t'));
}

// --- notification ----------------------------------------------------------------------

QuilletController::ListenerId QuilletController::addListener(Listener listener) {
    // Both listener kinds draw on one counter, so an id is unique across the two lists.
    ListenerId id = nextListenerId_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void QuilletController::removeListener(ListenerId id) {
    std::erase_if(listeners_, [id](const auto &entry) { return entry.first == id; });
}

QuilletController::ListenerId QuilletController::addEditListener(EditListener listener) {
    ListenerId id = nextListenerId_++;
    editListeners_.emplace_back(id, std::move(listener));
    return id;
}

void QuilletController::removeEditListener(ListenerId id) {
    std::erase_if(editListeners_, [id](const auto &entry) { return entry.first == id; });
}

void QuilletController::notifyListeners() {
    if (disposed_)
        return;
    // A copy: a listener may add or remove listeners while being called.
    auto listeners = listeners_;
    for (const auto &[id, listener] : listeners)
        listener();
    restartCompletionTimer();
}

QuilletChange QuilletController::takeChange() {
    QuilletChange out = change_;
    // Emptied here, so the next call reports only what changed after this one.
    change_ = QuilletChange();
    return out;
}

// --- selection and undo ----------------------------------------------------------------

void QuilletController::setSelection(Selection selection) {
    // Committing a composition can change the text, so the requested selection is remapped first.
    // This precedes the equality test, so even an unchanged selection ends the composition.
    if (ime_ && ime_->isComposing() && !ime_->applyingPlatformEdit())
        selection = ime_->commitAndRemapSelection(selection);
    if (selection == selection_)
        return;
    flushBuffer();
    pendingSelection_.reset();
    const qint64 n = length();
    // Each end is clamped separately, so a backward selection keeps its direction.
    selection.base = std::clamp<qint64>(selection.base, 0, n);
    selection.extent = std::clamp<qint64>(selection.extent, 0, n);
    selection_ = selection;
    change_.selectionChanged = true;
    // Moving the caret is not typing, so the pending completion run must not open the list.
    wordTyped_ = false;
    if (ime_ && !ime_->applyingPlatformEdit())
        ime_->invalidateAndSync();
    notifyListeners();
}

void QuilletController::setUndoController(UndoRedoController *history) {
    if (history == undo_)
        return;
    // undo_ is a QPointer: a history destroyed in the meantime reads as null and is not called.
    if (undo_)
        undo_->releaseApplyEditCallback(applyId_);
    undo_ = history;
    if (undo_)
        undo_->setApplyEditCallback(
            applyId_, [this](const EditOperationPtr &entry) { applyUndoRedoOperation(entry); }, [] {});
}

} // namespace quillet
