#pragma once

// Qt's input-method events over the editor's input window: Qt hands the
// item preedit and commit strings with a replacement range around the
// caret (`QInputMethodEvent`) and asks for the surrounding text
// (`inputMethodQuery`); the editor's input layer works with editing deltas
// against the window the platform was shown. The adapter keeps the value
// the input method holds (the window text with its composing text, the
// selection, the composing range), turns each event into deltas against it
// and answers the queries from it.
#include "quillet/ime.h"

#include <QInputMethodEvent>
#include <QTextLayout>
#include <QVariant>

namespace quillet {

class QtImeAdapter {
public:
    explicit QtImeAdapter(ImeEngine &engine);

    // Takes what the engine sends as the platform's new state.
    void attach();
    void detach();
    // The deltas an event stands for (the held value is not changed).
    std::vector<ImeDelta> deltasFor(const QInputMethodEvent &event) const;
    void handle(const QInputMethodEvent &event);
    QVariant query(Qt::InputMethodQuery query) const;
    const ImeValue &held() const { return held_; }
    // The last event's preedit text and the formats it gave it (its
    // text-format attributes as UTF-16 ranges of that text).
    const QString &preedit() const { return preedit_; }
    const QList<QTextLayout::FormatRange> &preeditFormats() const { return preeditFormats_; }
    // Called when the engine set a new editing state (the item tells the
    // input method to re-read it).
    std::function<void()> onStateChanged;

private:
    ImeEngine &engine_;
    ImeValue held_;
    QString preedit_;
    QList<QTextLayout::FormatRange> preeditFormats_;
};

} // namespace quillet
