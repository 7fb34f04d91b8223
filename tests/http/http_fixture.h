#pragma once

#include "tests/support/async.h"
#include "tests/support/http/http_test_server.h"
#include "tests/support/temp_home.h"
#include "veltrin/http/http_client.h"
#include "veltrin/http/http_errors.h"
#include "veltrin/http/network_failure.h"
#include "veltrin/http/qt_transport.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/l10n/locale_names.h"

#include <gtest/gtest.h>
#include <memory>
#include <zlib.h>

namespace veltrin::test {

// A gzip stream of `data` (best compression, so a large run stays small).
inline QByteArray gzipOf(const QByteArray &data) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&z, uLong(data.size()))) + 64, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

inline const AppLocalizations &englishTexts() {
    static const std::shared_ptr<const AppLocalizations> texts = AppLocalizations::load(l10n::AppLocale("en"));
    (void)currentAppLocalizations();
    return *texts;
}

// A client over a Qt transport whose rules the test sets.
class HttpFixture : public TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        englishTexts();
        http::QtTransportOptions options;
        options.proxyDecision = [this](const QUrl &) { return proxyDecision; };
        options.allowBadCertificate = [this](const QSslCertificate &, const QString &, int) {
            return acceptBadCertificates;
        };
        transport = std::make_shared<http::QtHttpTransport>(options);
        client = std::make_unique<http::HttpClient>(transport);
    }

    http::HttpResponse get(const QUrl &url, http::RequestOptions options = {}) {
        return await(client->get(url, options));
    }

    // The failure of a request that must fail.
    std::exception_ptr failureOf(const QUrl &url, http::RequestOptions options = {}) {
        try {
            get(url, options);
        } catch (...) {
            return std::current_exception();
        }
        ADD_FAILURE() << "the request did not fail";
        return nullptr;
    }

    QString messageOf(std::exception_ptr failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &e) {
            return http::networkErrorMessage(e, englishTexts()).value_or(QStringLiteral("<none>: ") + e.what());
        }
    }

    QString proxyDecision = QStringLiteral("DIRECT");
    bool acceptBadCertificates = false;
    std::shared_ptr<http::QtHttpTransport> transport;
    std::unique_ptr<http::HttpClient> client;
};

} // namespace veltrin::test
