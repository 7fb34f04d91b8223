// The render item's input: keys through the shortcut table and the plain
// editing keys, typed text, focus and the caret blink, the page scroll, and
// pointer gestures (click, Shift+click, drag, double click, gutter line
// selection, fold presses, the secondary press that asks for a context
// menu).
#include "quillet/code_area/code_field_item.h"
#include "quillet/keyboard_shortcuts.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace quillet {

void CodeFieldItem::setupInput() {
    // 1 to 0 and back, 500 ms each way.
    blink_.setDuration(2 * kBlinkMs);
    blink_.setKeyValueAt(0, 1.0);
    blink_.setKeyValueAt(0.5, 0.0);
    blink_.setKeyValueAt(1, 1.0);
    blink_.setLoopCount(-1);
    connect(&blink_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setCaretBlink(value.toDouble()); });
    pageScroll_.setDuration(kPageScrollMs);
    pageScroll_.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&pageScroll_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const double y = value.toDouble();
        setContentY(y);
        // The extent's bound ends the scroll.
        if (y < 0 || y > maxContentY())
            pageScroll_.stop();
    });
}

bool CodeFieldItem::hasSelection() const { return controller_ && !controller_->selection().isCollapsed(); }

bool CodeFieldItem::isAllSelected() const {
    if (!controller_)
        return false;
    const Selection &sel = controller_->selection();
    return sel.start() == 0 && sel.end() == controller_->length();
}

int CodeFieldItem::topLineNumber() {
    if (!renderer_ || !controller_ || controller_->lineCount() == 0)
        return 1;
    return int(renderer_->scrollbarLineNumberAt(scroll_.y()));
}

void CodeFieldItem::copy() {
    if (controller_)
        controller_->copy();
}

void CodeFieldItem::cut() {
    if (controller_ && !readOnly_)
        controller_->cut();
}

void CodeFieldItem::paste() {
    if (controller_ && !readOnly_)
        controller_->paste();
}

void CodeFieldItem::selectAll() {
    if (controller_)
        controller_->selectAll();
}

void CodeFieldItem::setFindActive(bool active) {
    if (active == findActive_)
        return;
    findActive_ = active;
    emit findActiveChanged();
}

void CodeFieldItem::resetCaretBlink() {
    blink_.stop();
    if (hasActiveFocus() && !readOnly_ && controller_) {
        setCaretBlink(1);
        blink_.start();
    } else {
        setCaretBlink(0);
    }
}

void CodeFieldItem::focusInEvent(QFocusEvent *event) {
    QQuickItem::focusInEvent(event);
    if (ime_ && !readOnly_)
        ime_->attach();
    if (renderer_)
        renderer_->hasFocus = true;
    resetCaretBlink();
    requestFrame();
}

void CodeFieldItem::focusOutEvent(QFocusEvent *event) {
    QQuickItem::focusOutEvent(event);
    if (ime_) {
        if (composing())
            controller_->ime().commitCompositionOnClose();
        ime_->detach();
    }
    if (controller_)
        controller_->hideSuggestions();
    if (renderer_)
        renderer_->hasFocus = false;
    resetCaretBlink();
    requestFrame();
}

void CodeFieldItem::scrollPage(int direction) {
    const double from =
        pageScroll_.state() == QAbstractAnimation::Running ? pageScroll_.endValue().toDouble() : scroll_.y();
    pageScroll_.stop();
    const double to = std::clamp(from + direction * kPageScroll, 0.0, maxContentY());
    pageScroll_.setStartValue(scroll_.y());
    pageScroll_.setEndValue(to);
    pageScroll_.start();
}

bool CodeFieldItem::pageScrolling() const { return pageScroll_.state() == QAbstractAnimation::Running; }

void CodeFieldItem::keyPressEvent(QKeyEvent *event) {
    if (handleKey(event))
        event->accept();
    else
        event->ignore();
}

// In this order: nothing during a composition (the input method owns the
// keys); the shortcut table, so Home, End and Ctrl+Z still work with the
// suggestion list open; the list's own keys; the plain editing keys; typed
// text.
bool CodeFieldItem::handleKey(QKeyEvent *event) {
    if (!controller_ || controller_->isDisposed() || composing())
        return false;
    if (event->type() != QEvent::KeyPress)
        return false;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // Backtab is Tab with Shift.
    const int key = event->key() == Qt::Key_Backtab ? int(Qt::Key_Tab) : event->key();
    ShortcutHooks hooks;
    hooks.readOnly = readOnly_;
    hooks.showFind = [this](bool replace) { emit findRequested(replace); };
    const std::vector<ShortcutEntry> table = shortcutActions(*controller_, hooks);
    if (const ShortcutEntry *entry = matchShortcut(table, key, modifiers)) {
        if (entry->edits && readOnly_)
            return true;
        entry->run();
        resetCaretBlink();
        return true;
    }
    if (handleSuggestionKey(key))
        return true;
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool alt = modifiers & Qt::AltModifier;
    const bool controlOrMeta = modifiers & (Qt::ControlModifier | Qt::MetaModifier);
    if (handleEditingKey(key, alt, controlOrMeta, shift)) {
        resetCaretBlink();
        return true;
    }
    // Typed text (the platform's input method delivers composed text
    // through input-method events instead).
    if (controlOrMeta || readOnly_)
        return false;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        controller_->typeText(QStringLiteral("\n"));
        resetCaretBlink();
        return true;
    }
    const QString text = event->text();
    if (text.isEmpty() ||
        std::any_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; }))
        return false;
    controller_->typeText(text);
    resetCaretBlink();
    return true;
}

// While a suggestion list with items is shown, whatever the modifiers (the
// table has taken its combinations): Up and Down move its highlight, Enter
// and Tab accept, Escape closes it.
bool CodeFieldItem::handleSuggestionKey(int key) {
    QuilletController &c = *controller_;
    if (!c.suggestions() || c.suggestions()->empty())
        return false;
    switch (key) {
    case Qt::Key_Down:
    case Qt::Key_Up:
        c.moveSuggestionSelection(key == Qt::Key_Up ? -1 : 1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
        c.acceptSuggestion();
        return true;
    case Qt::Key_Escape:
        c.hideSuggestions();
        return true;
    default:
        return false;
    }
}

// Backspace, Delete, Tab and the arrows are taken even when read-only, so
// they neither move the focus nor reach the page; Alt+Up and Alt+Down are
// left to the page, and so is Escape unless there is something for it to
// end (the find panel, a suggestion list, a snippet).
bool CodeFieldItem::handleEditingKey(int key, bool alt, bool controlOrMeta, bool shift) {
    QuilletController &c = *controller_;
    switch (key) {
    case Qt::Key_Tab:
        if (shift && !controlOrMeta) {
            if (!readOnly_ && !c.previousSnippetStop())
                c.unindent();
        } else if (!readOnly_ && !c.suggestions().has_value()) {
            if (!c.nextSnippetStop())
                c.indent();
        }
        return true;
    case Qt::Key_Backspace:
        if (!readOnly_) {
            c.backspace();
            c.hideSuggestions();
        }
        return true;
    case Qt::Key_Delete:
        if (!readOnly_) {
            c.deleteForward();
            c.hideSuggestions();
        }
        return true;
    case Qt::Key_Down:
        if (alt)
            return false;
        c.pressDownArrowKey(shift);
        return true;
    case Qt::Key_Up:
        if (alt)
            return false;
        c.pressUpArrowKey(shift);
        return true;
    case Qt::Key_Right:
        c.pressRightArrowKey(shift);
        return true;
    case Qt::Key_Left:
        c.pressLeftArrowKey(shift);
        return true;
    case Qt::Key_Home:
        c.pressHomeKey(shift);
        return true;
    case Qt::Key_End:
        c.pressEndKey(shift);
        return true;
    case Qt::Key_PageUp:
        scrollPage(-1);
        return true;
    case Qt::Key_PageDown:
        scrollPage(1);
        return true;
    case Qt::Key_Escape:
        if (!findActive_ && !c.suggestions().has_value() && !c.snippetActive())
            return false;
        c.endSnippet();
        if (findActive_)
            emit findHideRequested();
        c.hideSuggestions();
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- pointer

void CodeFieldItem::mousePressEvent(QMouseEvent *event) {
    if (!renderer_ || !controller_ || controller_->isDisposed()) {
        event->ignore();
        return;
    }
    CodeRenderer &r = *renderer_;
    const QPointF at = event->position();
    const QPointF content = r.toContent(at);
    controller_->hideSuggestions();
    if (event->buttons() == Qt::LeftButton) {
        std::optional<FoldInfo> control;
        if (at.x() >= r.gutterWidth())
            control = r.foldMarkerAt(at);
        else
            control = r.foldIconAt(at, r.lineAtY(content.y()));
        if (control && r.folding()) {
            if (r.folding()->toggleFold(r.folding()->getOrComputeFoldRange(control->startLine))) {
                foldToggledOnPress_ = true;
                event->accept();
                return;
            }
        }
    }
    if (r.pastCut(content))
        r.showWholeLines();
    if (event->buttons() == Qt::RightButton) {
        endGesture();
        emit contextMenuRequested(at);
        requestFrame();
        event->accept();
        return;
    }
    if (event->buttons() != Qt::LeftButton) {
        event->accept();
        return;
    }
    forceActiveFocus(Qt::MouseFocusReason);
    commitPreedit();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    if (at.x() >= r.gutterWidth()) {
        const qint64 offset = r.textOffsetAt(content);
        const qint64 anchor = shift ? controller_->selection().base : offset;
        dragAnchor_ = anchor;
        controller_->setSelection(Selection{anchor, offset});
    } else {
        selectLinesFromGutter(r.lineAtY(content.y()), shift);
    }
    event->accept();
}

void CodeFieldItem::mouseDoubleClickEvent(QMouseEvent *event) {
    if (!renderer_ || !controller_ || event->button() != Qt::LeftButton ||
        event->position().x() < renderer_->gutterWidth()) {
        mousePressEvent(event);
        return;
    }
    commitPreedit();
    const qint64 offset = renderer_->textOffsetAt(renderer_->toContent(event->position()));
    const Selection word = renderer_->wordAt(offset);
    dragAnchor_.reset();
    controller_->setSelection(word);
    event->accept();
}

void CodeFieldItem::mouseMoveEvent(QMouseEvent *event) {
    if (!renderer_ || !controller_)
        return;
    const QPointF content = renderer_->toContent(event->position());
    if (gutterAnchor_)
        extendGutterSelection(renderer_->lineAtY(content.y()));
    else if (dragAnchor_)
        controller_->setSelection(Selection{*dragAnchor_, renderer_->textOffsetAt(content)});
}

void CodeFieldItem::mouseReleaseEvent(QMouseEvent *event) {
    Q_UNUSED(event);
    gutterAnchor_.reset();
    if (foldToggledOnPress_) {
        foldToggledOnPress_ = false;
        return;
    }
    endGesture();
    requestFrame();
    if (controller_ && !readOnly_)
        controller_->notifyListeners();
}

void CodeFieldItem::mouseUngrabEvent() {
    gutterAnchor_.reset();
    foldToggledOnPress_ = false;
    endGesture();
}

void CodeFieldItem::endGesture() { dragAnchor_.reset(); }

void CodeFieldItem::selectLinesFromGutter(qint64 line, bool shift) {
    if (shift) {
        const qint64 base = controller_->selection().base;
        gutterAnchor_ = std::pair<qint64, qint64>{base, base};
        extendGutterSelection(line);
        return;
    }
    gutterAnchor_ = renderer_->gutterLineRange(line);
    controller_->setSelection(Selection{gutterAnchor_->first, gutterAnchor_->second});
}

void CodeFieldItem::extendGutterSelection(qint64 line) {
    if (!gutterAnchor_)
        return;
    const auto [start, end] = renderer_->gutterLineRange(line);
    if (start < gutterAnchor_->first)
        controller_->setSelection(Selection{gutterAnchor_->second, start});
    else
        controller_->setSelection(Selection{gutterAnchor_->first, end});
}

} // namespace quillet

namespace quillet {

// The input method's events become deltas over the input window; the
// composing text stays out of the document until it commits.
void CodeFieldItem::inputMethodEvent(QInputMethodEvent *event) {
    if (!controller_ || readOnly_ || !ime_) {
        event->ignore();
        return;
    }
    // A line break an input method commits on its own, with a suggestion
    // shown, accepts it as Enter would (some keyboards send no key events).
    const QString commit = event->commitString();
    if (controller_->suggestions().has_value() && !composing() && event->preeditString().isEmpty() &&
        event->replacementLength() == 0 &&
        (commit == QLatin1String("\n") || commit == QLatin1String("\r") || commit == QLatin1String("\r\n"))) {
        controller_->acceptSuggestion();
        event->accept();
        requestFrame();
        resetCaretBlink();
        return;
    }
    ime_->handle(*event);
    if (renderer_)
        renderer_->setCompositionFormats(ime_->preedit(), ime_->preeditFormats());
    event->accept();
    requestFrame();
    resetCaretBlink();
}

bool CodeFieldItem::composing() const { return controller_ && ime_ && controller_->ime().isComposing(); }

void CodeFieldItem::commitPreedit() {
    if (composing())
        controller_->ime().commitComposition();
}

} // namespace quillet
