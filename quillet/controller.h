#pragma once

// The model of one editor: the document rope, the selection, the version,
// the saved baseline that decides whether the text is modified, the
// single-line edit buffer that absorbs typing, the log of edited lines, the
// change record the view takes, the listeners and the link to an undo
// history. Every text change goes through the edit pipeline
// (controller_pipeline.cpp); the editing commands and caret moves are in
// controller_editing.cpp and controller_navigation.cpp.
//
// Offsets count Unicode scalar values, lines are numbered from 0. While the
// line buffer is active the rope still holds the old text of the buffered
// line and every read overlays the buffer; the rope is brought up to date
// 100 ms after the last keystroke, before any other rope edit, and when the
// selection is set.
#include "quillet/completion_session.h"
#include "quillet/document.h"
#include "quillet/edited_lines.h"
#include "quillet/folding.h"
#include "quillet/rope.h"
#include "quillet/search_highlights.h"
#include "quillet/selection.h"
#include "quillet/undo.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace quillet {

// What changed since the view last took the record.
struct QuilletChange {
    bool documentReplaced = false;
    bool selectionChanged = false;
    bool compositionChanged = false;
    bool searchHighlightsChanged = false;
    bool typedInLine = false;
    std::optional<EditedLines> editedLines;
};

// The fold facts the caret moves need; the folding layer fills them in.
struct FoldHooks {
    // The folded region that hides a line: (header line, end line).
    std::function<std::optional<std::pair<qint64, qint64>>(qint64 line)> hiding;
    // The end line of a folded region whose header is this line.
    std::function<std::optional<qint64>(qint64 line)> foldedEndAt;
};

// The system clipboard as the editor view provides it: a write answers
// whether the text reached the clipboard, a read gives its plain text (or
// none) and may throw.
struct ClipboardAccess {
    std::function<QCoro::Task<bool>(QString text)> setText;
    std::function<QCoro::Task<std::optional<QString>>()> getText;
};

class QuilletController;

// A read-only view of the document's lines with the line count it was made
// with (it does not follow later edits), read in blocks of 256 lines.
class DocumentLines {
public:
    static constexpr qint64 kBlockLines = 256;

    DocumentLines(const QuilletController &controller, qint64 lineCount)
        : controller_(&controller), lineCount_(lineCount) {}

    qint64 size() const { return lineCount_; }
    // Raises std::out_of_range outside [0, size()).
    QString at(qint64 index) const;

private:
    const QuilletController *controller_;
    qint64 lineCount_;
    mutable std::map<qint64, QStringList> blocks_;
};

// The controller's lazy line view as completion requests read it.
class ControllerLines : public CompletionLines {
public:
    explicit ControllerLines(DocumentLines lines) : lines_(std::move(lines)) {}
    qint64 size() const override { return lines_.size(); }
    QString at(qint64 index) const override { return lines_.at(index); }

private:
    DocumentLines lines_;
};

class ImeEngine;

class QuilletController : public QObject {
    Q_OBJECT
    // The input-method layer drives the pipeline's typing state directly.
    friend class ImeEngine;

public:
    using ListenerId = quint64;
    using Listener = std::function<void()>;
    using EditListener = std::function<void(qint64 start, qint64 removed, qint64 inserted)>;

    static constexpr int kFlushDelayMs = 100;
    static constexpr qsizetype kLineEditLogSize = 256;
    static constexpr qint64 kBackgroundThreshold = 131072;

    // Creates the empty rope: the native bridge must be initialised.
    QuilletController();
    ~QuilletController() override;

signals:
    void suggestionsChanged();

public:
    static QString normalizeLineBreaks(const QString &text);

    // --- documents
    void load(const QuilletDocument &document);
    void replaceDocument(const QuilletDocument &document);
    void dispose();
    bool isDisposed() const { return disposed_; }

    // --- reading (the pending line-buffer edit included)
    QString text() const;
    qint64 length() const;
    qint64 lineCount() const { return rope_.lineCount(); }
    QString getLineText(qint64 line) const;
    qint64 getLineStartOffset(qint64 line) const;
    qint64 getLineAtOffset(qint64 offset) const;
    qint64 lineEndOffset(qint64 line) const;
    QStringList getLinesRange(qint64 start, qint64 end) const;
    DocumentLines lines() const { return DocumentLines(*this, lineCount()); }
    QCoro::Task<QString> readText();
    QCoro::Task<QByteArray> readBytes();
    bool isModified() const;
    QString tabSpace() const;
    qint64 version() const { return version_; }
    const Rope &rope() const { return rope_; }
    bool bufferActive() const { return bufferActive_ && bufferLine_.has_value(); }
    std::optional<qint64> bufferLine() const { return bufferActive() ? bufferLine_ : std::nullopt; }
    // The text of chars [start, end), the pending buffer included.
    QString documentSubstring(qint64 start, qint64 end) const;
    QString charAt(qint64 offset) const;

    // --- notification
    ListenerId addListener(Listener listener);
    void removeListener(ListenerId id);
    ListenerId addEditListener(EditListener listener);
    void removeEditListener(ListenerId id);
    void notifyListeners();
    QuilletChange takeChange();

    // --- selection and undo
    const Selection &selection() const { return selection_; }
    void setSelection(Selection selection);
    void setUndoController(UndoRedoController *history);
    UndoRedoController *undoController() const { return undo_; }

    // --- the edit pipeline
    // Routes an edit to the line buffer or the rope; no notification.
    void edit(qint64 start, qint64 end, const QString &text, Selection after);
    void flushBuffer();
    // Typed text at `offset` with closing pairs, stepping over a closing
    // character and indentation after a line break; no notification.
    void handleInsertion(qint64 offset, const QString &text, Selection after);
    void handleDeletion(qint64 start, qint64 end, Selection after);
    // Types text at the selection (replacing a selected range), as the
    // platform's text input does, then notifies.
    void typeText(const QString &text);
    // The composed edited-lines range of the logged edits with from <
    // version <= to; none when the log no longer reaches back that far.
    std::optional<EditedLines> linesEditedBetween(qint64 from, qint64 to) const;

    // --- editing commands
    void indent();
    void unindent();
    void insertAtCurrentCursor(const QString &text);
    void deleteForward();
    void backspace();
    void deleteWordForward();
    void deleteWordBackward();
    void deleteToLineStart();
    void duplicateLine();
    void moveLineUp();
    void moveLineDown();
    void replaceRange(qint64 start, qint64 end, const QString &text);
    void replaceText(const QString &text);
    // A caret copies (cut: removes) its whole line; paste of a whole-line
    // copy at a caret inserts it above the caret's line.
    QCoro::Task<void> copy();
    QCoro::Task<void> cut();
    QCoro::Task<void> paste();

    // --- caret moves
    void pressLeftArrowKey(bool extend = false);
    void pressRightArrowKey(bool extend = false);
    void pressHomeKey(bool isShiftPressed = false);
    void pressEndKey(bool isShiftPressed = false);
    void pressUpArrowKey(bool extend = false);
    void pressDownArrowKey(bool extend = false);
    void pressDocumentHomeKey(bool isShiftPressed = false);
    void pressDocumentEndKey(bool isShiftPressed = false);
    void moveWordLeft(bool extend = false);
    void moveWordRight(bool extend = false);
    void selectAll();

    // --- the platform's text input (a window of the document, deltas,
    // compositions)
    ImeEngine &ime();

    // --- folding: the fold map the view publishes, and the hidden-line
    // lookup over its folded ranges (by bisection, walking back at most
    // 100,000 lines).
    static constexpr qint64 kFoldWalkLimit = 100000;
    const FoldCache &foldings() const { return foldings_; }
    void setFoldings(FoldCache foldings);
    std::optional<std::pair<qint64, qint64>> foldHiding(qint64 line) const;
    bool isLineInFoldedRegion(qint64 line) const { return foldHiding(line).has_value(); }
    // Asks the mounted view to scroll to a line; throws std::logic_error
    // without one and std::out_of_range for a line outside the document.
    void scrollToLine(qint64 line);
    // Set by the mounted view.
    std::function<void(qint64 line)> mountedScrollToLine;

    // --- search highlights (the find controller's matches); setting
    // records the change and notifies.
    const PackedHighlights &searchHighlights() const { return searchHighlights_; }
    void setSearchHighlights(PackedHighlights highlights);

    // --- completion (controller_completion.cpp): 200 ms after the last
    // change, when the last platform input typed the start of a word, the
    // installed source (or, without one, the document's words) answers and
    // the list is shown; `suggestionsChanged` follows every change of the
    // list or its highlight.
    static constexpr int kCompletionDelayMs = CompletionTimer::kDelayMs;
    bool wordCompletionEnabled() const { return completion_.wordCompletionEnabled; }
    void setWordCompletionEnabled(bool enabled);
    void setCompletionSource(QuilletCompletionSource source);
    bool hasCompletionSource() const { return bool(completion_.source); }
    const std::optional<std::vector<QuilletSuggestion>> &suggestions() const { return completion_.suggestions(); }
    std::optional<qsizetype> selectedSuggestion() const { return completion_.selectedSuggestion(); }
    bool completionPending() const { return completionTimer_.isActive() || completionRuns_ > 0; }
    QString getCurrentWordPrefixAt(qint64 offset) const;
    void moveSuggestionSelection(int delta);
    // The given item, else the highlighted one, else the first.
    void acceptSuggestion(std::optional<qsizetype> index = std::nullopt);
    void hideSuggestions() { closeCompletion(); }
    void insertSnippet(const QuilletSnippet &snippet, qint64 start);
    bool snippetActive() const { return completion_.snippet.isActive(); }
    // Tab and Shift+Tab: whether a stop was selected (else the key indents).
    bool nextSnippetStop();
    bool previousSnippetStop();
    void endSnippet();
    // Whether the mounted view has focus; unset, completion shows without
    // a view.
    std::function<bool()> viewHasFocus;

    // --- settings
    bool readOnly = false;
    bool insertSpaces = false;
    int tabSize = 1;
    FoldHooks folds;
    ClipboardAccess clipboard;
    std::function<void()> onClipboardWriteFailed;
    // The clock of undo entries (milliseconds); tests set their own.
    std::function<qint64()> now;

private:
    struct LineEdit {
        qint64 line;
        qint64 removed;
        qint64 inserted;
        qint64 version;
    };

    // Pipeline steps.
    bool isOnBufferedLine(qint64 start, qint64 end) const;
    void initBuffer(qint64 line);
    void clearBuffer();
    void editLine(qint64 start, qint64 end, const QString &text, Selection after);
    void editRope(qint64 start, qint64 end, const QString &text, std::optional<Selection> after,
                  std::optional<QString> deleted = std::nullopt);
    void replaceRope(Rope rope, Selection selection);
    void applyUndoRedoOperation(const EditOperationPtr &entry);
    void logLineEdit(qint64 line, qint64 removed, qint64 inserted);
    void recordLineEdit(qint64 line, qint64 removed, qint64 inserted);
    void recordChange(qint64 start, const QString &deleted, const QString &inserted, Selection before, Selection after,
                      qint64 insertedChars, qint64 removedChars);
    bool recordsUndo() const { return undo_ && !undo_->isApplying(); }
    bool undoApplying() const { return undo_ && undo_->isApplying(); }
    std::optional<QChar> firstNonSpaceFrom(qint64 offset) const;
    qint64 currentTime() const;

    // Command helpers.
    void replaceRangeInternal(qint64 start, qint64 end, const QString &text,
                              std::optional<QString> deleted = std::nullopt);
    void deleteRange(qint64 start, qint64 end);
    void closeCompletion();
    void restartCompletionTimer();
    QCoro::Task<void> runCompletion();
    CompletionCaret completionCaret() const;
    void applyCompletionEdit(const CompletionEdit &edit);
    bool moveSnippetStop(int step);
    std::pair<qint64, qint64> selectedLines() const;
    QString linesText(qint64 first, qint64 last) const;
    QCoro::Task<bool> writeClipboard(QString text, bool wholeLine);
    QCoro::Task<std::optional<QString>> readClipboard();
    void moveCaret(qint64 target, bool extend);
    qint64 outOfFold(qint64 target, bool forward) const;
    bool isHidden(qint64 line) const;

    Rope rope_;
    qint64 version_ = 0;
    Selection selection_;

    Rope savedRope_;
    qint64 savedVersion_ = 0;
    qint64 savedLength_ = 0;
    mutable std::optional<std::pair<bool, qint64>> modifiedCache_;

    mutable std::optional<QString> textCache_;
    mutable qint64 textCacheVersion_ = -1;

    std::optional<qint64> bufferLine_;
    QString lineBuffer_;
    qint64 bufferChars_ = 0;
    qint64 bufferStart_ = 0;
    qint64 bufferOriginalLength_ = 0;
    bool bufferActive_ = false;
    QTimer flushTimer_;

    std::deque<LineEdit> lineEdits_;
    qint64 lineEditsFloor_ = 0;
    QuilletChange change_;
    ListenerId nextListenerId_ = 1;
    std::vector<std::pair<ListenerId, Listener>> listeners_;
    std::vector<std::pair<ListenerId, EditListener>> editListeners_;

    QPointer<UndoRedoController> undo_;
    quint64 applyId_;

    bool deletedSinceInsert_ = false;
    bool wordTyped_ = false;
    std::optional<Selection> pendingSelection_;
    std::optional<QString> lastLineCopy_;
    bool disposed_ = false;
    FoldCache foldings_;
    PackedHighlights searchHighlights_;
    std::vector<std::pair<qint64, qint64>> sortedFolds_;
    std::unique_ptr<ImeEngine> ime_;
    CompletionSession completion_;
    QTimer completionTimer_;
    int completionRuns_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace quillet
