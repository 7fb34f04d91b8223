#pragma once

// A form or row of the entry editors in a real window, over a state
// container: what the window tests click, type and find (shown items by
// name in the order a user sees them, an item by its text), with reduced
// motion and English texts.
#include "state_view_fixture.h"
#include "veltrin/kit/motion.h"
#include "veltrin/l10n/app_localizations.h"

#include <QTest>
#include <algorithm>

namespace veltrin::test {

class EntryFormTest : public StateViewFixture {
protected:
    void SetUp() override {
        StateViewFixture::SetUp();
        AppLocalizations::load(l10n::AppLocale(QStringLiteral("en")));
        kit::Motion::instance()->setReduced(true);
    }
    void TearDown() override {
        kit::Motion::instance()->setReduced(false);
        StateViewFixture::TearDown();
    }
    QObject *host() const { return itemNamed("host"); }
    // The shown items named `name`, top to bottom.
    QList<QQuickItem *> named(const QString &name) const {
        QList<QQuickItem *> out;
        collect(harness->window()->contentItem(), name, out);
        std::stable_sort(out.begin(), out.end(), [](QQuickItem *a, QQuickItem *b) {
            return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
        });
        return out;
    }
    // The shown item under `root` whose `text` is `text`.
    static QQuickItem *withText(QQuickItem *root, const QString &text) {
        if (!root || !root->isVisible())
            return nullptr;
        if (root->property("text").toString() == text)
            return root;
        for (QQuickItem *child : root->childItems())
            if (QQuickItem *found = withText(child, text))
                return found;
        return nullptr;
    }
    void click(QQuickItem *item) {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(harness->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        QCoreApplication::processEvents();
    }
    void type(const QString &text) {
        for (QChar c : text)
            QTest::keyClick(harness->window(), c.toLatin1());
        QCoreApplication::processEvents();
    }

private:
    static void collect(QQuickItem *root, const QString &name, QList<QQuickItem *> &out) {
        if (!root || !root->isVisible())
            return;
        if (root->objectName() == name)
            out.append(root);
        for (QQuickItem *child : root->childItems())
            collect(child, name, out);
    }
};

} // namespace veltrin::test
