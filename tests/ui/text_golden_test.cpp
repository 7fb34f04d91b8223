// Text as a user sees it: a type-scale sample in Latin, CJK and a
// monospaced line at the text scales 0.8, 1.0 and 1.4, side by side on one
// sheet per device pixel ratio (1 here, 2 in a second run of this suite), so
// that a change of font, of fallback or of the scale shows as a changed
// picture.
#include "tests/support/view/view_harness.h"
#include "veltrin/ui/theme.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHashSeed>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <gtest/gtest.h>

using namespace veltrin;

namespace {

constexpr QSize kColumn(250, 220);

const QByteArray kSample = R"(
import QtQuick
import Veltrin.Ui
Rectangle {
    width: 250; height: 220
    color: "white"
    Column {
        x: 8; y: 6
        Text { color: "#1b1b1f"; text: "Profiles"; AppText.style: AppText.Title2 }
        Text { color: "#1b1b1f"; text: "Proxy groups"; AppText.style: AppText.Headline }
        Text { color: "#1b1b1f"; text: "Quick brown fox"; AppText.style: AppText.Body }
        Text { color: "#1b1b1f"; text: "Updated 3 min ago"; AppText.style: AppText.Footnote }
        Text { color: "#1b1b1f"; text: "代理 規則 設定 설정"; AppText.style: AppText.Body }
        Text {
            color: "#1b1b1f"; text: "IP-CIDR,10.0.0.0/8"
            AppText.style: AppText.Footnote; AppText.monospaced: true
        }
    }
}
)";

ThemeProps sampleProps(double scale) {
    // A fixed Latin family (fonts-dejavu-core), so that the picture does not
    // depend on the desktop's interface font.
    return ThemeProps().copyWith({.primaryColor = 0xff6750a4,
                                  .themeMode = ThemeMode::light,
                                  .textScale = TextScale().copyWith({.enable = true, .scale = scale}),
                                  .fontFamily = QStringLiteral("DejaVu Sans")});
}

} // namespace

TEST(TextGolden, TypeScaleInLatinCjkAndMonospace) {
    // The glyph atlas of distance-field text is filled in the order of a
    // hash of the glyphs: with the process's random seed the glyphs land at
    // other places of the atlas in each run and their edges are sampled a
    // few levels apart. A fixed seed (for the hashes made from here on, such
    // as this window's glyph caches) makes the picture the same in every run.
    QHashSeed::setDeterministicGlobalSeed();
    const auto restoreSeed = qScopeGuard([] { QHashSeed::resetRandomGlobalSeed(); });
    Theme theme(nullptr);
    theme.setAnimationsAllowed(false);
    theme.setLocales({QStringLiteral("en-US")});
    theme.setProps(sampleProps(0.8));
    Theme::install(&theme);
    test::ViewHarness harness(kColumn);
    ASSERT_TRUE(harness.load(kSample));
    if (harness.softwareRendering()) {
        Theme::install(nullptr);
        GTEST_SKIP() << "no display: the software scene graph is not what users see";
    }
    const qreal ratio = harness.window()->devicePixelRatio();
    QImage sheet(QSize(kColumn.width() * 3, kColumn.height()) * ratio, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    int column = 0;
    for (const double scale : {0.8, 1.0, 1.4}) {
        theme.setProps(sampleProps(scale));
        QImage frame = harness.grab();
        ASSERT_EQ(frame.size(), kColumn * ratio);
        // Placed pixel for pixel (not at its logical size).
        frame.setDevicePixelRatio(1);
        painter.drawImage(QPoint(int(column * kColumn.width() * ratio), 0), frame);
        ++column;
    }
    painter.end();
    EXPECT_TRUE(test::matchesGolden(sheet, QStringLiteral("type-scale-dpr%1").arg(ratio), 8));
    Theme::install(nullptr);
}

// The same sheet at device pixel ratio 2: the ratio is fixed per process
// (QT_SCALE_FACTOR), so the suite runs that test again in a child process.
TEST(TextGolden, TypeScaleAtDevicePixelRatio2) {
    if (qGuiApp->devicePixelRatio() == 2) {
        GTEST_SKIP() << "this is the run at ratio 2";
    }
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "no display";
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=TextGolden.TypeScaleInLatinCjkAndMonospace")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test")) && !output.contains(QStringLiteral("SKIPPED")))
        << output.toStdString();
}
