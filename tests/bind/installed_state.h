#pragma once

// A test with a real state container installed for the binding layer (no
// profile selected), and, for QML, the view harness and its texts.

#include "tests/support/view/view_harness.h"
#include "veltrin/bind/cell_registry.h"
#include "veltrin/state/profile_cells.h"

#include <QQuickItem>
#include <gtest/gtest.h>
#include <memory>

namespace veltrin::test {

class InstalledStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        container = std::make_unique<StateContainer>(
            std::vector<CellOverride>{currentProfileProvider.overrideWithValue(std::nullopt)});
        bind::installContainer(container.get());
    }
    void TearDown() override {
        harness.reset();
        bind::installContainer(nullptr);
        container.reset();
    }

    QQuickItem *load(const QByteArray &qml, QSize size = QSize(400, 400)) {
        harness = std::make_unique<ViewHarness>(size);
        return harness->load(qml);
    }
    // The text of the item named `name` below `root`.
    QString textOf(QQuickItem *root, const QString &name) const {
        QObject *item = root->findChild<QObject *>(name);
        return item ? item->property("text").toString() : QStringLiteral("<no item %1>").arg(name);
    }
    bool shows(QQuickItem *root, const QString &name, const QString &text) {
        return harness->waitFor([&] { return textOf(root, name) == text; }, 3000);
    }

    std::unique_ptr<StateContainer> container;
    std::unique_ptr<ViewHarness> harness;
};

} // namespace veltrin::test
