// The helper link's replies as the application reads them: a loopback
// server in this process answers each request with the input's bytes, and
// the helper client's ping, start and stop, or one raw exchange, read them
// (the real socket reader, head and body limits included).
// Properties: readiness never fails; start and stop fail only with
// HelperException; an exchange fails only with LoopbackHttpError; an answer
// read has a status of three digits (2xx unless any status is accepted),
// lower-case header names and a body within its bound.
#include "fuzz_support.h"
#include "veltrin/helper_client/helper_client.h"
#include "veltrin/helper_client/loopback_http.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <qcoro/qcorotask.h>

using namespace veltrin;
using namespace std::chrono_literals;

namespace {

// Answers every connection with `reply` once it has read the request's
// head and announced body, then closes.
class ReplyServer {
public:
    ReplyServer() {
        if (!server_.listen(QHostAddress::LocalHost))
            fuzz::fail("cannot listen on the loopback address");
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                auto received = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
                    received->append(socket->readAll());
                    const qsizetype end = received->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    const qsizetype length = received->toLower().indexOf("content-length:");
                    qsizetype announced = 0;
                    if (length >= 0 && length < end)
                        announced =
                            received->mid(length + 15, end - length - 15).split('\r').first().trimmed().toLongLong();
                    if (received->size() < end + 4 + announced)
                        return;
                    socket->write(reply);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    quint16 port() const { return server_.serverPort(); }
    QByteArray reply;

private:
    QTcpServer server_;
};

ReplyServer *server;
const QString kSession = QStringLiteral("0123456789abcdef0123456789abcdef");

void checkAnswer(const LoopbackHttpResponse &answer, bool anyStatus) {
    fuzz::check(answer.status >= 100 && answer.status <= 999, "a status has three digits",
                std::to_string(answer.status));
    if (!anyStatus)
        fuzz::check(answer.status >= 200 && answer.status <= 299, "a refused status fails the exchange");
    for (const auto &[name, value] : answer.headers)
        fuzz::check(name == name.toLower(), "header names are lower case", name.toStdString());
    fuzz::check(answer.body.size() <= kLoopbackHttpMaxBody, "the body is within its bound");
}

HelperClient client() {
    HelperClientOptions options;
    options.publishedPort = [] { return std::optional<quint16>(server->port()); };
    options.helperPath = [] { return QStringLiteral("/usr/lib/orbelith/OrbelithHelperService"); };
    options.readCoreSha256 = [] { return std::optional<QString>(QString(64, u'a')); };
    options.pingTimeout = 500ms;
    options.startTimeout = 500ms;
    options.stopTimeout = 500ms;
    return HelperClient(options);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    fuzz::quietProcess();
    static QCoreApplication app(*argc, *argv);
    static ReplyServer replies;
    server = &replies;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::uint8_t choice = input.byte();
    server->reply = input.restBytes();
    switch (choice % 4) {
    case 0: {
        HelperClient helper = client();
        QCoro::Task<HelperReadiness> asking = helper.readiness(std::nullopt, false);
        (void)fuzz::wait(asking);
        break;
    }
    case 1:
        try {
            HelperClient helper = client();
            QCoro::Task<HelperStartResponse> starting =
                helper.start(QStringLiteral("/run/user/1000/orbelith/VeltrinCore_1"), kSession);
            (void)fuzz::wait(starting);
        } catch (const HelperException &) {
        }
        break;
    case 2:
        try {
            HelperClient helper = client();
            QCoro::Task<HelperStopResponse> stopping = helper.stop(kSession);
            (void)fuzz::wait(stopping);
        } catch (const HelperException &) {
        }
        break;
    default: {
        LoopbackHttpRequest request;
        request.acceptAnyStatus = choice & 4;
        request.receiveTimeout = 500ms;
        try {
            QCoro::Task<LoopbackHttpResponse> sending = sendLoopbackRequest(server->port(), request);
            checkAnswer(fuzz::wait(sending), request.acceptAnyStatus);
        } catch (const LoopbackHttpError &error) {
            if (error.response())
                checkAnswer(*error.response(), true);
        }
        break;
    }
    }
    return 0;
}
