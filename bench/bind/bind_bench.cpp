// Cells read by many views, per change of one field:
// - SettingsToggle/shared: a page of 40 CellValues, each on its own field
//   of the app settings, and one switch toggled;
// - EditorKeystroke/shared: 85 CellValues inside an DraftScope, each on
//   its own field of the custom proxy's definition, and one field typed
//   into;
// - …/perRow: the same rows as one subscription each that converts the
//   whole record and tells its row whenever the record changed (what each
//   CellValue did before the subscriptions were shared), in the same run.
// Counters: conversions and valueChanged signals per change; the time is
// the CPU per change.
#include "bench/state_main.h"
#include "veltrin/bind/cell_hub.h"
#include "veltrin/bind/cell_registry.h"
#include "veltrin/bind/cell_scope.h"
#include "veltrin/bind/cell_value.h"
#include "veltrin/records/record_view.h"
#include "veltrin/state/editor_scope_cells.h"
#include "veltrin/state/settings_cells.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <memory>

using namespace veltrin;

namespace {

constexpr int kSettingRows = 40;
constexpr int kEditorFields = 85;

bench::StateBench running;

QStringList settingFields() { return rec::fieldNames<AppSettingProps>().mid(0, kSettingRows); }

QStringList editorFields() {
    QStringList fields;
    for (int i = 0; i < kEditorFields; ++i)
        fields.append(QStringLiteral("key%1").arg(i, 2, 10, QLatin1Char('0')));
    return fields;
}

// A page of CellValues, one per field, inside `wrapper` ("%1" the rows).
std::unique_ptr<QQuickItem> page(const QString &wrapper, const QString &cell, const QString &prefix,
                                 const QStringList &fields) {
    QString rows;
    for (const QString &field : fields)
        rows += QStringLiteral("CellValue { cell: \"%1\"; field: \"%2%3\" }\n").arg(cell, prefix, field);
    QQmlComponent component(running.engine);
    component.setData(("import QtQuick\nimport Veltrin.Bind\n" + wrapper.arg(rows)).toUtf8(),
                      QUrl(QStringLiteral("qrc:/bench/Page.qml")));
    std::unique_ptr<QQuickItem> made(qobject_cast<QQuickItem *>(component.create()));
    if (!made)
        qFatal("page: %s", qPrintable(component.errorString()));
    return made;
}

struct Counts {
    quint64 conversions = 0;
    quint64 emitted = 0;
};

// Counts the valueChanged signals of every CellValue of `page`.
void countSignals(QQuickItem *page, Counts &counts) {
    for (bind::CellValue *row : page->findChildren<bind::CellValue *>())
        QObject::connect(row, &bind::CellValue::valueChanged, [&counts] { ++counts.emitted; });
}

// One subscription per row, each converting the whole record and telling
// its row when the record differs from the last one it had.
struct PerRow {
    struct Row {
        QVariant whole;
        CellSubscription subscription;
    };
    std::vector<std::unique_ptr<Row>> rows;

    PerRow(StateContainer &container, const QString &cell, int count, Counts &counts) {
        const bind::CellEntry *entry = bind::cellRegistry().find(cell);
        for (int i = 0; i < count; ++i) {
            auto row = std::make_unique<Row>();
            Row *raw = row.get();
            row->subscription = entry->watch(container, QVariant(), [raw, &counts](const bind::CellReading &reading) {
                if (!reading.hasValue)
                    return;
                ++counts.conversions;
                if (raw->whole != reading.value || !raw->whole.isValid()) {
                    raw->whole = reading.value;
                    ++counts.emitted;
                }
            });
            rows.push_back(std::move(row));
        }
    }
};

void report(benchmark::State &state, const Counts &counts) {
    const double changes = double(state.iterations());
    state.counters["conversions"] = double(counts.conversions) / changes;
    state.counters["valueChanged"] = double(counts.emitted) / changes;
}

void toggleLaunch(StateContainer &container) {
    container.controller(appSettingProvider)->update([](const AppSettingProps &p) {
        return p.copyWith({.autoLaunch = !p.autoLaunch()});
    });
}

void BM_SettingsToggle_shared(benchmark::State &state) {
    std::unique_ptr<QQuickItem> rows = page(QStringLiteral("Item {\n%1}"), "appSetting", QString(), settingFields());
    Counts counts;
    countSignals(rows.get(), counts);
    const quint64 before = bind::cellHubConversions();
    for (auto _ : state)
        toggleLaunch(*running.root);
    counts.conversions = bind::cellHubConversions() - before;
    report(state, counts);
}

void BM_SettingsToggle_perRow(benchmark::State &state) {
    Counts counts;
    PerRow rows(*running.root, QStringLiteral("appSetting"), kSettingRows, counts);
    counts = {};
    for (auto _ : state)
        toggleLaunch(*running.root);
    report(state, counts);
}

// The editor's page over a proxy of kEditorFields definition keys; the
// keystroke is the editor's write (draft.write) of one key.
QVariantMap editorSeed() {
    QVariantMap definition{{QStringLiteral("name"), QStringLiteral("proxy")}, {QStringLiteral("type"), "ss"}};
    for (const QString &key : editorFields())
        definition.insert(key, QStringLiteral("value"));
    return {{QStringLiteral("id"), -1}, {QStringLiteral("definition"), definition}};
}

void typeInto(StateContainer &container, int keystroke) {
    bind::cellRegistry()
        .find(u"customProxy")
        ->write(container, QStringLiteral("definition.key00"), QStringLiteral("value%1").arg(keystroke));
}

void BM_EditorKeystroke_shared(benchmark::State &state) {
    running.engine->rootContext()->setContextProperty(QStringLiteral("editorSeed"), editorSeed());
    std::unique_ptr<QQuickItem> editor =
        page(QStringLiteral("DraftScope { cell: \"customProxy\"; seed: editorSeed\n%1}"), "customProxy",
             QStringLiteral("definition."), editorFields());
    const bind::ContainerRef scoped = bind::CellScope::of(editor.get())->container();
    Counts counts;
    countSignals(editor.get(), counts);
    const quint64 before = bind::cellHubConversions();
    int keystroke = 0;
    for (auto _ : state)
        typeInto(*scoped, ++keystroke);
    counts.conversions = bind::cellHubConversions() - before;
    report(state, counts);
}

void BM_EditorKeystroke_perRow(benchmark::State &state) {
    StateContainer scoped(*running.root, {bind::cellRegistry().find(u"customProxy")->seed(editorSeed())});
    Counts counts;
    PerRow rows(scoped, QStringLiteral("customProxy"), kEditorFields, counts);
    counts = {};
    int keystroke = 0;
    for (auto _ : state)
        typeInto(scoped, ++keystroke);
    report(state, counts);
}

BENCHMARK(BM_SettingsToggle_perRow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SettingsToggle_shared)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorKeystroke_perRow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorKeystroke_shared)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) { return bench::runOverState(argc, argv, running); }
