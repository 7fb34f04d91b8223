/*
 * Turns Qt input-method events into editing deltas against a held copy of the window text, and
 * answers the input method's queries from that same copy. Between attach and detach the engine can
 * overwrite the copy through a callback. An event goes the other way: it becomes up to two deltas,
 * the result of the last one becomes the held copy, and the engine then receives the deltas.
 */
#include "quillet/code_area/ime_adapter.h"

namespace quillet {

QtImeAdapter::QtImeAdapter(ImeEngine &engine) : engine_(engine) {}

void QtImeAdapter::attach() {
    // The callback is in place before the sync below, so a state the engine sends during that call
    // already lands in held_.
    engine_.setEditingState = [this](const ImeValue &value) {
        held_ = value;
        if (onStateChanged)
            onStateChanged();
    };
    engine_.connected = true;
    if (!engine_.isComposing())
        engine_.syncToConnection();
}

void QtImeAdapter::detach() {
    engine_.connected = false;
    // The callback captures this as a raw pointer; once it is cleared the engine cannot reach the
    // adapter through it.
    engine_.setEditingState = nullptr;
}

// The text to replace is the composing range if there is one, otherwise the selection, whose ends
// may come in either order.
std::vector<ImeDelta> QtImeAdapter::deltasFor(const QInputMethodEvent &event) const {
    const QString &old = held_.text;
    const int size = int(old.size());
    int start, end;
    if (held_.composing.isComposing()) {
        start = std::min(held_.composing.start, held_.composing.end);
        end = std::max(held_.composing.start, held_.composing.end);
    } else {
        start = std::clamp(std::min(held_.base, held_.extent), 0, size);
        end = std::clamp(std::max(held_.base, held_.extent), 0, size);
    }
    // The replacement range counts from the caret (the preedit's start).
    if (event.replacementLength() > 0 || event.replacementStart() != 0) {
        // The event's range widens the one found above rather than standing in for it. With the
        // caret at 5, a start of -2 and a length of 2 give a = 3 and z = 5, so 3..5 is replaced.
        const int a = std::clamp(start + event.replacementStart(), 0, size);
        const int z = std::clamp(a + event.replacementLength(), a, size);
        start = std::min(start, a);
        end = std::max(end, z);
    }
    const QString commit = event.commitString();
    const QString preedit = event.preeditString();
    int cursor = int(preedit.size());
    for (const QInputMethodEvent::Attribute &attribute : event.attributes())
        if (attribute.type == QInputMethodEvent::Cursor)
            cursor = std::clamp(attribute.start, 0, int(preedit.size()));
    std::vector<ImeDelta> out;
    auto replace = [&out](const QString &text, int a, int b, const QString &with, int caret, ImeRange composing) {
        if (a == b && with.isEmpty() && !composing.isValid())
            return;
        if (a == b)
            out.push_back(ImeDelta::insertion(text, a, with, caret, caret, composing));
        else if (with.isEmpty())
            out.push_back(ImeDelta::deletion(text, a, b, caret, caret, composing));
        else
            out.push_back(ImeDelta::replacement(text, a, b, with, caret, caret, composing));
    };
    // Two empty strings also come here and delete the range, which removes an abandoned preedit.
    // With "xka" composing over 1..3, committing one character leaves the caret at 2; a new
    // preedit "n" then goes in at 2 and composes over 2..3.
    if (!commit.isEmpty() || preedit.isEmpty()) {
        const int caret = start + int(commit.size());
        replace(old, start, end, commit, caret, ImeRange{});
        if (!preedit.isEmpty()) {
            // The second delta's offsets count in the text the first one leaves, so it must be
            // built on that text.
            const QString after = out.empty() ? old : out.back().apply().text;
            replace(after, caret, caret, preedit, caret + cursor, ImeRange{caret, caret + int(preedit.size())});
        }
    } else {
        replace(old, start, end, preedit, start + cursor, ImeRange{start, start + int(preedit.size())});
    }
    return out;
}

void QtImeAdapter::handle(const QInputMethodEvent &event) {
    preedit_ = event.preeditString();
    preeditFormats_.clear();
    for (const QInputMethodEvent::Attribute &attribute : event.attributes()) {
        if (attribute.type != QInputMethodEvent::TextFormat || attribute.length <= 0)
            continue;
        const QTextCharFormat format = attribute.value.value<QTextFormat>().toCharFormat();
        if (format.isValid())
            preeditFormats_.append({attribute.start, attribute.length, format});
    }
    const std::vector<ImeDelta> deltas = deltasFor(event);
    if (deltas.empty())
        return;
    // held_ is updated before the engine is told, so a state the engine sets during the call is
    // not overwritten by this one.
    held_ = deltas.back().apply();
    engine_.updateWithDeltas(deltas);
}

QVariant QtImeAdapter::query(Qt::InputMethodQuery query) const {
    const int size = int(held_.text.size());
    const int extent = std::clamp(held_.extent, 0, size);
    const int base = std::clamp(held_.base, 0, size);
    switch (query) {
    case Qt::ImSurroundingText:
        return held_.text;
    case Qt::ImCursorPosition:
        return extent;
    case Qt::ImAnchorPosition:
        return base;
    case Qt::ImCurrentSelection:
        return held_.text.mid(std::min(base, extent), std::abs(extent - base));
    case Qt::ImTextBeforeCursor:
        return held_.text.left(extent);
    case Qt::ImTextAfterCursor:
        return held_.text.mid(extent);
    case Qt::ImMaximumTextLength:
        return int(ImeEngine::kHeldWindowLimit * 2);
    default:
        return {};
    }
}

} // namespace quillet
