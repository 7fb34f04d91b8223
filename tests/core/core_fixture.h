/*
 * Sets up a core client for each test and tears it down again: SetUp() opens a transport on a
 * fresh pipe and puts the RPC client over it, and a test then starts one or more core processes
 * that connect to that pipe. The client refers to the transport, so it is built after it and
 * closed before it. Log lines are captured from before the transport opens until the last queued
 * events have run. A listener that turns each event into JSON lets tests compare deliveries by
 * value.
 */
#pragma once

#include "tests/support/log_capture.h"

// A real pipe served through libnimbrel, a real stand-in core process on it,
// and the client over the binding; log lines are captured.
#include "nimbrel/bridge/nimbrel_lib.h"
#include "tests/support/async.h"
#include "tests/support/stand_in.h"
#include "tests/support/temp_home.h"
#include "veltrin/common/app_path.h"
#include "veltrin/common/logger.h"
#include "veltrin/core/core_events.h"
#include "veltrin/core/core_rpc_client.h"
#include "veltrin/core/core_transport.h"
#include "veltrin/payloads/log_json.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <memory>
#include <mutex>

namespace veltrin::test {

// The CoreMethodException `f` raises, if any.
template <typename F> std::optional<CoreMethodException> coreErrorOf(F &&f) {
    // Only CoreMethodException is caught; another exception passes through and fails the test
    // instead of looking like no error.
    try {
        f();
    } catch (const CoreMethodException &e) {
        return e;
    }
    return std::nullopt;
}

class CoreTest : public TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        // The library is initialised once per process, so later tests in the same run skip this
        // step.
        if (!isNimbrelLibInitialized())
            await(NimbrelLib::instance().init());
        logs_ = std::make_unique<LogCapture>();
        pipeName_ = freshPipeName();
        binding_ = std::make_unique<DesktopCoreTransportBinding>(IpcCoreTransport::create(pipeName_));
        await(binding_->open());
        // The client keeps working through *binding_, so the binding has to stay alive until the
        // client is closed and reset.
        client_ = std::make_unique<CoreRpcClient>(*binding_);
    }

    void TearDown() override {
        // TearDown() also runs after a SetUp() that stopped early, so the client and the binding
        // may still be null here.
        if (client_)
            await(client_->close());
        client_.reset();
        for (auto &p : processes_) {
            // Killing only requests the end; the wait, up to three seconds for each process, keeps
            // a core from outliving its test.
            p->kill();
            p->waitForFinished(3000);
        }
        processes_.clear();
        if (binding_)
            await(binding_->close());
        binding_.reset();
        // Events still queued run while the log capture exists, so their lines end up in it.
        drainEvents();
        logs_.reset();
        TempHomeTest::TearDown();
    }

    // Starts the stand-in core on the pipe with the given scenario.
    QProcess *startCore(const QByteArray &scenario = "{}") {
        // The number of processes started so far makes the file name unique: a second core gets
        // scenario-1.json and leaves the scenario-0.json of the first untouched.
        const QString scenarioPath = writeFile(QStringLiteral("scenario-%1.json").arg(processes_.size()), scenario);
        auto p = std::make_unique<QProcess>();
        startStandInCore(*p, pipeName_, scenarioPath);
        EXPECT_TRUE(p->waitForStarted(5000));
        processes_.push_back(std::move(p));
        // The process is owned through a pointer, so this address stays valid when the vector
        // grows, until TearDown().
        return processes_.back().get();
    }

    // Starts the core and waits for its connection; gives the connection.
    TransportConnected connectCore(const QByteArray &scenario = "{}") {
        QProcess *p = startCore(scenario);
        TransportConnected c = await(binding_->waitUntilConnected(std::chrono::seconds(10)));
        // The process id proves that the connection comes from the core just started and not from
        // an earlier one on the same pipe.
        EXPECT_EQ(c.peerPid, std::optional<quint32>(quint32(p->processId())));
        return c;
    }

    // initClash with the test's home directory.
    void initCore() {
        Json args = {{"home-dir", appPath().homeDirPath().toStdString()}, {"version", 1}};
        auto ok = await(client_->invokeAs<bool>(CoreMethod::initClash, args));
        // A failed assertion leaves only this function; the calling test carries on.
        ASSERT_EQ(ok, std::optional<bool>(true));
        QDir().mkpath(spillDir());
    }

    QString spillDir() const { return home() + QStringLiteral("/responses"); }

    QString pipeName_;
    std::unique_ptr<LogCapture> logs_;
    std::unique_ptr<DesktopCoreTransportBinding> binding_;
    std::unique_ptr<CoreRpcClient> client_;
    std::vector<std::unique_ptr<QProcess>> processes_;
};

// Records every event it receives, in order.
class RecordingListener : public CoreEventListener {
public:
    // seen and payloads grow together, so the same index in both describes one event.
    QStringList seen;
    QList<Json> payloads;

    void onLog(const Log &log) override { record(QStringLiteral("log"), logToJson(log)); }
    void onDelay(const Delay &delay) override { record(QStringLiteral("delay"), delay.toJson()); }
    void onRequest(const TrackerInfo &r) override { record(QStringLiteral("request"), r.toJson()); }
    void onRequestTraffic(const RequestTraffic &t) override {
        Json j = Json::object();
        // Sorting makes the recorded JSON independent of the map's own iteration order.
        QStringList ids = t.keys();
        ids.sort();
        for (const QString &id : ids)
            j[id.toStdString()] = {t.value(id).first, t.value(id).second};
        record(QStringLiteral("requestTraffic"), j);
    }
    void onDns(const DnsQuery &d) override { record(QStringLiteral("dns"), d.toJson()); }
    void onLoaded(const QString &name) override { record(QStringLiteral("loaded"), name.toStdString()); }
    void onCrash(const QString &text) override { record(QStringLiteral("crash"), text.toStdString()); }
    void onGeoUpdate(const QString &type, bool updating, bool skipped, const std::optional<QString> &error) override {
        record(QStringLiteral("geoUpdate"), {{"type", type.toStdString()},
                                             {"updating", updating},
                                             {"skipped", skipped},
                                             {"error", error ? Json(error->toStdString()) : Json()}});
    }
    void onRouteChanged(const RouteSnapshot &r) override { record(QStringLiteral("routeChanged"), r.toJson()); }
    void onDialerLoop(const QString &text) override { record(QStringLiteral("dialerLoop"), text.toStdString()); }
    // A null payload is stored so that the two lists keep the same length.
    void onTunFailed() override { record(QStringLiteral("tunFailed"), Json()); }

private:
    // Every handler ends here, which keeps kind and payload paired.
    void record(const QString &kind, const Json &payload) {
        seen.append(kind);
        payloads.append(payload);
    }
};

} // namespace veltrin::test
