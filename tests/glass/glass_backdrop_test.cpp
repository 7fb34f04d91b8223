// The page backdrop: its scope, the checks on the picture's source and
// size, loading off the event loop and the picture under its scrim.
#include "tests/glass/glass_pixels.h"
#include "tests/support/view/view_harness.h"
#include "veltrin/glass/page_backdrop.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::glass;

namespace {

// Gives the PNG bytes of a picture with a red left half and a blue right half, so a pixel check
// can tell which part of it is shown.
QByteArray pngOf(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(QRect(QPoint(0, 0), QSize(size.width() / 2, size.height())), QColor("#d03030"));
    // The right part takes what the rounded-down left part leaves: a width of 5 splits into 2 and
    // 3. A fresh QImage holds undefined pixels, so no column may stay unpainted.
    painter.fillRect(QRect(QPoint(size.width() / 2, 0), QSize(size.width() - size.width() / 2, size.height())),
                     QColor("#3050d0"));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TEST(PageBackdrop, ScrimAlphaClampsThePercentage) {
    // The alpha is 1 - percentage / 100, so 8 gives 0.92; above 100 it stays at 0.
    EXPECT_NEAR(backdropScrimAlpha(8), 0.92, 1e-12);
    EXPECT_NEAR(backdropScrimAlpha(100), 0, 1e-12);
    EXPECT_NEAR(backdropScrimAlpha(250), 0, 1e-12);
    // The low end stops at 0.99, not 1: zero and negative values act like 1 percent.
    EXPECT_NEAR(backdropScrimAlpha(0), 0.99, 1e-12);
    EXPECT_NEAR(backdropScrimAlpha(-5), 0.99, 1e-12);
}

TEST(PageBackdrop, OnlyWebAddressesAndTheApplicationsOwnPicturesAreLoaded) {
    QTemporaryDir root;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(root.isValid() && elsewhere.isValid());
    const QString inside = root.filePath(QStringLiteral("panel.png"));
    const QString outside = elsewhere.filePath(QStringLiteral("panel.png"));
    // Both folders get the same valid picture under the same name, so location alone decides
    // between local and refused.
    for (const QString &path : {inside, outside}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pngOf({8, 8}));
    }
    using Kind = BackdropSource::Kind;
    struct Case {
        QString text;
        Kind kind;
    };
    const Case cases[] = {
        {QString(), Kind::none},
        {QStringLiteral("https://panel.example/bg.png"), Kind::remote},
        {QStringLiteral("HTTP://panel.example/bg.png"), Kind::remote},
        {QStringLiteral("https:///nohost.png"), Kind::refused},
        {QStringLiteral("ftp://panel.example/bg.png"), Kind::refused},
        {QStringLiteral("data:image/png;base64,AAAA"), Kind::refused},
        {QStringLiteral("bg.png"), Kind::refused},
        {inside, Kind::local},
        {QUrl::fromLocalFile(inside).toString(), Kind::local},
        {outside, Kind::refused},
        {root.filePath(QStringLiteral("../") + QFileInfo(elsewhere.path()).fileName() + QStringLiteral("/panel.png")),
         Kind::refused},
        {root.filePath(QStringLiteral("missing.png")), Kind::refused},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(classifyBackdropSource(c.text, root.path()).kind, c.kind) << c.text.toStdString();
    }
    // Without a root no folder counts as the application's own, so the file accepted above is
    // refused.
    EXPECT_EQ(classifyBackdropSource(inside, QString()).kind, Kind::refused);
}

TEST(PageBackdrop, DecodingCapsBytesAndPixels) {
    const QByteArray small = pngOf({40, 20});
    const auto ok = decodeBackdrop(small);
    ASSERT_TRUE(std::holds_alternative<QImage>(ok));
    EXPECT_EQ(std::get<QImage>(ok).size(), QSize(40, 20));
    BackdropLimits tight;
    tight.maxBytes = small.size() - 1;
    EXPECT_TRUE(std::holds_alternative<QString>(decodeBackdrop(small, tight)));
    BackdropLimits narrow;
    // 30 lies between the height of 20 and the width of 40, so the longer side has to be the one
    // checked.
    narrow.maxSide = 30;
    EXPECT_TRUE(std::holds_alternative<QString>(decodeBackdrop(small, narrow)));
    BackdropLimits few;
    // 40 x 20 is 800 pixels, one more than allowed.
    few.maxPixels = 799;
    EXPECT_TRUE(std::holds_alternative<QString>(decodeBackdrop(small, few)));
    EXPECT_TRUE(std::holds_alternative<QString>(decodeBackdrop(QByteArray("not a picture at all"))));
    // A picture cut short must give an error text, not a partly filled image.
    EXPECT_TRUE(std::holds_alternative<QString>(decodeBackdrop(small.left(small.size() / 2))));
}

TEST(PageBackdrop, AnAnimatedPictureShowsItsFirstFrameOnly) {
    // A 1 x 1 GIF of two frames: red, then blue.
    QByteArray gif("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13);
    // The lengths are spelled out because the data holds zero bytes, and a QByteArray made from a
    // bare literal ends at the first zero.
    gif += QByteArray("\xff\x00\x00\x00\x00\xff", 6);
    gif += QByteArray("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (char pixel : {'\x44', '\x4c'}) {
        gif += QByteArray("\x21\xf9\x04\x00\x0a\x00\x00\x00", 8);
        gif += QByteArray("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
        gif += QByteArray("\x02\x02", 2) + pixel + QByteArray("\x01\x00", 2);
    }
    gif += ';';
    QBuffer buffer(&gif);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // GIF support is a Qt plugin that an installation may lack.
    if (!reader.canRead()) {
        GTEST_SKIP() << "no GIF reader here";
    }
    // Proves that the bytes really hold two frames; with one, the colour check below would say
    // nothing.
    EXPECT_EQ(reader.imageCount(), 2);
    const auto first = decodeBackdrop(gif);
    ASSERT_TRUE(std::holds_alternative<QImage>(first));
    EXPECT_EQ(std::get<QImage>(first).pixelColor(0, 0), QColor(Qt::red));
}

TEST(PageBackdrop, ThePictureShowsUnderTheScrimAndAFailureShowsNothing) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString path = root.filePath(QStringLiteral("panel.png"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pngOf({300, 100}));
    }
    // The root is shared by all backdrops and must be set before the scene loads, because the
    // scene's source is judged against it.
    PageBackdrop::setLocalRoot(root.path());
    test::ViewHarness harness;
    QQuickItem *root_ = harness.load(QByteArray(R"(
import QtQuick
import Veltrin.Glass
Item {
    width: 160; height: 120
    PageBackdropScope.source: ")") + path.toUtf8() +
                                     R"("
    PageBackdropScope.opacityPercent: 50
    Rectangle { anchors.fill: parent; color: "white" }
    PageBackdrop {
        objectName: "backdrop"
        anchors.fill: parent
        color: "#ffffff"
        property bool present: PageBackdropScope.present
        property color header: PageBackdropScope.scrimOf("#ff102030")
    }
    Item {
        PageBackdropScope.opacityPercent: 20
        PageBackdropScope.source: ""
        Item { objectName: "bare"; property bool present: PageBackdropScope.present }
    }
}
)");
    ASSERT_TRUE(root_);
    auto *backdrop = root_->findChild<PageBackdrop *>("backdrop");
    ASSERT_TRUE(backdrop);
    // Checked before the wait below: the scope counts as present once its source is accepted,
    // whether or not the picture has been decoded.
    EXPECT_TRUE(backdrop->property("present").toBool());
    EXPECT_NEAR(backdrop->property("header").value<QColor>().alphaF(), 0.5, 2e-3);
    // The inner scope's empty source overrides the outer one, so items under it see no backdrop.
    EXPECT_FALSE(root_->findChild<QQuickItem *>("bare")->property("present").toBool());
    ASSERT_TRUE(harness.waitFor([&] { return backdrop->status() == PageBackdrop::Status::Ready; }));
    EXPECT_EQ(backdrop->picture().size(), QSize(300, 100));
    if (!harness.softwareRendering()) {
        const QImage image = harness.grab();
        // Cover: the 3:1 picture fills the height, its middle third shown:
        // red left of the centre, blue right, both half under white; the
        // scrim thins by 0.04 towards the bottom.
        const QColor top = image.pixelColor(40, 2);
        // Half white over #d03030 gives (208 + 255) / 2, about 0xe8, for red and (48 + 255) / 2,
        // about 0x98, for green and blue.
        EXPECT_TRUE(test::nearColour(top, QColor(0xe8, 0x98, 0x98), 3)) << top.name().toStdString();
        // Scaled by 1.2 the picture is 360 x 120 and loses 100 pixels on either side, which puts
        // its colour change at x = 80.
        EXPECT_GT(image.pixelColor(120, 60).blue(), image.pixelColor(120, 60).red());
        // Less white remains at the bottom, so green falls from about 152 towards 143.
        EXPECT_LT(image.pixelColor(40, 117).green(), top.green());
        EXPECT_TRUE(test::matchesGolden(image, QStringLiteral("page-backdrop"), test::kGlassTolerance));
    }
    // A source outside the application's pictures: nothing, the page works.
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath(QStringLiteral("x.png"));
    {
        QFile file(outside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pngOf({10, 10}));
    }
    qobject_cast<PageBackdropScope *>(qmlAttachedPropertiesObject<PageBackdropScope>(root_))->setSource(outside);
    // No wait here: a refused source fails at once, and the picture shown before is dropped with
    // it.
    EXPECT_EQ(backdrop->status(), PageBackdrop::Status::Failed);
    EXPECT_TRUE(backdrop->picture().isNull());
    PageBackdrop::setLocalRoot(QString());
}
