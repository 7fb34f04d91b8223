// The form kit per change, up to the next frame of a window that draws
// the rows with the form list:
// - SettingsToggle40/rowChanged: a live form of 40 fields over the app
//   settings (one cell watched once), one switch written through the
//   model; the model reports the one changed row;
// - DraftKeystroke85/rowChanged: a draft form of 85 text fields, one
//   character typed into one;
// - …/reset: the same rows behind a model that resets on every change
//   (every visible row made again), in the same run.
// The frame is rendered by grabbing the window (the same for both).
#include "bench/state_main.h"
#include "veltrin/bind/cell_registry.h"
#include "veltrin/forms/form_model.h"
#include "veltrin/forms/settings_field_source.h"
#include "veltrin/records/record_view.h"
#include "veltrin/state/settings_cells.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <memory>

using namespace veltrin;
using forms::FieldKind;
using forms::FieldSpec;
using forms::FormModel;

namespace {

bench::StateBench running;

// A draft form's values before any edit: fixed texts.
class FixedSource : public forms::FieldSource {
public:
    QVariant value(const QString &key) const override { return QStringLiteral("value of ") + key; }
    void write(const QList<forms::FieldWrite> &) override {}
};

// The form's rows behind a model that starts over on every change.
class ResettingModel : public QAbstractListModel {
public:
    explicit ResettingModel(FormModel *form) : form_(form) {
        const auto restart = [this] {
            beginResetModel();
            endResetModel();
        };
        connect(form, &FormModel::dataChanged, this, restart);
        connect(form, &FormModel::rowsInserted, this, restart);
        connect(form, &FormModel::rowsRemoved, this, restart);
    }
    int rowCount(const QModelIndex &parent) const override { return form_->rowCount(parent); }
    QVariant data(const QModelIndex &index, int role) const override {
        return form_->data(form_->index(index.row()), role);
    }
    QHash<int, QByteArray> roleNames() const override { return form_->roleNames(); }

private:
    FormModel *form_;
};

struct Window {
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> root;
};

// The rows in a window drawn by FormList (the model given as `rows`; the
// form itself for the writes).
Window show(FormModel *form, QAbstractItemModel *rows) {
    running.engine->rootContext()->setContextProperty(QStringLiteral("benchForm"), form);
    running.engine->rootContext()->setContextProperty(QStringLiteral("benchRows"), rows);
    QQmlComponent component(running.engine);
    component.setData(R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Forms
Rectangle {
    width: 420; height: 900
    color: Theme.page
    FormList { anchors.fill: parent; form: benchForm; model: benchRows }
}
)",
                      QUrl(QStringLiteral("qrc:/bench/Form.qml")));
    Window shown;
    shown.root.reset(qobject_cast<QQuickItem *>(component.create()));
    if (!shown.root)
        qFatal("form: %s", qPrintable(component.errorString()));
    shown.window = std::make_unique<QQuickWindow>();
    shown.window->resize(420, 900);
    shown.root->setParentItem(shown.window->contentItem());
    shown.window->show();
    shown.window->grabWindow();
    return shown;
}

forms::FormSchema settingsSchema() {
    forms::FormSchema schema;
    const QStringList fields = rec::fieldNames<AppSettingProps>().mid(0, 40);
    for (const QString &field : fields)
        schema.fields.append(
            FieldSpec{.key = QStringLiteral("appSetting.") + field,
                      .kind = field == QLatin1String("autoLaunch") ? FieldKind::Toggle : FieldKind::Text,
                      .label = field,
                      .section = QStringLiteral("settings")});
    return schema;
}

forms::FormSchema draftSchema() {
    forms::FormSchema schema;
    for (int i = 0; i < 85; ++i)
        schema.fields.append(FieldSpec{.key = QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0')),
                                       .kind = FieldKind::Text,
                                       .label = QStringLiteral("Field %1").arg(i),
                                       .inPlace = true});
    return schema;
}

void toggle(benchmark::State &state, bool resetting) {
    forms::SettingsFieldSource source;
    FormModel form(settingsSchema(), &source, FormModel::Mode::Live);
    ResettingModel reset(&form);
    const Window shown = show(&form, resetting ? static_cast<QAbstractItemModel *>(&reset) : &form);
    const int row = form.rowOf(QStringLiteral("appSetting.autoLaunch"));
    bool on = false;
    for (auto _ : state) {
        on = !on;
        form.write(row, on);
        QCoreApplication::processEvents();
        shown.window->grabWindow();
    }
}

void keystroke(benchmark::State &state, bool resetting) {
    FixedSource source;
    FormModel form(draftSchema(), &source, FormModel::Mode::Draft);
    ResettingModel reset(&form);
    const Window shown = show(&form, resetting ? static_cast<QAbstractItemModel *>(&reset) : &form);
    QString typed;
    for (auto _ : state) {
        typed += u'x';
        form.write(3, typed);
        QCoreApplication::processEvents();
        shown.window->grabWindow();
    }
}

void BM_SettingsToggle40_reset(benchmark::State &state) { toggle(state, true); }
void BM_SettingsToggle40_rowChanged(benchmark::State &state) { toggle(state, false); }
void BM_DraftKeystroke85_reset(benchmark::State &state) { keystroke(state, true); }
void BM_DraftKeystroke85_rowChanged(benchmark::State &state) { keystroke(state, false); }

BENCHMARK(BM_SettingsToggle40_reset)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SettingsToggle40_rowChanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DraftKeystroke85_reset)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DraftKeystroke85_rowChanged)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) { return bench::runOverState(argc, argv, running); }
