/*
 * Answers WebDAV requests from memory through three routes set up in the constructor: the root,
 * one folder below it and one file in that folder. Each handler first asks refuseUnauthorised,
 * which gives a finished 401 or nothing, and then picks its answer by method. The handlers share
 * folder_exists_ and files_, so a PUT succeeds once an MKCOL has made the folder. The credentials
 * are read at each request, so a test can change them between two requests.
 */
#include "test_dav_server.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace veltrin::test {

namespace {

QString md5Hex(const QString &text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// A value is quoted (group 2) or bare (group 3): nc=00000001, uri="/dav/" gives both values
// without quotes. When a key comes twice, the later value replaces the earlier one.
QMap<QString, QString> digestParameters(const QString &value) {
    QMap<QString, QString> out;
    static const QRegularExpression p(QStringLiteral("(\\w+)=(?:\"((?:[^\"\\\\]|\\\\.)*)\"|([^\\s,]+))"));
    for (auto it = p.globalMatch(value); it.hasNext();) {
        const auto m = it.next();
        // An empty quoted value still has a start position, while a group that took no part gives
        // -1; testing the text for emptiness would mix up the two.
        QString v = m.capturedStart(2) >= 0 ? m.captured(2) : m.captured(3);
        v.replace(QRegularExpression(QStringLiteral("\\\\(.)")), QStringLiteral("\\1"));
        out.insert(m.captured(1), v);
    }
    return out;
}

} // namespace

TestDavServer::TestDavServer(QByteArray root, QByteArray folder, QByteArray fileName)
    : root_(std::move(root)), folder_(std::move(folder)) {
    server_.route(root_ + '/', [this](const TestRequest &r) {
        if (auto refused = refuseUnauthorised(r))
            return *refused;
        if (r.method != "OPTIONS")
            return TestReply::text(405, "");
        TestReply reply = TestReply::text(200, "");
        reply.headers.emplaceBack(QByteArray("DAV"), "1, 2");
        reply.headers.emplaceBack(QByteArray("Allow"), "OPTIONS, MKCOL, PUT, GET");
        return reply;
    });
    server_.route(root_ + '/' + folder_ + '/', [this](const TestRequest &r) {
        if (auto refused = refuseUnauthorised(r))
            return *refused;
        if (r.method != "MKCOL")
            return TestReply::text(405, "");
        if (folder_exists_)
            return TestReply::text(405, "exists");
        folder_exists_ = true;
        return TestReply::text(201, "");
    });
    const QByteArray filePath = root_ + '/' + folder_ + '/' + fileName;
    server_.route(filePath, [this, fileName](const TestRequest &r) {
        if (auto refused = refuseUnauthorised(r))
            return *refused;
        if (r.method == "PUT") {
            if (!folder_exists_)
                return TestReply::text(409, "no folder");
            // Looked up before the insert, which would make a first PUT seem a replacement: the
            // first answers 201, the next 204.
            const bool existed = files_.contains(fileName);
            files_.insert(fileName, r.body);
            return TestReply::text(existed ? 204 : 201, "");
        }
        if (r.method == "GET") {
            if (!files_.contains(fileName))
                return TestReply::text(404, "");
            return TestReply::text(200, files_.value(fileName));
        }
        return TestReply::text(405, "");
    });
}

std::optional<TestReply> TestDavServer::refuseUnauthorised(const TestRequest &request) const {
    if (auth_ == Auth::none)
        return std::nullopt;
    const QString given = QString::fromLatin1(request.header("authorization").value_or(QByteArray()));
    if (auth_ == Auth::basic) {
        // User "u" with password "p" gives "Basic dTpw"; the comparison is exact, the scheme's
        // case included.
        const QString expected =
            QStringLiteral("Basic ") + QString::fromLatin1((user_ + ':' + password_).toUtf8().toBase64());
        if (given == expected)
            return std::nullopt;
        TestReply reply = TestReply::text(401, "");
        reply.headers.emplaceBack(QByteArray("WWW-Authenticate"), "Basic realm=\"dav\"");
        return reply;
    }
    if (given.startsWith(QStringLiteral("Digest "))) {
        const auto p = digestParameters(given.mid(7));
        const QString ha1 = md5Hex(user_ + QStringLiteral(":dav@test:") + password_);
        const QString ha2 = md5Hex(QString::fromLatin1(request.method) + ':' + p.value(QStringLiteral("uri")));
        // The hash is built for qop auth whatever the client names, so an auth-int answer does not
        // match. It also uses the client's own uri, so the uri is compared with the request target
        // below; otherwise a header made for another path would pass.
        const QString expected = md5Hex(ha1 + ':' + nonce + ':' + p.value(QStringLiteral("nc")) + ':' +
                                        p.value(QStringLiteral("cnonce")) + QStringLiteral(":auth:") + ha2);
        if (p.value(QStringLiteral("username")) == user_ && p.value(QStringLiteral("nonce")) == nonce &&
            p.value(QStringLiteral("uri")) == QString::fromLatin1(request.target) &&
            p.value(QStringLiteral("response")) == expected)
            return std::nullopt;
    }
    // Reached without a Digest header or with one that fails. Basic comes first in the offer but
    // is not accepted in this mode, so a client must pick the second challenge to get in.
    TestReply reply = TestReply::text(401, "");
    reply.headers.emplaceBack(QByteArray("WWW-Authenticate"), "Basic realm=\"dav@test\"");
    reply.headers.emplaceBack(QByteArray("WWW-Authenticate"),
                              "Digest realm=\"dav@test\", qop=\"auth,auth-int\", nonce=\"" + nonce.toLatin1() +
                                  "\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"");
    return reply;
}

} // namespace veltrin::test
