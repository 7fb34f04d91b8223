#pragma once

// The platform's text input over a window of the document. The platform
// is shown only a window around the selection (whole lines, 2 above and 2
// below, up to 4,096 units; else the window it already holds, up to 6,144,
// while the selection stays 256 away from its edges; else 4,096 scalars
// around the caret) and sends back lists of editing deltas against it,
// which become document edits. A selection that reaches beyond the window
// is removed whole. Composing text is never put into the document: it is
// an overlay (`ImeComposition`) until the platform commits it, and
// everything committed during one composition undoes as one step; an
// interrupted composition commits the keys as typed (without syllable
// separators the input method only showed).
#include "quillet/controller.h"

#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace quillet {

struct ImeRange {
    int start = -1;
    int end = -1;
    bool isValid() const { return start >= 0 && end >= 0; }
    bool isComposing() const { return start >= 0 && end >= 0 && start != end; }
    bool operator==(const ImeRange &) const = default;
};

// What the platform holds: a text, a selection and a composing range, in
// UTF-16 positions of the text.
struct ImeValue {
    QString text;
    int base = -1;
    int extent = -1;
    ImeRange composing;
    bool operator==(const ImeValue &) const = default;
};

struct ImeDelta {
    enum class Kind { insertion, deletion, replacement, nonText };
    Kind kind = Kind::nonText;
    QString oldText;
    // insertion: start == end == the position; deletion and replacement:
    // the range of oldText.
    int start = 0;
    int end = 0;
    QString text;
    int base = -1;
    int extent = -1;
    ImeRange composing;

    bool changesText() const;
    // The value after the delta.
    ImeValue apply() const;

    static ImeDelta insertion(QString old, int at, QString text, int base, int extent, ImeRange composing = {});
    static ImeDelta deletion(QString old, int start, int end, int base, int extent, ImeRange composing = {});
    static ImeDelta replacement(QString old, int start, int end, QString text, int base, int extent,
                                ImeRange composing = {});
    static ImeDelta nonText(QString text, int base, int extent, ImeRange composing = {});
};

struct ImeComposition {
    qint64 offset = 0;
    QString composingText;
    int cursor = 0;
    QString commitText;
    bool operator==(const ImeComposition &) const = default;
};

class ImeEngine {
public:
    static constexpr qint64 kLineWindowLimit = 4096;
    static constexpr qint64 kHeldWindowLimit = 6144;
    static constexpr qint64 kHeldMargin = 256;
    static constexpr qint64 kOffsetWindow = 4096;
    static constexpr qint64 kJoinRemovalMs = 150;

    explicit ImeEngine(QuilletController &controller);

    // --- the platform side (the view connects these)
    // Sets the platform's editing state.
    std::function<void(const ImeValue &)> setEditingState;
    // Restarts the platform's input (after a commit from the editor's side).
    std::function<void()> resetConnection;
    bool connected = false;

    // --- the window
    ImeValue currentEditingValue();
    qint64 projectionStart();
    QString projectionText();
    void invalidate() { stale_ = true; }
    void invalidateAndSync();
    void syncToConnection();
    qint64 windowOffsetToGlobal(qint64 windowStart, const QString &windowText, int position) const;

    // --- platform input
    void updateWithDeltas(const std::vector<ImeDelta> &deltas);

    // --- composition
    const std::optional<ImeComposition> &composition() const { return composition_; }
    bool isComposing() const { return composition_.has_value(); }
    void commitComposition();
    void commitCompositionOnClose();
    // The selection setter with a composition in progress: commits it in
    // place and moves the new selection past the committed text.
    Selection commitAndRemapSelection(Selection selection);
    bool applyingPlatformEdit() const { return applying_; }

private:
    struct HeldWindow {
        qint64 length;
        qint64 start;
    };
    struct Lingering {
        int position;
        QString text;
    };

    void ensureProjection();
    std::optional<std::pair<qint64, qint64>> heldWindowAround(qint64 s, qint64 e) const;
    void replacePlatformWindow(const ImeValue &value, qint64 w, bool always = false);
    std::optional<Selection> selectionBeingReplaced() const;
    std::optional<Selection> selectionCutShortByWindow(qint64 w, qint64 we, std::pair<qint64, qint64> range) const;
    qint64 deleteSelectionOutsideWindow(Selection s, qint64 w, qint64 we);
    void deleteAroundWindow(qint64 start, qint64 end);
    void keepPendingSelectionAtRest(Selection previous, qint64 w, qint64 we);
    std::optional<CompoundOperationHandle> joinSelectionRemoval();
    bool editSupersededWindow(const std::vector<ImeDelta> &deltas) const;
    void retypeSupersededInsertions(const std::vector<ImeDelta> &deltas);
    void setSelectionQuietly(Selection selection);
    void maybeAcquireFocus() {}

    // composition
    std::vector<ImeDelta> handleComposition(const std::vector<ImeDelta> &deltas);
    int typingAfterComposition(const std::vector<ImeDelta> &deltas) const;
    void endCompositionBefore(const std::vector<ImeDelta> &leading, const ImeDelta &typing);
    void endCompositionAsShown();
    void processComposition(bool composing, const std::vector<ImeValue> &values, bool platformContinues = false,
                            bool resends = true);
    std::vector<ImeValue> mirrorApplying(const std::vector<ImeDelta> &deltas) const;
    void seedMirrorIfIdle();
    std::pair<int, QString> captureSelectionReplacement(std::optional<Selection> s) const;
    void reconcileCommittedToDocument(const ImeValue &value);
    void applyLingeringSelectionDeletion(int position, const QString &text);
    void finishMirrorUpdate(const ImeValue &value);
    void updateOverlayFromMirror();
    Selection mirrorSelectionInDocument(const ImeValue &value) const;
    QString interruptedCommitText(const QString &composing) const;
    void commitCompositionInPlace();
    void dropComposition();
    void replaceSpan(qint64 windowStart, const QString &from, const QString &to);

    QuilletController &c_;
    // the window
    QString projectionText_;
    qint64 projectionStart_ = 0;
    Selection projectionSelection_;
    bool stale_ = true;
    std::optional<HeldWindow> heldWindow_;
    std::optional<std::pair<int, int>> sentSelection_;
    QSet<QString> superseded_;
    std::optional<std::pair<int, qint64>> shiftedWindow_;   // (platform extent, window start)
    std::optional<std::pair<qint64, qint64>> removalStamp_; // (time, version)
    bool applying_ = false;
    // composition
    std::optional<ImeComposition> composition_;
    ImeValue mirror_;
    QString mirrorText_;
    qint64 mirrorStart_ = 0;
    std::optional<CompoundOperationHandle> imeGroup_;
    std::optional<Lingering> lingering_;
    QString typedKeys_;
    QString lastComposing_;
};

// Removes CR LF pairs, moving the positions after them back.
ImeValue withoutCrLf(const ImeValue &value);

} // namespace quillet
