#pragma once

// A helper client pointed at a scripted loopback server, with a valid core
// manifest, the helper path the ping must name and short time-outs.
#include "tests/helper_client/scripted_server.h"
#include "tests/support/async.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_home.h"
#include "veltrin/helper_client/helper_client.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace veltrin::test {

inline const QString kManifestDigest = QString(QStringLiteral("ab")).repeated(32);
inline const QString kHelperPath = QStringLiteral("/opt/orbelith/OrbelithHelperService");
inline const QString kSession = QStringLiteral("0123456789abcdef0123456789abcdef");

// What the helper sends back to a ping it accepts.
inline QByteArray readyPing(const QByteArray &body = kHelperPath.toUtf8() + "\n", const QByteArray &protocol = "8") {
    return httpAnswer(200, body, {{"Content-Type", "text/plain"}, {"x-orbelith-helper-protocol", protocol}});
}

class HelperClientTest : public TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        logs = std::make_unique<LogCapture>();
        manifestPath = writeFile(QStringLiteral("manifest.json"),
                                 QByteArray(R"({"coreSha256":")") + kManifestDigest.toUtf8() + R"("})");
    }
    void TearDown() override {
        logs.reset();
        TempHomeTest::TearDown();
    }

    HelperClientOptions options(std::optional<quint16> port) {
        HelperClientOptions o;
        o.publishedPort = [port] { return port; };
        o.helperUid = ::geteuid(); // the scripted server runs in this process
        o.helperPath = [] { return kHelperPath; };
        o.readCoreSha256 = [this] {
            ++manifestReads;
            return CoreManifest::readCoreSha256(manifestPath);
        };
        o.connectTimeout = std::chrono::milliseconds(200);
        o.pingTimeout = std::chrono::milliseconds(300);
        o.startTimeout = std::chrono::milliseconds(300);
        o.stopTimeout = std::chrono::milliseconds(300);
        return o;
    }

    // The HelperException a start or stop ends with.
    template <typename T> static std::optional<HelperException> failureOf(QCoro::Task<T> &&task) {
        try {
            await(std::move(task));
        } catch (const HelperException &e) {
            return e;
        }
        return std::nullopt;
    }

    std::unique_ptr<LogCapture> logs;
    QString manifestPath;
    int manifestReads = 0;
};

} // namespace veltrin::test
