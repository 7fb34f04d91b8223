#pragma once

// The application's entry to the native library libnimbrel.so: loading and
// the content-hash check (NimbrelLib), the API object with one method per
// call (NimbrelLibApi), and the public operations of the IPC server, hotkey,
// script and editor calls.
#include "nimbrel/bridge/nimbrel_records.h"
#include "nimbrel/bridge/nimbrel_runtime.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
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
    // The client socket is read on the calling thread from now on: watch
    // the descriptor given (-1: no client) and call pump() when it is
    // readable; pump() gives the descriptor to go on watching (-1 once the
    // client is gone). Events still arrive through events().
    int readOnCaller();
    int pump();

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

// Handle of one rope (a text in the library's persistent rope). Offsets and
// lengths count Unicode scalar values; lines are separated by LF and a
// line's text never includes its break. Changed only by insert() and
// remove(); snapshot() gives an independent copy. Copies of a RopeBridge
// share one native reference, released by dispose() or with the last copy.
class RopeBridge {
public:
    static RopeBridge create(const QString &text);
    // Raise EditorOpenError (notUtf8; openFile also notFound, unreadable).
    static QCoro::Task<RopeBridge> fromUtf8(const QByteArray &bytes);
    static QCoro::Task<RopeBridge> openFile(const QString &path);

    quint64 lenChars() const;
    quint64 lenLines() const;
    QString line(quint64 line) const;
    quint64 lineToChar(quint64 line) const;
    quint64 charToLine(quint64 offset) const;
    QString slice(quint64 start, quint64 end) const;
    QString getText() const;
    QStringList cachedLinesRange(quint64 start, quint64 end) const;
    void insert(quint64 offset, const QString &text);
    void remove(quint64 start, quint64 end);
    RopeBridge snapshot() const;
    bool sameText(const RopeBridge &other, quint64 spliceStart, quint64 spliceLength, const QString &spliceText) const;
    QCoro::Task<QByteArray> utf8Bytes() const;

    void dispose();
    bool isDisposed() const;
    std::uint64_t address() const;
    std::int32_t externalSize() const;

    RopeBridge() = default;
    RopeBridge(std::shared_ptr<NimbrelLibApi> api, std::shared_ptr<NativeHandle> handle)
        : api_(std::move(api)), handle_(std::move(handle)) {}

    NativeHandle &handle() const;
    NimbrelLibApi &api() const;

private:
    std::shared_ptr<NimbrelLibApi> api_;
    std::shared_ptr<NativeHandle> handle_;
};

// A rope built from UTF-8 bytes that arrive in chunks, validated as a whole
// by finish().
class RopeUpload {
public:
    static RopeUpload create(quint64 totalLength);

    QCoro::Task<void> push(const QByteArray &chunk);
    // Raises EditorOpenError (notUtf8) when the bytes are not UTF-8.
    QCoro::Task<RopeBridge> finish();

    void dispose();
    bool isDisposed() const;

    RopeUpload() = default;
    RopeUpload(std::shared_ptr<NimbrelLibApi> api, std::shared_ptr<NativeHandle> handle)
        : api_(std::move(api)), handle_(std::move(handle)) {}

    NativeHandle &handle() const;

private:
    std::shared_ptr<NimbrelLibApi> api_;
    std::shared_ptr<NativeHandle> handle_;
};

// One method per native call, plus the start-up call.
class NimbrelLibApi {
public:
    virtual ~NimbrelLibApi() = default;

    virtual QCoro::Task<IpcServer> ipcServerBind(const QString &name) = 0;
    virtual QCoro::Task<void> ipcServerClose(IpcServer &server) = 0;
    virtual std::shared_ptr<NativeStream<IpcEvent>> ipcServerEvents(IpcServer &server) = 0;
    virtual void ipcServerSend(IpcServer &server, const QByteArray &data) = 0;
    virtual int ipcServerReadOnCaller(IpcServer &server) = 0;
    virtual int ipcServerPump(IpcServer &server) = 0;
    virtual QCoro::Task<QString> evaluateScript(const QString &script, const QString &config) = 0;
    virtual std::shared_ptr<NativeStream<quint32>> hotKeyEvents() = 0;
    virtual QCoro::Task<QList<HotKeyFailure>> setHotKeys(const QList<HotKeySpec> &specs) = 0;
    virtual QCoro::Task<void> initApp() = 0;

    // The editor group.
    virtual RopeBridge ropeBridgeCreate(const QString &text) = 0;
    virtual QCoro::Task<RopeBridge> ropeBridgeFromUtf8(const QByteArray &bytes) = 0;
    virtual QCoro::Task<RopeBridge> ropeBridgeOpenFile(const QString &path) = 0;
    virtual quint64 ropeBridgeLenChars(const RopeBridge &rope) = 0;
    virtual quint64 ropeBridgeLenLines(const RopeBridge &rope) = 0;
    virtual QString ropeBridgeLine(const RopeBridge &rope, quint64 line) = 0;
    virtual quint64 ropeBridgeLineToChar(const RopeBridge &rope, quint64 line) = 0;
    virtual quint64 ropeBridgeCharToLine(const RopeBridge &rope, quint64 offset) = 0;
    virtual QString ropeBridgeSlice(const RopeBridge &rope, quint64 start, quint64 end) = 0;
    virtual QString ropeBridgeGetText(const RopeBridge &rope) = 0;
    virtual QStringList ropeBridgeCachedLinesRange(const RopeBridge &rope, quint64 start, quint64 end) = 0;
    virtual void ropeBridgeInsert(const RopeBridge &rope, quint64 offset, const QString &text) = 0;
    virtual void ropeBridgeRemove(const RopeBridge &rope, quint64 start, quint64 end) = 0;
    virtual RopeBridge ropeBridgeSnapshot(const RopeBridge &rope) = 0;
    virtual bool ropeBridgeSameText(const RopeBridge &rope, const RopeBridge &other, quint64 spliceStart,
                                    quint64 spliceLength, const QString &spliceText) = 0;
    virtual QCoro::Task<QByteArray> ropeBridgeUtf8Bytes(const RopeBridge &rope) = 0;
    virtual RopeUpload ropeUploadNew(quint64 totalLength) = 0;
    virtual QCoro::Task<void> ropeUploadPush(const RopeUpload &upload, const QByteArray &chunk) = 0;
    virtual QCoro::Task<RopeBridge> ropeUploadFinish(const RopeUpload &upload) = 0;
    virtual QCoro::Task<QList<NimbrelFoldRange>> foldsComputeAll(const RopeBridge &rope, quint32 tabSize) = 0;
    virtual std::optional<quint64> foldsFindMatchingBracket(const RopeBridge &rope, quint64 offset) = 0;
    virtual QList<GuideBlock> guidesComputeViewport(const RopeBridge &rope, quint64 firstLine, quint64 lastLine,
                                                    quint32 tabSize) = 0;
    virtual QCoro::Task<QStringList> wordsExtract(const RopeBridge &rope) = 0;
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
    int ipcServerReadOnCaller(IpcServer &server) override;
    int ipcServerPump(IpcServer &server) override;
    QCoro::Task<QString> evaluateScript(const QString &script, const QString &config) override;
    std::shared_ptr<NativeStream<quint32>> hotKeyEvents() override;
    QCoro::Task<QList<HotKeyFailure>> setHotKeys(const QList<HotKeySpec> &specs) override;
    QCoro::Task<void> initApp() override;

    RopeBridge ropeBridgeCreate(const QString &text) override;
    QCoro::Task<RopeBridge> ropeBridgeFromUtf8(const QByteArray &bytes) override;
    QCoro::Task<RopeBridge> ropeBridgeOpenFile(const QString &path) override;
    quint64 ropeBridgeLenChars(const RopeBridge &rope) override;
    quint64 ropeBridgeLenLines(const RopeBridge &rope) override;
    QString ropeBridgeLine(const RopeBridge &rope, quint64 line) override;
    quint64 ropeBridgeLineToChar(const RopeBridge &rope, quint64 line) override;
    quint64 ropeBridgeCharToLine(const RopeBridge &rope, quint64 offset) override;
    QString ropeBridgeSlice(const RopeBridge &rope, quint64 start, quint64 end) override;
    QString ropeBridgeGetText(const RopeBridge &rope) override;
    QStringList ropeBridgeCachedLinesRange(const RopeBridge &rope, quint64 start, quint64 end) override;
    void ropeBridgeInsert(const RopeBridge &rope, quint64 offset, const QString &text) override;
    void ropeBridgeRemove(const RopeBridge &rope, quint64 start, quint64 end) override;
    RopeBridge ropeBridgeSnapshot(const RopeBridge &rope) override;
    bool ropeBridgeSameText(const RopeBridge &rope, const RopeBridge &other, quint64 spliceStart, quint64 spliceLength,
                            const QString &spliceText) override;
    QCoro::Task<QByteArray> ropeBridgeUtf8Bytes(const RopeBridge &rope) override;
    RopeUpload ropeUploadNew(quint64 totalLength) override;
    QCoro::Task<void> ropeUploadPush(const RopeUpload &upload, const QByteArray &chunk) override;
    QCoro::Task<RopeBridge> ropeUploadFinish(const RopeUpload &upload) override;
    QCoro::Task<QList<NimbrelFoldRange>> foldsComputeAll(const RopeBridge &rope, quint32 tabSize) override;
    std::optional<quint64> foldsFindMatchingBracket(const RopeBridge &rope, quint64 offset) override;
    QList<GuideBlock> guidesComputeViewport(const RopeBridge &rope, quint64 firstLine, quint64 lastLine,
                                            quint32 tabSize) override;
    QCoro::Task<QStringList> wordsExtract(const RopeBridge &rope) override;

    // The error decoder of the editor's open calls.
    static void raiseEditorOpenError(nimbrel::wire::Reader &r);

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
    RopeBridge ropeOf(const QByteArray &reply, const ErrorDecoder &error);
    QByteArray ropeCall(nimbrel::api::FunctionId id, const RopeBridge &rope,
                        const std::function<void(nimbrel::wire::Writer &)> &more = {});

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

// The editor's whole-document computations.
QCoro::Task<QList<NimbrelFoldRange>> foldsComputeAll(const RopeBridge &rope, quint32 tabSize);
std::optional<quint64> foldsFindMatchingBracket(const RopeBridge &rope, quint64 offset);
QList<GuideBlock> guidesComputeViewport(const RopeBridge &rope, quint64 firstLine, quint64 lastLine, quint32 tabSize);
QCoro::Task<QStringList> wordsExtract(const RopeBridge &rope);

} // namespace veltrin
