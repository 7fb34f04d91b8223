#pragma once

// The application's entry to the native library libnimbrel.so: loading and
// the content-hash check (NimbrelLib), the API object with one method per
// call (NimbrelLibApi), and the public operations of the IPC server, hotkey
// and script calls.
#include "nimbrel/bridge/nimbrel_records.h"
#include "nimbrel/bridge/nimbrel_runtime.h"

#include <QList>
#include <QString>
#include <memory>
#include <qcoro/qcorotask.h>

namespace veltrin {

class NimbrelLibApi;

// Handle of one pipe server inside the library. Created by bind(), stopped by
// close(); the reference is released by dispose() or when the last copy of
// the handle goes away.
class IpcServer {
public:
    static QCoro::Task<IpcServer> bind(const QString &name);

    QCoro::Task<void> close();
    std::shared_ptr<NativeStream<IpcEvent>> events();
    void send(const QByteArray &data);

    void dispose();
    bool isDisposed() const;
    std::uint64_t address() const;
    std::int32_t externalSize() const;

    // An empty handle (what an awaited result starts as); every operation
    // on it fails.
    IpcServer() = default;
    IpcServer(std::shared_ptr<NimbrelLibApi> api, std::shared_ptr<NativeHandle> handle)
        : api_(std::move(api)), handle_(std::move(handle)) {}

    NativeHandle &handle() const;

private:
    std::shared_ptr<NimbrelLibApi> api_;
    std::shared_ptr<NativeHandle> handle_;
};

// One method per native call of the IPC server, hotkey and script groups,
// plus the start-up call. The editor calls join with the editor.
class NimbrelLibApi {
public:
    virtual ~NimbrelLibApi() = default;

    virtual QCoro::Task<IpcServer> ipcServerBind(const QString &name) = 0;
    virtual QCoro::Task<void> ipcServerClose(IpcServer &server) = 0;
    virtual std::shared_ptr<NativeStream<IpcEvent>> ipcServerEvents(IpcServer &server) = 0;
    virtual void ipcServerSend(IpcServer &server, const QByteArray &data) = 0;
    virtual QCoro::Task<QString> evaluateScript(const QString &script, const QString &config) = 0;
    virtual std::shared_ptr<NativeStream<quint32>> hotKeyEvents() = 0;
    virtual QCoro::Task<QList<HotKeyFailure>> setHotKeys(const QList<HotKeySpec> &specs) = 0;
    virtual QCoro::Task<void> initApp() = 0;
};

// Turns each call into its function id and argument buffer and decodes the
// reply. The argument encoders are public so their bytes can be checked.
class NimbrelLibApiImpl : public NimbrelLibApi, public std::enable_shared_from_this<NimbrelLibApiImpl> {
public:
    explicit NimbrelLibApiImpl(std::shared_ptr<NimbrelLibWire> wire) : wire_(std::move(wire)) {}

    QCoro::Task<IpcServer> ipcServerBind(const QString &name) override;
    QCoro::Task<void> ipcServerClose(IpcServer &server) override;
    std::shared_ptr<NativeStream<IpcEvent>> ipcServerEvents(IpcServer &server) override;
    void ipcServerSend(IpcServer &server, const QByteArray &data) override;
    QCoro::Task<QString> evaluateScript(const QString &script, const QString &config) override;
    std::shared_ptr<NativeStream<quint32>> hotKeyEvents() override;
    QCoro::Task<QList<HotKeyFailure>> setHotKeys(const QList<HotKeySpec> &specs) override;
    QCoro::Task<void> initApp() override;

    static NimbrelBytes encodeText(const QString &text);
    static NimbrelBytes encodeScriptArgs(const QString &script, const QString &config);
    static NimbrelBytes encodeHotKeySpecs(const QList<HotKeySpec> &specs);

    // Reply decoders of each result kind.
    static QString decodeTextReply(const QByteArray &reply);
    static QList<HotKeyFailure> decodeHotKeyFailuresReply(const QByteArray &reply);
    static void decodeEmptyReply(const QByteArray &reply, bool hasTextError);
    // The address and external size of a handle result.
    static std::pair<std::uint64_t, std::int32_t> decodeHandleReply(const QByteArray &reply);

private:
    std::shared_ptr<NimbrelLibWire> wire_;
};

// The process-wide entry point. init() loads the library beside the
// executable, checks its content hash, installs the runtime and runs the
// library's start-up call; every operation before that fails with a state
// error and sends nothing.
class NimbrelLib {
public:
    static NimbrelLib &instance();

    NimbrelLib() = default;
    NimbrelLib(const NimbrelLib &) = delete;
    NimbrelLib &operator=(const NimbrelLib &) = delete;

    QCoro::Task<void> init();
    bool isInitialized() const { return api_ != nullptr; }

    // Raises NimbrelStateError when init() has not installed the state.
    NimbrelLibApi &api() const;
    std::shared_ptr<NimbrelLibApi> sharedApi() const;

    // The library file: libnimbrel.so beside the executable, never a path
    // relative to the working directory.
    QString libraryPath() const;
    // Tests only: load the library from another absolute path.
    void setLibraryPathForTesting(const QString &path) { testPath_ = path; }

private:
    std::shared_ptr<NimbrelLibApiImpl> api_;
    QString testPath_;
    bool initStarted_ = false;
};

bool isNimbrelLibInitialized();

// Top-level operations over NimbrelLib::instance().
QCoro::Task<QString> evaluateScript(const QString &script, const QString &config);
QCoro::Task<QList<HotKeyFailure>> setHotKeys(const QList<HotKeySpec> &specs);
std::shared_ptr<NativeStream<quint32>> hotKeyEvents();

} // namespace veltrin
