/*
 * Turns sections of values into the flat row list a selection sheet shows. Each setter stores its
 * input and calls rebuild, which filters the sections through the selection rules, locates the
 * selected value and fills the rows, counts and flags together. A single rowsChanged then covers
 * all of them. Labels and subtitles come from JS functions, called through the engine that owns
 * this object.
 */
#include "veltrin/forms/selection_model.h"

#include <QJSEngine>

namespace veltrin::forms {

namespace {

// A QML value as a plain variant (a JS number, text or object).
QVariant plainValue(const QVariant &value) {
    // Unwrapping matters for equality: a value still held in a QJSValue would not compare as the
    // plain value it stands for.
    return value.metaType() == QMetaType::fromType<QJSValue>() ? value.value<QJSValue>().toVariant() : value;
}

int selectionPositionOf(qsizetype index, qsizetype count) {
    // Tested before the first index, since a lone value also has index 0 and would otherwise come
    // out as First.
    if (count == 1)
        return SelectionModel::Only;
    if (index == 0)
        return SelectionModel::First;
    return index == count - 1 ? SelectionModel::Last : SelectionModel::Middle;
}

} // namespace

SelectionModel::SelectionModel(QObject *parent) : QObject(parent) {}

void SelectionModel::setSections(const QVariantList &sections) {
    sections_ = sections;
    rebuild();
}

void SelectionModel::setLabel(const QJSValue &label) {
    label_ = label;
    rebuild();
}

void SelectionModel::setSubtitle(const QJSValue &subtitle) {
    subtitle_ = subtitle;
    rebuild();
}

void SelectionModel::setSelected(const QVariant &selected) {
    const QVariant given = plainValue(selected);
    if (given == selected_ && given.isValid() == selected_.isValid())
        return;
    selected_ = given;
    rebuild();
}

void SelectionModel::setQuery(const QString &query) {
    if (query == query_)
        return;
    query_ = query;
    rebuild();
}

QJSValue SelectionModel::argument(const QVariant &value) const {
    // An object no QML engine knows has no engine here, so the function gets the value as text
    // instead.
    QJSEngine *engine = qjsEngine(this);
    return engine ? engine->toScriptValue(value) : QJSValue(value.toString());
}

QString SelectionModel::labelOf(const QVariant &value) const {
    if (!label_.isCallable())
        return value.toString();
    QJSValue self = label_;
    return self.call(QJSValueList{argument(value)}).toString();
}

std::optional<QString> SelectionModel::subtitleOf(const QVariant &value) const {
    if (!subtitle_.isCallable())
        return std::nullopt;
    QJSValue self = subtitle_;
    const QJSValue text = self.call(QJSValueList{argument(value)});
    // Null and undefined are tested before the text is used, as they would otherwise turn into the
    // words "null" and "undefined".
    if (text.isNull() || text.isUndefined() || text.toString().isEmpty())
        return std::nullopt;
    return text.toString();
}

void SelectionModel::rebuild() {
    QList<SelectionSection> given;
    for (const QVariant &item : sections_) {
        const QVariantMap section = plainValue(item).toMap();
        QVariantList values;
        for (const QVariant &value : plainValue(section.value(QStringLiteral("values"))).toList())
            values.append(plainValue(value));
        given.append(SelectionSection{.title = section.value(QStringLiteral("title")).toString(),
                                      .values = values,
                                      .subtitle = [this](const QVariant &value) { return subtitleOf(value); }});
    }
    const SearchQuery query(query_);
    const SelectionLabel label = [this](const QVariant &value) { return labelOf(value); };
    const QList<SelectionSection> matching = matchingSelectionSections(given, label, query);
    // Located among the matching sections, not the given ones, so that section and index line up
    // with the loop below.
    const SelectionLocation located = locateSelection(matching, selected_);

    rows_.clear();
    valueCount_ = 0;
    selectedRow_ = -1;
    for (int at = 0; at < matching.size(); ++at) {
        const SelectionSection &section = matching[at];
        // Headers take up rows, so a row number isn't a value number. With an untitled section [a,
        // b] and a titled one [c], the rows are a, b, header, c: selecting c gives selectedRow_ 3
        // and valueCount_ 3.
        if (!section.title.isEmpty())
            rows_.append(QVariantMap{{QStringLiteral("header"), true}, {QStringLiteral("title"), section.title}});
        for (qsizetype i = 0; i < section.values.size(); ++i) {
            const QVariant &value = section.values[i];
            if (located.section == at && located.index == i)
                selectedRow_ = int(rows_.size());
            rows_.append(QVariantMap{{QStringLiteral("header"), false},
                                     {QStringLiteral("value"), value},
                                     {QStringLiteral("label"), labelOf(value)},
                                     {QStringLiteral("subtitle"), subtitleOf(value).value_or(QString())},
                                     {QStringLiteral("selected"), selected_.isValid() && value == selected_},
                                     {QStringLiteral("position"), selectionPositionOf(i, section.values.size())}});
            ++valueCount_;
        }
    }
    // Counts the given sections, so a search that leaves few rows doesn't take its own field away.
    offersSearch_ = selectionOffersSearch(given, query);
    emit rowsChanged();
}

} // namespace veltrin::forms
