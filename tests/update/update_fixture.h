#pragma once

// What the self-update's tests share: an Ed25519 key made in the test, a
// loopback HTTPS server whose self-signed certificate only this test
// process trusts, and a transport that sends the code host's names (and any
// other name the test gives) to that server.

#include "tests/support/async.h"
#include "tests/support/http/http_test_server.h"
#include "tests/support/temp_home.h"
#include "veltrin/common/json.h"
#include "veltrin/http/http_client.h"
#include "veltrin/http/qt_transport.h"
#include "veltrin/update/manifest.h"
#include "veltrin/update/update_errors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSslConfiguration>
#include <gtest/gtest.h>
#include <memory>
#include <openssl/evp.h>

namespace veltrin::test {

// An Ed25519 key pair made for one test.
class TestSigningKey {
public:
    TestSigningKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free) {}

    QString publicKeyBase64() const {
        unsigned char raw[32];
        size_t length = sizeof raw;
        EVP_PKEY_get_raw_public_key(key_.get(), raw, &length);
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(raw), int(length)).toBase64());
    }

    QByteArray sign(const QByteArray &message) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get());
        unsigned char signature[64];
        size_t length = sizeof signature;
        EVP_DigestSign(context.get(), signature, &length, reinterpret_cast<const unsigned char *>(message.constData()),
                       size_t(message.size()));
        return QByteArray(reinterpret_cast<const char *>(signature), int(length));
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

// The release file of this build's Debian package on x86-64.
inline const QString kDebName = QStringLiteral("Orbelith-linux-amd64.deb");

struct ManifestAsset {
    QString name;
    QString sha256;
    QString url;
};

inline QString sha256Of(const QByteArray &bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A manifest document signed with the key (extra keys merged in last).
inline Json signedManifest(const TestSigningKey &key, const QString &version, const QList<ManifestAsset> &assets,
                           const Json &extra = Json::object()) {
    QList<std::pair<QString, QString>> pairs;
    Json list = Json::array();
    for (const ManifestAsset &asset : assets) {
        pairs.append({asset.name, asset.sha256});
        list.push_back(Json{{"name", asset.name.toStdString()},
                            {"sha256", asset.sha256.toStdString()},
                            {"url", asset.url.toStdString()}});
    }
    Json document{{"version", version.toStdString()}, {"assets", list}};
    document["signature"] = key.sign(updateManifestMessage(version, pairs)).toBase64().toStdString();
    for (auto it = extra.begin(); it != extra.end(); ++it)
        document[it.key()] = it.value();
    return document;
}

// Sends requests for the mapped host names to a loopback port ("localhost",
// which the test certificate names), keeping everything else of the URL.
class HostMapTransport : public http::HttpTransport {
public:
    explicit HostMapTransport(std::shared_ptr<http::HttpTransport> inner) : inner_(std::move(inner)) {}
    void map(const QString &host, quint16 port) { ports_[host] = port; }
    std::unique_ptr<http::HttpExchange> start(const http::HttpRequest &request) override {
        requested.append(request.url);
        http::HttpRequest mapped = request;
        if (ports_.contains(request.url.host())) {
            mapped.url.setHost(QStringLiteral("localhost"));
            mapped.url.setPort(ports_[request.url.host()]);
        }
        return inner_->start(mapped);
    }
    QList<QUrl> requested;

private:
    std::shared_ptr<http::HttpTransport> inner_;
    QHash<QString, quint16> ports_;
};

class UpdateFixture : public TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        saved_ = QSslConfiguration::defaultConfiguration();
        QSslConfiguration trusting = saved_;
        trusting.addCaCertificate(testCertificate().certificate);
        QSslConfiguration::setDefaultConfiguration(trusting);
        server = std::make_unique<TestHttpServer>(true);
        // Untrusted certificates are refused: only the trusted test root passes.
        http::QtTransportOptions options;
        options.allowBadCertificate = [](const QSslCertificate &, const QString &, int) { return false; };
        transport = std::make_shared<HostMapTransport>(std::make_shared<http::QtHttpTransport>(options));
        for (const char *host : {"github.com", "objects.githubusercontent.com", "release-assets.githubusercontent.com",
                                 "updates.example", "elsewhere.example"})
            transport->map(QString::fromLatin1(host), server->port());
        client = std::make_unique<http::HttpClient>(transport);
        cacheRoot = root() + QStringLiteral("/cache/update");
        trust.clear();
    }
    void TearDown() override {
        client.reset();
        transport.reset();
        server.reset();
        QSslConfiguration::setDefaultConfiguration(saved_);
        TempHomeTest::TearDown();
    }

    ManifestVerification verification() { return ManifestVerification{{key.publicKeyBase64()}, &trust}; }

    // Every file and directory below the cache root, relative to it.
    QStringList cacheEntries() const {
        QStringList out;
        QDir root(cacheRoot);
        if (!root.exists())
            return out;
        std::function<void(const QString &)> walk = [&](const QString &dir) {
            for (const QFileInfo &info :
                 QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
                out.append(root.relativeFilePath(info.filePath()));
                if (info.isDir() && !info.isSymLink())
                    walk(info.filePath());
            }
        };
        walk(cacheRoot);
        out.sort();
        return out;
    }

    TestSigningKey key;
    ManifestTrust trust;
    std::unique_ptr<TestHttpServer> server;
    std::shared_ptr<HostMapTransport> transport;
    std::unique_ptr<http::HttpClient> client;
    QString cacheRoot;

private:
    QSslConfiguration saved_;
};

// The failure of a task that must fail, as its exception.
template <typename E, typename T> std::optional<E> failureOf(QCoro::Task<T> &&task) {
    try {
        await(std::move(task));
    } catch (const E &error) {
        return error;
    } catch (const std::exception &other) {
        ADD_FAILURE() << "failed otherwise: " << other.what();
        return std::nullopt;
    }
    ADD_FAILURE() << "did not fail";
    return std::nullopt;
}

} // namespace veltrin::test
