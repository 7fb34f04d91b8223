/*
 * Gives the editor tests a ready controller whose time they decide. SetUp readies the native
 * library first, then ties controller and history to one clock, so the gap between two edits is
 * whatever a test adds to it. load awaits a document, hands it to the controller and then disposes
 * of it.
 */
#pragma once

#include "nimbrel/bridge/nimbrel_lib.h"
#include "quillet/controller.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

namespace quillet::test {

inline void ensureNativeLibrary() {
    if (!veltrin::isNimbrelLibInitialized())
        veltrin::test::await(veltrin::NimbrelLib::instance().init());
}

// A controller with a loaded text, a history, a clock the test moves and
// the view's indentation settings (two spaces).
class EditorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ensureNativeLibrary();
        controller = std::make_unique<QuilletController>();
        controller->now = [this] { return clock; };
        history.now = [this] { return clock; };
        controller->insertSpaces = true;
        controller->tabSize = 2;
        controller->setUndoController(&history);
    }

    // The controller was handed a pointer to history, so it is released while that member still
    // exists.
    void TearDown() override { controller.reset(); }

    void load(const QString &text) {
        QuilletDocument doc = veltrin::test::await(QuilletDocument::fromText(text));
        controller->load(doc);
        doc.dispose();
    }

    void caretAt(qint64 offset) { controller->setSelection(Selection::collapsed(offset)); }

    qint64 caret() const { return controller->selection().extent; }

    qint64 clock = 1'000'000;
    UndoRedoController history;
    std::unique_ptr<QuilletController> controller;
};

} // namespace quillet::test
