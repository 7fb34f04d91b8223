#pragma once

// Records and enumerations that cross the native boundary, with their wire
// encodings (fields in declaration order, no tags).
#include "nimbrel/wire/codec.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace veltrin {

enum class IpcEventKind { connected, message, disconnected, failed };
enum class HotKeyModifier { alt, capsLock, control, fn, meta, shift };

struct IpcEvent {
    IpcEventKind kind = IpcEventKind::connected;
    std::optional<quint32> pid;
    QByteArray data;
    std::optional<QString> message;

    bool operator==(const IpcEvent &) const = default;
};

struct HotKeySpec {
    quint32 id = 0;
    // USB HID usage: page 7 shifted left by 16, plus the usage (Escape is 458793).
    quint32 key = 0;
    QList<HotKeyModifier> modifiers;

    bool operator==(const HotKeySpec &) const = default;
};

struct HotKeyFailure {
    quint32 id = 0;
    QString message;

    bool operator==(const HotKeyFailure &) const = default;
};

// One foldable region: the header line that stays visible and the last line
// of the region (inclusive).
struct NimbrelFoldRange {
    qint32 firstLine = 0;
    qint32 lastLine = 0;

    bool operator==(const NimbrelFoldRange &) const = default;
};

// One indentation guide: the block's opening line, the first line after it,
// its nesting level and the width of the opening line's leading white space.
struct GuideBlock {
    qint32 startLine = 0;
    qint32 endLine = 0;
    qint32 indentLevel = 0;
    qint32 leadingColumns = 0;

    bool operator==(const GuideBlock &) const = default;
};

size_t qHash(const IpcEvent &event, size_t seed = 0);
size_t qHash(const HotKeySpec &spec, size_t seed = 0);
size_t qHash(const HotKeyFailure &failure, size_t seed = 0);

namespace nimbrel_codec {

using nimbrel::wire::Reader;
using nimbrel::wire::Writer;

void writeText(Writer &w, const QString &text);
QString readText(Reader &r);
void writeByteList(Writer &w, const QByteArray &bytes);
QByteArray readByteList(Reader &r);

void writeHotKeySpec(Writer &w, const HotKeySpec &spec);
HotKeySpec readHotKeySpec(Reader &r);
void writeIpcEvent(Writer &w, const IpcEvent &event);
IpcEvent readIpcEvent(Reader &r);
void writeHotKeyFailure(Writer &w, const HotKeyFailure &failure);
HotKeyFailure readHotKeyFailure(Reader &r);

} // namespace nimbrel_codec

} // namespace veltrin
