// The editor group of the bridge: rope and upload handles and their calls.
#include "nimbrel/bridge/nimbrel_lib.h"

#include <qcoro/qcorofuture.h>

namespace veltrin {

using nimbrel::api::FunctionId;
using nimbrel::wire::Reader;
using nimbrel::wire::Writer;
namespace codec = nimbrel_codec;

namespace {

// decodeReply takes a reader for the success payload and, last, a decoder for the error payload;
// the empty one here means that the call has no typed error to raise.
quint64 decodeU64(const QByteArray &reply) {
    return decodeReply<quint64>(reply, [](Reader &r) { return static_cast<quint64>(r.u64()); }, {});
}

QString decodeText(const QByteArray &reply) {
    return decodeReply<QString>(reply, [](Reader &r) { return codec::readText(r); }, {});
}

// The payload is a count followed by that many texts, so a count of zero yields an empty list.
QStringList decodeTextList(const QByteArray &reply) {
    return decodeReply<QStringList>(reply,
                                    [](Reader &r) {
                                        QStringList out;
                                        std::uint32_t n = r.count(4);
                                        out.reserve(static_cast<qsizetype>(n));
                                        for (std::uint32_t i = 0; i < n; ++i)
                                            out.append(codec::readText(r));
                                        return out;
                                    },
                                    {});
}

// A call without a result still has its reply decoded, since that is where a failure reported by
// the library turns into an exception.
void decodeNothing(const QByteArray &reply) {
    decodeReply<void>(reply, [](Reader &) {}, {});
}

} // namespace

// --- handles ----------------------------------------------------------------------

RopeBridge RopeBridge::create(const QString &text) { return NimbrelLib::instance().api().ropeBridgeCreate(text); }

// A plain function that passes on the task, not a coroutine: whatever instance() or api() raises
// reaches the caller at once instead of on awaiting.
QCoro::Task<RopeBridge> RopeBridge::fromUtf8(const QByteArray &bytes) {
    return NimbrelLib::instance().api().ropeBridgeFromUtf8(bytes);
}

QCoro::Task<RopeBridge> RopeBridge::openFile(const QString &path) {
    return NimbrelLib::instance().api().ropeBridgeOpenFile(path);
}

// Only emptiness is tested here. A disposed handle is still returned, and isDisposed() is the way
// to ask about that.
NativeHandle &RopeBridge::handle() const {
    if (!handle_)
        throw NimbrelStateError(QStringLiteral("Use of an empty RopeBridge"));
    return *handle_;
}

// Calling handle() first turns an empty rope into a NimbrelStateError before api_ is dereferenced.
// The text calls below go through here and so share the check.
NimbrelLibApi &RopeBridge::api() const {
    handle();
    return *api_;
}

quint64 RopeBridge::lenChars() const { return api().ropeBridgeLenChars(*this); }
quint64 RopeBridge::lenLines() const { return api().ropeBridgeLenLines(*this); }
QString RopeBridge::line(quint64 line) const { return api().ropeBridgeLine(*this, line); }
quint64 RopeBridge::lineToChar(quint64 line) const { return api().ropeBridgeLineToChar(*this, line); }
quint64 RopeBridge::charToLine(quint64 offset) const { return api().ropeBridgeCharToLine(*this, offset); }
QString RopeBridge::slice(quint64 start, quint64 end) const { return api().ropeBridgeSlice(*this, start, end); }
QString RopeBridge::getText() const { return api().ropeBridgeGetText(*this); }
QStringList RopeBridge::cachedLinesRange(quint64 start, quint64 end) const {
    return api().ropeBridgeCachedLinesRange(*this, start, end);
}
void RopeBridge::insert(quint64 offset, const QString &text) { api().ropeBridgeInsert(*this, offset, text); }
void RopeBridge::remove(quint64 start, quint64 end) { api().ropeBridgeRemove(*this, start, end); }
RopeBridge RopeBridge::snapshot() const { return api().ropeBridgeSnapshot(*this); }
// Only this rope is checked here; the other one is checked when its handle is taken for the
// arguments.
bool RopeBridge::sameText(const RopeBridge &other, quint64 spliceStart, quint64 spliceLength,
                          const QString &spliceText) const {
    return api().ropeBridgeSameText(*this, other, spliceStart, spliceLength, spliceText);
}
QCoro::Task<QByteArray> RopeBridge::utf8Bytes() const { return api().ropeBridgeUtf8Bytes(*this); }

// An empty rope has nothing to release, so this does nothing where handle() would raise.
void RopeBridge::dispose() {
    if (handle_)
        handle_->dispose();
}
// Empty counts as disposed, so a false answer also means that handle() will not raise.
bool RopeBridge::isDisposed() const { return !handle_ || handle_->isDisposed(); }
std::uint64_t RopeBridge::address() const { return handle().address(); }
std::int32_t RopeBridge::externalSize() const { return handle().externalSize(); }

// An upload is created with its total length, takes its bytes through push() and ends with
// finish(), which yields the rope.
RopeUpload RopeUpload::create(quint64 totalLength) { return NimbrelLib::instance().api().ropeUploadNew(totalLength); }

NativeHandle &RopeUpload::handle() const {
    if (!handle_)
        throw NimbrelStateError(QStringLiteral("Use of an empty RopeUpload"));
    return *handle_;
}

QCoro::Task<void> RopeUpload::push(const QByteArray &chunk) {
    // Called for its check alone: api_ must not be dereferenced on an empty upload.
    handle();
    return api_->ropeUploadPush(*this, chunk);
}

QCoro::Task<RopeBridge> RopeUpload::finish() {
    handle();
    return api_->ropeUploadFinish(*this);
}

void RopeUpload::dispose() {
    if (handle_)
        handle_->dispose();
}
bool RopeUpload::isDisposed() const { return !handle_ || handle_->isDisposed(); }

// --- calls ------------------------------------------------------------------------

void NimbrelLibApiImpl::raiseEditorOpenError(Reader &r) {
    // The index follows the declared order of the enumeration: 0 is notFound, 1 notUtf8, 2
    // unreadable. Reordering the enumerators would mislabel errors without any decoding failure.
    // The kind precedes the message in the payload, so it must be read first.
    auto kind = static_cast<EditorOpenErrorKind>(r.enumIndex("EditorOpenErrorKind", 3));
    QString message = codec::readText(r);
    throw EditorOpenError(kind, message);
}

// Turns a reply holding a native address and a size into a rope with a new NativeHandle of its
// own. The error decoder is passed through, so that calls with a typed error can raise it.
// shared_from_this() requires that this object is already owned by a shared_ptr.
RopeBridge NimbrelLibApiImpl::ropeOf(const QByteArray &reply, const ErrorDecoder &error) {
    auto [address, size] = decodeReply<std::pair<std::uint64_t, std::int32_t>>(
        reply,
        [](Reader &r) {
            // Read into a local first: C++ leaves the evaluation order of function arguments
            // unspecified, and the address comes before the size in the payload.
            std::uint64_t address = r.handleAddress();
            return std::make_pair(address, r.i32());
        },
        error);
    return RopeBridge(shared_from_this(),
                      std::make_shared<NativeHandle>(wire_, NativeHandleType::ropeBridge, address, size));
}

// Common path of the synchronous calls on one rope: its handle is written first, then whatever the
// callback adds, and the raw reply goes back to be decoded by the caller. The order of the writes
// is the order on the wire, so swapping two numbers in a callback changes the call without a
// compile error.
QByteArray NimbrelLibApiImpl::ropeCall(FunctionId id, const RopeBridge &rope,
                                       const std::function<void(Writer &)> &more) {
    return issueBridgeCall([&] {
        ArgumentWriter args;
        args.handle(rope.handle());
        // Calls without further arguments leave this empty, and invoking an empty std::function
        // would throw.
        if (more)
            more(args.out());
        return runSyncCall(*wire_, id, args.commit());
    });
}

RopeBridge NimbrelLibApiImpl::ropeBridgeCreate(const QString &text) {
    QByteArray reply =
        issueBridgeCall([&] { return runSyncCall(*wire_, FunctionId::ropeBridgeCreate, encodeText(text)); });
    return ropeOf(reply, {});
}

// QCoro tasks start at once, so the body runs up to its first co_await while the caller's bytes
// still exist. Whatever needs the reference is encoded before that point, as it may dangle
// afterwards. An exception in the body is kept in the task and raised when the task is awaited.
QCoro::Task<RopeBridge> NimbrelLibApiImpl::ropeBridgeFromUtf8(const QByteArray &bytes) {
    auto reply = issueBridgeCall([&] {
        Writer w;
        codec::writeByteList(w, bytes);
        return postAsyncCall(*wire_, FunctionId::ropeBridgeFromUtf8, w.take());
    });
    // Taken before suspending: the caller may drop the library object while the reply is pending,
    // and ropeOf() needs its members afterwards.
    auto self = shared_from_this();
    QByteArray answer = co_await reply;
    co_return self->ropeOf(answer, raiseEditorOpenError);
}

QCoro::Task<RopeBridge> NimbrelLibApiImpl::ropeBridgeOpenFile(const QString &path) {
    auto reply =
        issueBridgeCall([&] { return postAsyncCall(*wire_, FunctionId::ropeBridgeOpenFile, encodeText(path)); });
    auto self = shared_from_this();
    QByteArray answer = co_await reply;
    // An error reply becomes an EditorOpenError, whose kind tells a missing file from one that is
    // not UTF-8 or cannot be read.
    co_return self->ropeOf(answer, raiseEditorOpenError);
}

quint64 NimbrelLibApiImpl::ropeBridgeLenChars(const RopeBridge &rope) {
    return decodeU64(ropeCall(FunctionId::ropeBridgeLenChars, rope));
}

quint64 NimbrelLibApiImpl::ropeBridgeLenLines(const RopeBridge &rope) {
    return decodeU64(ropeCall(FunctionId::ropeBridgeLenLines, rope));
}

QString NimbrelLibApiImpl::ropeBridgeLine(const RopeBridge &rope, quint64 line) {
    // Capturing by reference is fine here and in the calls below, because ropeCall() has finished
    // with the callback before it returns.
    return decodeText(ropeCall(FunctionId::ropeBridgeLine, rope, [&](Writer &w) { w.u64(line); }));
}

quint64 NimbrelLibApiImpl::ropeBridgeLineToChar(const RopeBridge &rope, quint64 line) {
    return decodeU64(ropeCall(FunctionId::ropeBridgeLineToChar, rope, [&](Writer &w) { w.u64(line); }));
}

quint64 NimbrelLibApiImpl::ropeBridgeCharToLine(const RopeBridge &rope, quint64 offset) {
    return decodeU64(ropeCall(FunctionId::ropeBridgeCharToLine, rope, [&](Writer &w) { w.u64(offset); }));
}

QString NimbrelLibApiImpl::ropeBridgeSlice(const RopeBridge &rope, quint64 start, quint64 end) {
    return decodeText(ropeCall(FunctionId::ropeBridgeSlice, rope, [&](Writer &w) {
        w.u64(start);
        w.u64(end);
    }));
}

QString NimbrelLibApiImpl::ropeBridgeGetText(const RopeBridge &rope) {
    return decodeText(ropeCall(FunctionId::ropeBridgeGetText, rope));
}

QStringList NimbrelLibApiImpl::ropeBridgeCachedLinesRange(const RopeBridge &rope, quint64 start, quint64 end) {
    return decodeTextList(ropeCall(FunctionId::ropeBridgeCachedLinesRange, rope, [&](Writer &w) {
        w.u64(start);
        w.u64(end);
    }));
}

void NimbrelLibApiImpl::ropeBridgeInsert(const RopeBridge &rope, quint64 offset, const QString &text) {
    // The offset goes before the text. The reply carries no value, but a failed edit would go
    // unnoticed if it were not decoded.
    decodeNothing(ropeCall(FunctionId::ropeBridgeInsert, rope, [&](Writer &w) {
        w.u64(offset);
        codec::writeText(w, text);
    }));
}

void NimbrelLibApiImpl::ropeBridgeRemove(const RopeBridge &rope, quint64 start, quint64 end) {
    decodeNothing(ropeCall(FunctionId::ropeBridgeRemove, rope, [&](Writer &w) {
        w.u64(start);
        w.u64(end);
    }));
}

RopeBridge NimbrelLibApiImpl::ropeBridgeSnapshot(const RopeBridge &rope) {
    // The address in the reply gets a separate NativeHandle, so the snapshot and its source are
    // disposed of independently on this side.
    return ropeOf(ropeCall(FunctionId::ropeBridgeSnapshot, rope), {});
}

bool NimbrelLibApiImpl::ropeBridgeSameText(const RopeBridge &rope, const RopeBridge &other, quint64 spliceStart,
                                           quint64 spliceLength, const QString &spliceText) {
    QByteArray reply = issueBridgeCall([&] {
        // Written out instead of using ropeCall(), whose callback receives just the plain writer,
        // while a second handle has to go through ArgumentWriter. This rope's handle comes first,
        // then the other's, then the splice.
        ArgumentWriter args;
        args.handle(rope.handle());
        args.handle(other.handle());
        args.out().u64(spliceStart);
        args.out().u64(spliceLength);
        codec::writeText(args.out(), spliceText);
        return runSyncCall(*wire_, FunctionId::ropeBridgeSameText, args.commit());
    });
    return decodeReply<bool>(reply, [](Reader &r) { return r.boolean(); }, {});
}

QCoro::Task<QByteArray> NimbrelLibApiImpl::ropeBridgeUtf8Bytes(const RopeBridge &rope) {
    auto reply = issueBridgeCall([&] {
        ArgumentWriter args;
        args.handle(rope.handle());
        return postAsyncCall(*wire_, FunctionId::ropeBridgeUtf8Bytes, args.commit());
    });
    // No share of this object is taken here, unlike in the calls that return a rope: after the
    // await only the local answer is used.
    QByteArray answer = co_await reply;
    co_return decodeReply<QByteArray>(answer, [](Reader &r) { return codec::readByteList(r); }, {});
}

RopeUpload NimbrelLibApiImpl::ropeUploadNew(quint64 totalLength) {
    QByteArray reply = issueBridgeCall([&] {
        Writer w;
        w.u64(totalLength);
        return runSyncCall(*wire_, FunctionId::ropeUploadNew, w.take());
    });
    // The reply has the same address and size pair as for a rope, but the handle is tagged
    // ropeUpload, which tells the two kinds of native object apart.
    auto [address, size] = decodeHandleReply(reply);
    return RopeUpload(shared_from_this(),
                      std::make_shared<NativeHandle>(wire_, NativeHandleType::ropeUpload, address, size));
}

QCoro::Task<void> NimbrelLibApiImpl::ropeUploadPush(const RopeUpload &upload, const QByteArray &chunk) {
    auto reply = issueBridgeCall([&] {
        ArgumentWriter args;
        args.handle(upload.handle());
        // The chunk is written into the arguments before the first suspension, so the caller's
        // reference need not outlive the call to push().
        codec::writeByteList(args.out(), chunk);
        return postAsyncCall(*wire_, FunctionId::ropeUploadPush, args.commit());
    });
    QByteArray answer = co_await reply;
    // Decoded for its failure alone; an error surfaces when the task returned by push() is
    // awaited.
    decodeNothing(answer);
}

QCoro::Task<RopeBridge> NimbrelLibApiImpl::ropeUploadFinish(const RopeUpload &upload) {
    auto reply = issueBridgeCall([&] {
        ArgumentWriter args;
        args.handle(upload.handle());
        return postAsyncCall(*wire_, FunctionId::ropeUploadFinish, args.commit());
    });
    auto self = shared_from_this();
    QByteArray answer = co_await reply;
    // Making the rope from uploaded bytes can fail as opening a file can, so both report through
    // the same error type.
    co_return self->ropeOf(answer, raiseEditorOpenError);
}

QCoro::Task<QList<NimbrelFoldRange>> NimbrelLibApiImpl::foldsComputeAll(const RopeBridge &rope, quint32 tabSize) {
    auto reply = issueBridgeCall([&] {
        ArgumentWriter args;
        args.handle(rope.handle());
        args.out().u32(tabSize);
        return postAsyncCall(*wire_, FunctionId::foldsComputeAll, args.commit());
    });
    QByteArray answer = co_await reply;
    // The layout type and the record type go together: the first describes the records on the
    // wire, the second is what the caller receives.
    co_return decodeReply<QList<NimbrelFoldRange>>(
        answer, readRecordList<nimbrel::api::NimbrelFoldRangeLayout, NimbrelFoldRange>, {});
}

std::optional<quint64> NimbrelLibApiImpl::foldsFindMatchingBracket(const RopeBridge &rope, quint64 offset) {
    QByteArray reply = ropeCall(FunctionId::foldsFindMatchingBracket, rope, [&](Writer &w) { w.u64(offset); });
    return decodeReply<std::optional<quint64>>(reply,
                                               [](Reader &r) -> std::optional<quint64> {
                                                   // A presence flag comes before the offset, so a
                                                   // match at offset 0 stays distinct from no match,
                                                   // which is returned as nullopt.
                                                   if (!r.presence())
                                                       return std::nullopt;
                                                   return r.u64();
                                               },
                                               {});
}

QList<GuideBlock> NimbrelLibApiImpl::guidesComputeViewport(const RopeBridge &rope, quint64 firstLine, quint64 lastLine,
                                                           quint32 tabSize) {
    // Answers synchronously, unlike foldsComputeAll(), so the calling thread waits for the result.
    // The two line numbers are 64 bits wide and the tab size 32; the widths are part of the wire
    // format.
    QByteArray reply = ropeCall(FunctionId::guidesComputeViewport, rope, [&](Writer &w) {
        w.u64(firstLine);
        w.u64(lastLine);
        w.u32(tabSize);
    });
    return decodeReply<QList<GuideBlock>>(reply, readRecordList<nimbrel::api::GuideBlockLayout, GuideBlock>, {});
}

QCoro::Task<QStringList> NimbrelLibApiImpl::wordsExtract(const RopeBridge &rope) {
    auto reply = issueBridgeCall([&] {
        ArgumentWriter args;
        args.handle(rope.handle());
        return postAsyncCall(*wire_, FunctionId::wordsExtract, args.commit());
    });
    QByteArray answer = co_await reply;
    // The list is decoded after the wait by a free function, so no member of this object is
    // touched on resuming.
    co_return decodeTextList(answer);
}

// --- top-level operations -----------------------------------------------------------

QCoro::Task<QList<NimbrelFoldRange>> foldsComputeAll(const RopeBridge &rope, quint32 tabSize) {
    // Uses the api the rope itself carries, not the global instance, so the call goes to the
    // library object that made the rope. An empty rope raises here at once, before a task exists.
    return rope.api().foldsComputeAll(rope, tabSize);
}

std::optional<quint64> foldsFindMatchingBracket(const RopeBridge &rope, quint64 offset) {
    return rope.api().foldsFindMatchingBracket(rope, offset);
}

QList<GuideBlock> guidesComputeViewport(const RopeBridge &rope, quint64 firstLine, quint64 lastLine, quint32 tabSize) {
    return rope.api().guidesComputeViewport(rope, firstLine, lastLine, tabSize);
}

QCoro::Task<QStringList> wordsExtract(const RopeBridge &rope) { return rope.api().wordsExtract(rope); }

} // namespace veltrin
