// Writes the names views may use, as JSON, for scripts/check-qml-bind: the
// registry's cells (their shape and the field paths of their values) and
// the command table's commands with their argument counts.
#include "veltrin/bind/cell_registry.h"
#include "veltrin/bind/command_table.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

using namespace veltrin::bind;

namespace {

// The field paths below `prefix` of a sample; "<path>.*" where any path may
// follow (a free map, an absent optional record).
void pathsOf(const QVariantMap &map, const QString &prefix, QJsonArray &out) {
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QString path = prefix.isEmpty() ? it.key() : prefix + QLatin1Char('.') + it.key();
        out.append(path);
        const QVariantMap below = it.value().toMap();
        const bool free = it.value().isNull() || (it.value().typeId() == QMetaType::QVariantMap && below.isEmpty());
        if (free)
            out.append(path + QStringLiteral(".*"));
        else
            pathsOf(below, path, out);
    }
}

QString shapeName(CellShape shape) {
    switch (shape) {
    case CellShape::value:
        return QStringLiteral("value");
    case CellShape::family:
        return QStringLiteral("family");
    case CellShape::recordList:
        return QStringLiteral("recordList");
    case CellShape::feed:
        return QStringLiteral("feed");
    }
    return {};
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: orbelith_bind_names <output.json>\n");
        return 2;
    }
    QJsonObject cells;
    for (const QString &name : cellRegistry().names()) {
        const CellEntry *entry = cellRegistry().find(name);
        QJsonObject cell{{QStringLiteral("shape"), shapeName(entry->shape)},
                         {QStringLiteral("scoped"), bool(entry->seed)}};
        if (entry->sample) {
            QJsonArray fields;
            const QVariant sample = entry->sample();
            if (sample.typeId() == QMetaType::QVariantMap)
                pathsOf(sample.toMap(), QString(), fields);
            cell.insert(QStringLiteral("fields"), fields);
        }
        cells.insert(name, cell);
    }
    QJsonObject commands;
    for (const QString &name : commandTable().names())
        commands.insert(name, int(commandTable().find(name)->argumentTypes.size()));
    QFile out(QString::fromLocal8Bit(argv[1]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "orbelith_bind_names: cannot write %s\n", argv[1]);
        return 1;
    }
    out.write(QJsonDocument(QJsonObject{{QStringLiteral("cells"), cells}, {QStringLiteral("commands"), commands}})
                  .toJson(QJsonDocument::Indented));
    return 0;
}
