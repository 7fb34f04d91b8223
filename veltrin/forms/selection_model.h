#pragma once

// The selection sheet's rows (SelectionSheet.qml) over the selection rules
// (selection_rules.h): the given sections filtered by the query, as one
// flat list of section headers and value rows, each value row with its
// label, subtitle, its place in its section and whether it is the
// selected value; where the selected value stands (the first occurrence
// only), and whether the search field is offered.
//
//   SelectionModel {
//       sections: [{ "title": "", "values": ["a", "b"] }]
//       label: value => String(value)          // also the search text
//       subtitle: value => null                // optional, also searched
//       selected: current
//   }

#include "veltrin/forms/selection_rules.h"

#include <QJSValue>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace veltrin::forms {

class SelectionModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // [{title, values}] in display order.
    Q_PROPERTY(QVariantList sections READ sections WRITE setSections NOTIFY rowsChanged)
    Q_PROPERTY(QJSValue label READ label WRITE setLabel NOTIFY rowsChanged)
    Q_PROPERTY(QJSValue subtitle READ subtitle WRITE setSubtitle NOTIFY rowsChanged)
    Q_PROPERTY(QVariant selected READ selected WRITE setSelected NOTIFY rowsChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY rowsChanged)
    // {header: true, title} or {header: false, value, label, subtitle,
    // selected, position (in its section: 0 only, 1 first, 2 middle,
    // 3 last)}.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(int valueCount READ valueCount NOTIFY rowsChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY rowsChanged)
    Q_PROPERTY(bool offersSearch READ offersSearch NOTIFY rowsChanged)
    // The row of the selected value's first occurrence, -1 when not shown.
    Q_PROPERTY(int selectedRow READ selectedRow NOTIFY rowsChanged)
public:
    enum Position { Only, First, Middle, Last };
    Q_ENUM(Position)

    explicit SelectionModel(QObject *parent = nullptr);

    QVariantList sections() const { return sections_; }
    void setSections(const QVariantList &sections);
    QJSValue label() const { return label_; }
    void setLabel(const QJSValue &label);
    QJSValue subtitle() const { return subtitle_; }
    void setSubtitle(const QJSValue &subtitle);
    QVariant selected() const { return selected_; }
    void setSelected(const QVariant &selected);
    QString query() const { return query_; }
    void setQuery(const QString &query);

    QVariantList rows() const { return rows_; }
    int valueCount() const { return valueCount_; }
    bool searching() const { return SearchQuery(query_).isNotEmpty(); }
    bool offersSearch() const { return offersSearch_; }
    int selectedRow() const { return selectedRow_; }

signals:
    void rowsChanged();

private:
    void rebuild();
    QJSValue argument(const QVariant &value) const;
    QString labelOf(const QVariant &value) const;
    std::optional<QString> subtitleOf(const QVariant &value) const;

    QVariantList sections_;
    QJSValue label_;
    QJSValue subtitle_;
    QVariant selected_;
    QString query_;
    QVariantList rows_;
    int valueCount_ = 0;
    bool offersSearch_ = false;
    int selectedRow_ = -1;
};

} // namespace veltrin::forms
