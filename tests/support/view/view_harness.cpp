/*
 * Collects QML warnings while a test runs and compares rendered windows with stored pictures. Log
 * messages pass through one process-wide handler that appends to the innermost live collector,
 * while the harness's own engine reports through its signal into the collector the harness holds.
 * Loading puts an item into the window and waits until it is exposed; waiting keeps requesting
 * frames. What is still in the collector at teardown fails the test, so expected warnings must be
 * taken out before that.
 */
#include "tests/support/view/view_harness.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QQmlComponent>
#include <QSGRendererInterface>
#include <QTest>

namespace veltrin::test {

namespace {

// The innermost live collector, or null when there is none. Each collector keeps the one it
// displaced, which makes a stack without a container.
QStringList *currentWarnings = nullptr;
QtMessageHandler chainedHandler = nullptr;

// A log context may carry a null category, which is read as empty and so matches nothing.
bool isQmlCategory(const char *category) {
    const QByteArray name(category ? category : "");
    return name == "qml" || name == "js" || name.startsWith("qt.qml") || name.startsWith("qt.quick");
}

// An engine that prints its warnings itself logs them in the default
// category, with the QML file's URL as the file.
bool isFromQmlFile(const char *file) {
    const QByteArray name(file ? file : "");
    return name.startsWith("qrc:/") || name.startsWith("file:/");
}

// Recording does not swallow a message: it still goes on to the handler that was there before.
void recordQmlMessages(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (currentWarnings && type != QtDebugMsg && type != QtInfoMsg &&
        (isQmlCategory(context.category) || isFromQmlFile(context.file))) {
        currentWarnings->append(message);
    }
    if (chainedHandler) {
        chainedHandler(type, context, message);
    }
}

} // namespace

// A nested collector finds this same handler already installed. Storing it as the chained one
// would make the handler call itself without end, so only the outermost collector sets the chain.
QmlWarnings::QmlWarnings() : outer_(currentWarnings) {
    currentWarnings = &warnings_;
    previousHandler_ = qInstallMessageHandler(recordQmlMessages);
    if (previousHandler_ != recordQmlMessages) {
        chainedHandler = previousHandler_;
    }
}

// Collectors must end in the reverse order of their creation, since each puts back the pointer it
// saw at its start.
QmlWarnings::~QmlWarnings() {
    currentWarnings = outer_;
    if (previousHandler_ != recordQmlMessages) {
        qInstallMessageHandler(previousHandler_);
    }
}

QStringList QmlWarnings::take() {
    QStringList out;
    out.swap(warnings_);
    return out;
}

ViewHarness::ViewHarness(QSize size) : window_(std::make_unique<QQuickWindow>()) {
    engine_.setOutputWarningsToStandardError(false);
    QObject::connect(&engine_, &QQmlEngine::warnings, [this](const QList<QQmlError> &errors) {
        for (const auto &error : errors) {
            warnings_.add(error.toString());
        }
    });
    window_->resize(size);
    window_->setColor(Qt::white);
}

// The item goes while its window still exists, and pending events run before the check, so
// warnings raised by this teardown count too.
ViewHarness::~ViewHarness() {
    root_.reset();
    window_.reset();
    QCoreApplication::processEvents();
    const QStringList left = warnings_.take();
    EXPECT_TRUE(left.isEmpty()) << "QML warnings:\n" << left.join(QLatin1Char('\n')).toStdString();
}

QQuickItem *ViewHarness::load(const QByteArray &qml) {
    QQmlComponent component(&engine_);
    // The made-up URL is the base for relative imports and the file name shown in errors.
    component.setData(qml, QUrl(QStringLiteral("qrc:/test/View.qml")));
    std::unique_ptr<QObject> object(component.create());
    if (!object) {
        ADD_FAILURE() << component.errorString().toStdString();
        return nullptr;
    }
    auto *item = qobject_cast<QQuickItem *>(object.get());
    if (!item) {
        ADD_FAILURE() << "the component's root is no Item";
        return nullptr;
    }
    // Ownership moves to the harness only after the type check; until then an early return deletes
    // the object. A second load deletes the previous item here.
    object.release();
    root_.reset(item);
    // This sets the visual parent only; the harness still owns the item.
    item->setParentItem(window_->contentItem());
    window_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    return item;
}

bool ViewHarness::softwareRendering() const {
    return window_->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
}

QImage ViewHarness::grab() { return window_->grabWindow(); }

// The condition is tested before the time, so one that already holds succeeds even with a timeout
// of 0.
bool ViewHarness::waitFor(const std::function<bool()> &done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        window_->update();
        QTest::qWait(5);
    }
    return true;
}

QStringList ViewHarness::takeWarnings() { return warnings_.take(); }

QQuickItem *firstShownNamed(QQuickItem *root, const QString &name) {
    // A hidden item ends the search of its whole subtree.
    if (!root || !root->isVisible())
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = firstShownNamed(child, name))
            return found;
    return nullptr;
}

::testing::AssertionResult matchesGoldenIn(const QString &goldenDir, const QImage &given, const QString &name,
                                           int tolerance) {
    const QImage actual = given.convertToFormat(QImage::Format_ARGB32);
    const QString goldenPath = goldenDir + QLatin1Char('/') + name + QStringLiteral(".png");
    const QString actualPath = goldenDir + QLatin1Char('/') + name + QStringLiteral(".actual.png");
    const bool update = qEnvironmentVariableIntValue("ORBELITH_UPDATE_GOLDEN") == 1;
    // A missing file gives a null image, which stays null through the conversion. The common
    // 32-bit format lets both images' rows be read as QRgb below.
    const QImage golden = QImage(goldenPath).convertToFormat(QImage::Format_ARGB32);
    QString problem;
    if (golden.isNull()) {
        problem = QStringLiteral("no golden image ") + goldenPath;
    } else if (golden.size() != actual.size()) {
        problem = QStringLiteral("size %1x%2, golden %3x%4")
                      .arg(actual.width())
                      .arg(actual.height())
                      .arg(golden.width())
                      .arg(golden.height());
    } else {
        int worst = 0;
        int differing = 0;
        for (int y = 0; y < actual.height(); ++y) {
            const auto *a = reinterpret_cast<const QRgb *>(actual.constScanLine(y));
            const auto *g = reinterpret_cast<const QRgb *>(golden.constScanLine(y));
            for (int x = 0; x < actual.width(); ++x) {
                // The channel furthest off decides: (10,20,30,255) against (12,20,33,255) gives 3,
                // which counts as differing at tolerance 2 but not at 3.
                const int d = std::max({std::abs(qRed(a[x]) - qRed(g[x])), std::abs(qGreen(a[x]) - qGreen(g[x])),
                                        std::abs(qBlue(a[x]) - qBlue(g[x])), std::abs(qAlpha(a[x]) - qAlpha(g[x]))});
                worst = std::max(worst, d);
                differing += d > tolerance ? 1 : 0;
            }
        }
        if (differing > 0) {
            problem = QStringLiteral("%1 pixels differ by more than %2 (at most %3)")
                          .arg(differing)
                          .arg(tolerance)
                          .arg(worst);
        }
    }
    if (problem.isEmpty()) {
        // A match clears the picture an earlier failure left behind.
        QFile::remove(actualPath);
        return ::testing::AssertionSuccess();
    }
    // Reached only on a mismatch, so an update run leaves golden images within tolerance
    // untouched.
    if (update) {
        QDir().mkpath(goldenDir);
        actual.save(goldenPath);
        return ::testing::AssertionSuccess() << "golden image written: " << goldenPath.toStdString();
    }
    actual.save(actualPath);
    return ::testing::AssertionFailure() << name.toStdString() << ": " << problem.toStdString()
                                         << "; actual image written to " << actualPath.toStdString();
}

} // namespace veltrin::test
