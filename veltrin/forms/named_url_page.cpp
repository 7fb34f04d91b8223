/*
 * Joins a two-row draft form and a batch text box into one object for QML. The rows live in form_
 * over source_, while logic_ holds the batch state and decides what a submit returns. The
 * properties have to be set before componentComplete, which fills the source and builds logic_
 * from them. From then on row edits are copied into logic_, and stateChanged tells QML to read the
 * derived values again.
 */
#include "veltrin/forms/named_url_page.h"

#include "veltrin/forms/value_field_source.h"
#include "veltrin/l10n/app_localizations.h"

namespace veltrin::forms {

namespace {

const QString kLabel = QStringLiteral("label");
const QString kUrl = QStringLiteral("url");
const QString kBatch = QStringLiteral("batch");

} // namespace

NamedUrlFormPage::NamedUrlFormPage(QObject *parent)
    : QObject(parent), source_(new ValueFieldSource({}, this)), form_(nullptr) {
    // Both rows are shown only while the batch value is false. That value has no row of its own:
    // toggleBatch writes it to the source.
    const auto single = [](const FormView &form) { return !form.valueOf(kBatch).toBool(); };
    FormSchema schema;
    schema.fields = {
        FieldSpec{.key = kLabel,
                  .kind = FieldKind::Text,
                  .labelKey = QStringLiteral("name"),
                  .hintKey = QStringLiteral("optional"),
                  .maxLength = kNamedUrlLabelMax,
                  .inPlace = true,
                  .validate = [this](const QVariant &value, const FormView &) -> std::optional<QString> {
                      // The member is read when the check runs, so a check set after construction
                      // still counts. With none set, any label passes.
                      return labelCheck_ ? labelCheck_(value.toString()) : std::nullopt;
                  },
                  .shown = single},
        FieldSpec{.key = kUrl,
                  .kind = FieldKind::Text,
                  .labelKey = QStringLiteral("url"),
                  .hintKey = QStringLiteral("required"),
                  .maxLength = kNamedUrlMax,
                  .inPlace = true,
                  .validate = [this](const QVariant &value, const FormView &) -> std::optional<QString> {
                      return remoteOnly_ ? remoteProviderUrlProblem(value.toString())
                                         : namedUrlProblem(value.toString());
                  },
                  .shown = single},
    };
    form_ = new FormModel(std::move(schema), source_, FormModel::Mode::Draft, this);
    connect(form_, &FormModel::errorChanged, this, &NamedUrlFormPage::stateChanged);
    // The single rows' texts feed the logic as they are typed.
    connect(form_, &FormModel::dataChanged, this, [this] {
        // No logic exists until componentComplete, which passes the initial texts to its
        // constructor, so earlier changes can be dropped here.
        if (!logic_)
            return;
        logic_->setLabel(form_->valueOf(kLabel).toString());
        logic_->setUrl(form_->valueOf(kUrl).toString());
    });
}

NamedUrlFormPage::~NamedUrlFormPage() = default;

void NamedUrlFormPage::componentComplete() {
    // A check set through setLabelCheck wins over the reserved names. The lambda keeps its own
    // copy of the list, so later changes to the property don't reach it.
    if (!labelCheck_ && !reservedLabels_.isEmpty())
        labelCheck_ = [reserved = reservedLabels_](const QString &label) -> std::optional<QString> {
            if (!reserved.contains(label))
                return std::nullopt;
            const AppLocalizations &texts = currentAppLocalizations();
            return texts.existsTip(texts.name());
        };
    source_->write({{kLabel, initialLabel_, {}}, {kUrl, initialUrl_, {}}, {kBatch, false, {}}});
    QSet<QString> existing(existing_.begin(), existing_.end());
    // The empty TextCheck leaves the logic on its own URL check, so it applies the same rule as
    // the row's validator in either mode.
    logic_ = std::make_unique<NamedUrlFormLogic>(initialLabel_, initialUrl_, labelCheck_,
                                                 remoteOnly_ ? TextCheck(remoteProviderUrlProblem) : TextCheck(),
                                                 batchAllowed_, std::move(existing));
    emit stateChanged();
}

NamedUrlFormLogic &NamedUrlFormPage::logic() {
    // Lets C++ callers use the page without a QML engine completing it: the first call that needs
    // the logic builds it from the current members.
    if (!logic_)
        componentComplete();
    return *logic_;
}

const NamedUrlFormLogic &NamedUrlFormPage::logic() const { return const_cast<NamedUrlFormPage *>(this)->logic(); }

// The getters test logic_ directly rather than call logic(), so a binding read early doesn't build
// the logic before its properties are set.
bool NamedUrlFormPage::batch() const { return logic_ && logic_->batch(); }
QString NamedUrlFormPage::batchText() const { return logic_ ? logic_->batchText() : QString(); }

void NamedUrlFormPage::setBatchText(const QString &text) {
    // An unchanged text stops here, so a two-way binding with the box doesn't loop.
    if (text == batchText())
        return;
    logic().setBatchText(text);
    emit stateChanged();
}

QString NamedUrlFormPage::error() const {
    if (!batch())
        return form_->error();
    return logic().error().value_or(QString());
}

bool NamedUrlFormPage::parsed() const { return logic_ && logic_->parsed().has_value(); }
int NamedUrlFormPage::toAdd() const { return parsed() ? int(logic_->parsed()->entries.size()) : 0; }
int NamedUrlFormPage::skipped() const { return parsed() ? logic_->parsed()->existingCount : 0; }

void NamedUrlFormPage::toggleBatch() {
    NamedUrlFormLogic &state = logic();
    // The row texts go in first because entering batch mode with an empty box seeds it from the
    // URL.
    state.setLabel(form_->valueOf(kLabel).toString());
    state.setUrl(form_->valueOf(kUrl).toString());
    state.toggleBatch();
    // This write hides or shows the rows through their shown check.
    source_->write({{kBatch, state.batch(), {}}});
    emit stateChanged();
}

QVariant NamedUrlFormPage::submit() {
    NamedUrlFormLogic &state = logic();
    if (!state.batch()) {
        state.setLabel(form_->valueOf(kLabel).toString());
        state.setUrl(form_->valueOf(kUrl).toString());
        // The rows show the problem (marked, in the banner) from now on.
        form_->submit();
    }
    // The logic alone decides the result; form_->submit() above only makes the rows show their
    // problems. An empty result returns an invalid variant, and the sheet stays open.
    const std::optional<QList<NamedUrl>> result = state.submit();
    emit stateChanged();
    if (!result)
        return QVariant();
    QVariantList out;
    for (const NamedUrl &entry : *result)
        out.append(QVariantMap{{kLabel, entry.label}, {kUrl, entry.url}});
    return out;
}

} // namespace veltrin::forms
