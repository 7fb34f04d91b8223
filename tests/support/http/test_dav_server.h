#pragma once

// A small WebDAV server on loopback for the backup client's tests, over
// TestHttpServer: OPTIONS on the root, MKCOL of one folder (201, then 405
// once it exists), PUT and GET of files in it, kept in memory. It can ask
// for Basic or Digest (MD5, qop "auth") credentials.

#include "http_test_server.h"

#include <QMap>

namespace veltrin::test {

class TestDavServer {
public:
    enum class Auth { none, basic, digest };

    // Serves below `root` ("/dav"), folder `folder` ("Orbelith").
    explicit TestDavServer(QByteArray root = "/dav", QByteArray folder = "Orbelith",
                           QByteArray fileName = "backup.zip");

    void requireAuth(Auth auth, QString user, QString password) {
        auth_ = auth;
        user_ = std::move(user);
        password_ = std::move(password);
    }

    TestHttpServer &http() { return server_; }
    QUrl rootUrl() const { return server_.url(QString::fromLatin1(root_) + QLatin1Char('/')); }
    const QMap<QByteArray, QByteArray> &files() const { return files_; }
    bool folderExists() const { return folder_exists_; }
    void putFile(const QByteArray &name, const QByteArray &bytes) { files_.insert(name, bytes); }
    const QString nonce = QStringLiteral("dcd98b7102dd2f0e8b11d0f600bfb0c093");

private:
    std::optional<TestReply> refuseUnauthorised(const TestRequest &request) const;

    TestHttpServer server_;
    QByteArray root_;
    QByteArray folder_;
    Auth auth_ = Auth::none;
    QString user_;
    QString password_;
    bool folder_exists_ = false;
    QMap<QByteArray, QByteArray> files_;
};

} // namespace veltrin::test
