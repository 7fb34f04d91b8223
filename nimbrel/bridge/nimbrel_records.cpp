/*
 * Hashes the bridge's records and converts them to and from the library's byte format. Readers
 * take fields in exactly the order in which the matching writers put them, since nothing in the
 * bytes names a field; a change to one side of a pair needs the same change to the other and to
 * the library.
 */
#include "nimbrel/bridge/nimbrel_records.h"

#include <QHashFunctions>

namespace veltrin {

// The presence flags are hashed beside the values so that a missing pid and a pid of 0, which
// compare unequal, feed different input to the hash.
size_t qHash(const IpcEvent &e, size_t seed) {
    return qHashMulti(seed, static_cast<int>(e.kind), e.pid.has_value(), e.pid.value_or(0), e.data,
                      e.message.has_value(), e.message.value_or(QString()));
}

size_t qHash(const HotKeySpec &s, size_t seed) {
    size_t h = qHashMulti(seed, s.id, s.key);
    // The modifiers are chained in list order, in line with operator==, for which {alt, shift} and
    // {shift, alt} differ.
    for (auto m : s.modifiers)
        h = qHashMulti(h, static_cast<int>(m));
    return h;
}

size_t qHash(const HotKeyFailure &f, size_t seed) { return qHashMulti(seed, f.id, f.message); }

namespace nimbrel_codec {

void writeText(Writer &w, const QString &text) {
    QByteArray utf8 = text.toUtf8();
    // The length is that of the UTF-8 bytes, not of the QString: "é" is one QChar but two bytes.
    w.bytes(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

QString readText(Reader &r) {
    std::string t = r.text();
    return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
}

void writeByteList(Writer &w, const QByteArray &bytes) {
    w.bytes(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QByteArray readByteList(Reader &r) {
    auto b = r.bytes();
    return QByteArray(reinterpret_cast<const char *>(b.data()), static_cast<qsizetype>(b.size()));
}

void writeHotKeySpec(Writer &w, const HotKeySpec &spec) {
    w.u32(spec.id);
    w.u32(spec.key);
    w.count(static_cast<std::size_t>(spec.modifiers.size()));
    for (auto m : spec.modifiers)
        w.enumIndex(static_cast<int>(m));
}

HotKeySpec readHotKeySpec(Reader &r) {
    HotKeySpec spec;
    spec.id = r.u32();
    spec.key = r.u32();
    std::uint32_t n = r.count(4);
    // The index is the enumerator's position, from alt = 0 to shift = 5, and 6 is the number of
    // enumerators. Adding or reordering modifiers changes the wire format and this limit.
    for (std::uint32_t i = 0; i < n; ++i)
        spec.modifiers.append(static_cast<HotKeyModifier>(r.enumIndex("HotKeyModifier", 6)));
    return spec;
}

void writeIpcEvent(Writer &w, const IpcEvent &event) {
    w.enumIndex(static_cast<int>(event.kind));
    w.presence(event.pid.has_value());
    if (event.pid)
        w.u32(*event.pid);
    writeByteList(w, event.data);
    w.presence(event.message.has_value());
    if (event.message)
        writeText(w, *event.message);
}

IpcEvent readIpcEvent(Reader &r) {
    IpcEvent event;
    event.kind = static_cast<IpcEventKind>(r.enumIndex("IpcEventKind", 4));
    // An absent pid takes up no bytes after its flag, so reading it regardless would consume the
    // start of data.
    if (r.presence())
        event.pid = r.u32();
    event.data = readByteList(r);
    if (r.presence())
        event.message = readText(r);
    return event;
}

void writeHotKeyFailure(Writer &w, const HotKeyFailure &failure) {
    w.u32(failure.id);
    writeText(w, failure.message);
}

HotKeyFailure readHotKeyFailure(Reader &r) {
    HotKeyFailure failure;
    failure.id = r.u32();
    failure.message = readText(r);
    return failure;
}

} // namespace nimbrel_codec

} // namespace veltrin
