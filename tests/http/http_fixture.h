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

namespace veltrin::test {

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
