#pragma once

// A controller with a loaded text and a renderer over it, in the editor's
// font; the native library is loaded once.
#include "nimbrel/bridge/nimbrel_lib.h"
#include "quillet/code_area/code_renderer.h"
#include "quillet/controller.h"
#include "tests/support/async.h"
#include "veltrin/ui/fonts.h"

#include <QFontMetricsF>
#include <gtest/gtest.h>
#include <memory>

namespace quillet::test {

inline void prepareEditorViews() {
    static const bool ready = [] {
        veltrin::registerAppFonts();
        if (!veltrin::isNimbrelLibInitialized())
            veltrin::test::await(veltrin::NimbrelLib::instance().init());
        return true;
    }();
    (void)ready;
}

inline TextStyle editorTextStyle(double size = 14) {
    TextStyle style;
    style.fontFamily = QStringLiteral("JetBrainsMono");
    style.fontSize = size;
    return style;
}

class CodeViewFixture : public ::testing::Test {
protected:
    void SetUp() override {
        prepareEditorViews();
        controller = std::make_unique<QuilletController>();
        controller->insertSpaces = true;
        controller->tabSize = 2;
    }
    void TearDown() override {
        renderer.reset();
        controller.reset();
    }

    // Loads the text and makes a renderer (no layout pass yet).
    CodeRenderer &make(const QString &text, bool wrap = false) {
        QuilletDocument doc = veltrin::test::await(QuilletDocument::fromText(text));
        controller->load(doc);
        doc.dispose();
        renderer = std::make_unique<CodeRenderer>(*controller);
        renderer->setTextStyle(editorTextStyle());
        renderer->setLineWrap(wrap);
        return *renderer;
    }

    // Loads the text and makes a renderer over a viewport of the size.
    CodeRenderer &open(const QString &text, QSizeF viewport = QSizeF(600, 400), bool wrap = false) {
        QuilletDocument doc = veltrin::test::await(QuilletDocument::fromText(text));
        controller->load(doc);
        doc.dispose();
        renderer = std::make_unique<CodeRenderer>(*controller);
        renderer->setTextStyle(editorTextStyle());
        renderer->setLineWrap(wrap);
        renderer->viewportWidth = viewport.width();
        renderer->viewportHeight = viewport.height();
        renderer->layoutContent(viewport.width(), viewport.height());
        return *renderer;
    }

    double advance() const {
        return QFontMetricsF(editorFont(QStringLiteral("JetBrainsMono"), {}, 14)).horizontalAdvance(u'a');
    }

    std::unique_ptr<QuilletController> controller;
    std::unique_ptr<CodeRenderer> renderer;
};

} // namespace quillet::test
