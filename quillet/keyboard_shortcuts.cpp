/*
 * Builds the key table for one controller and finds the entry for a key press. shortcutActions
 * makes the table from the controller and the hooks; matchShortcut walks it with the pressed key
 * and modifiers, asking the activators of each entry in turn. The caller runs the entry it gets
 * back. Nothing here looks at the edits flag, so a read-only editor has to test it before calling
 * run.
 */
#include "quillet/keyboard_shortcuts.h"

#include "quillet/controller.h"

namespace quillet {

// The masked bits become plain booleans and must equal the wanted state, so Control+Shift+Left
// fails the Control+Left activator. Other modifier bits, such as the keypad one, are not tested.
bool ShortcutActivator::accepts(int pressedKey, Qt::KeyboardModifiers modifiers) const {
    return pressedKey == key && bool(modifiers & Qt::ControlModifier) == control &&
           bool(modifiers & Qt::ShiftModifier) == shift && bool(modifiers & Qt::AltModifier) == alt &&
           bool(modifiers & Qt::MetaModifier) == meta;
}

bool AnyShortcutActivator::accepts(int pressedKey, Qt::KeyboardModifiers modifiers) const {
    for (const ShortcutActivator &activator : activators)
        if (activator.accepts(pressedKey, modifiers))
            return true;
    return false;
}

const ShortcutEntry *matchShortcut(const std::vector<ShortcutEntry> &table, int key, Qt::KeyboardModifiers modifiers) {
    // An entry without keys is skipped before the optional is read. The result points into the
    // table, so it dangles once the table is destroyed or reallocated.
    for (const ShortcutEntry &entry : table)
        if (entry.keys && entry.keys->accepts(key, modifiers))
            return &entry;
    return nullptr;
}

namespace {

// The fields are positional: key, control, shift. Alt and Meta stay false, so holding either
// prevents a match.
AnyShortcutActivator ctrl(int key, bool shift = false) { return {{ShortcutActivator{key, true, shift}}}; }
AnyShortcutActivator shift(int key) { return {{ShortcutActivator{key, false, true}}}; }
AnyShortcutActivator plain(int key) { return {{ShortcutActivator{key}}}; }

} // namespace

std::vector<ShortcutEntry> shortcutActions(QuilletController &c, const ShortcutHooks &hooks) {
    // The actions keep this raw pointer, so the controller must outlive the table.
    QuilletController *p = &c;
    // Holds its own copy of the hooks, as the actions run after this function has returned. With
    // showFind empty the key still matches but does nothing.
    auto find = [hooks](bool replace) {
        if (hooks.showFind)
            hooks.showFind(replace);
    };
    // Fixed when the table is built, so a change of read-only state needs a new table. When true,
    // Control+H opens the panel without the replace row.
    const bool readOnly = hooks.readOnly;
    return {
        {true, ctrl(Qt::Key_D), [p] { p->duplicateLine(); }},
        {true, ctrl(Qt::Key_Backspace), [p] { p->deleteWordBackward(); }},
        {true, ctrl(Qt::Key_Delete), [p] { p->deleteWordForward(); }},
        {false, ctrl(Qt::Key_Left), [p] { p->moveWordLeft(); }},
        {false, ctrl(Qt::Key_Right), [p] { p->moveWordRight(); }},
        {false, ctrl(Qt::Key_Home), [p] { p->pressDocumentHomeKey(); }},
        {false, ctrl(Qt::Key_Home, true), [p] { p->pressDocumentHomeKey(true); }},
        {false, ctrl(Qt::Key_End), [p] { p->pressDocumentEndKey(); }},
        {false, ctrl(Qt::Key_End, true), [p] { p->pressDocumentEndKey(true); }},
        {false, ctrl(Qt::Key_F), [find] { find(false); }},
        {false, ctrl(Qt::Key_H), [find, readOnly] { find(!readOnly); }},
        {true, ctrl(Qt::Key_Up, true), [p] { p->moveLineUp(); }},
        {true, ctrl(Qt::Key_Down, true), [p] { p->moveLineDown(); }},
        {false, ctrl(Qt::Key_Left, true), [p] { p->moveWordLeft(true); }},
        {false, ctrl(Qt::Key_Right, true), [p] { p->moveWordRight(true); }},
        {false, shift(Qt::Key_Right), [p] { p->pressRightArrowKey(true); }},
        {false, shift(Qt::Key_Left), [p] { p->pressLeftArrowKey(true); }},
        {false, shift(Qt::Key_Up), [p] { p->pressUpArrowKey(true); }},
        {false, shift(Qt::Key_Down), [p] { p->pressDownArrowKey(true); }},
        {false, shift(Qt::Key_Home), [p] { p->pressHomeKey(true); }},
        {false, shift(Qt::Key_End), [p] { p->pressEndKey(true); }},
        {false, plain(Qt::Key_Home), [p] { p->pressHomeKey(); }},
        {false, plain(Qt::Key_End), [p] { p->pressEndKey(); }},
        // Bound to no key on the desktop.
        {true, std::nullopt, [p] { p->deleteToLineStart(); }},
        {false, ctrl(Qt::Key_C), [p] { p->copy(); }},
        {true, ctrl(Qt::Key_X), [p] { p->cut(); }},
        {true, ctrl(Qt::Key_V), [p] { p->paste(); }},
        {false, ctrl(Qt::Key_A), [p] { p->selectAll(); }},
        {true, ctrl(Qt::Key_Z),
         [p] {
             // The history may be null; the key matches even when there is nothing to undo.
             if (UndoRedoController *history = p->undoController(); history && history->canUndo())
                 history->undo();
         }},
        {true, AnyShortcutActivator{{ShortcutActivator{Qt::Key_Y, true}, ShortcutActivator{Qt::Key_Z, true, true}}},
         [p] {
             if (UndoRedoController *history = p->undoController(); history && history->canRedo())
                 history->redo();
         }},
    };
}

} // namespace quillet
