#pragma once

// What QML reads of a cell, by the cell's name in the registry
// (cell_registry.h): no cell type reaches a view.
//
//   CellValue { id: launch; cell: "appSetting"; field: "autoLaunch" }
//   CellValue { id: locked; cell: "settingLocked"; argument: "app.autoLaunch" }
//   CellList { id: profiles; cell: "profiles" }       // a model of records
//
// `value` is the cell's value in the records' variant form (or its part at
// the dotted `field` path); while the cell loads or after it failed the
// last value stays, with `loading` and `error` (the compact error text)
// telling why. An unknown cell name is a QML warning and an error text.
//
// Each reads the container of the nearest DraftScope above it
// (cell_scope.h), else the installed one, and follows a scope that comes
// or goes. A CellValue shares one subscription per (container, cell,
// argument) with every other and is told of a change only when the part
// at its `field` changed (cell_hub.h).

#include "veltrin/bind/record_list_model.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace veltrin::bind {

struct CellReading;
class CellWatch;
class CellScope;

class CellValue : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString cell READ cell WRITE setCell NOTIFY cellChanged)
    Q_PROPERTY(QVariant argument READ argument WRITE setArgument NOTIFY argumentChanged)
    Q_PROPERTY(QString field READ field WRITE setField NOTIFY fieldChanged)
    Q_PROPERTY(QVariant value READ value NOTIFY valueChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    explicit CellValue(QObject *parent = nullptr);
    ~CellValue() override;

    QString cell() const { return cell_; }
    void setCell(const QString &cell);
    QVariant argument() const { return argument_; }
    void setArgument(const QVariant &argument);
    QString field() const { return field_; }
    void setField(const QString &field);
    QVariant value() const { return value_; }
    bool ready() const { return ready_; }
    bool loading() const { return loading_; }
    QString error() const { return error_; }

    void classBegin() override {}
    void componentComplete() override;

signals:
    void cellChanged();
    void argumentChanged();
    void fieldChanged();
    void valueChanged();
    void readyChanged();
    void loadingChanged();
    void errorChanged();

private:
    void rewatch();
    void apply(const CellReading &reading);

    QString cell_;
    QVariant argument_;
    QString field_;
    QVariant value_;
    bool ready_ = false;
    bool loading_ = false;
    QString error_;
    bool complete_ = false;
    QPointer<CellScope> scope_;
    std::unique_ptr<CellWatch> watch_;
};

class CellList : public RecordListModel, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString cell READ cell WRITE setCell NOTIFY cellChanged)
    Q_PROPERTY(QVariant argument READ argument WRITE setArgument NOTIFY argumentChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    explicit CellList(QObject *parent = nullptr);
    ~CellList() override;

    QString cell() const { return cell_; }
    void setCell(const QString &cell);
    QVariant argument() const { return argument_; }
    void setArgument(const QVariant &argument);
    bool loading() const { return loading_; }
    QString error() const { return error_; }

    void classBegin() override {}
    void componentComplete() override;

signals:
    void cellChanged();
    void argumentChanged();
    void loadingChanged();
    void errorChanged();

private:
    void rewatch();
    void apply(const CellReading &reading);

    QString cell_;
    QVariant argument_;
    bool loading_ = false;
    QString error_;
    bool complete_ = false;
    QPointer<CellScope> scope_;
    std::unique_ptr<CellWatch> watch_;
};

// A feed (a bounded buffer cell: requests, logs, DNS queries) as a list
// model, oldest entry first, the entry's fields as roles:
//   FeedListModel { cell: "logs" }
// New entries are appended, entries the buffer dropped leave at the head,
// and an entry rewritten in place changes its row with only the roles
// whose values differ in `dataChanged`.
class FeedListModel : public RowsListModel, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString cell READ cell WRITE setCell NOTIFY cellChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    explicit FeedListModel(QObject *parent = nullptr);
    ~FeedListModel() override;

    QString cell() const { return cell_; }
    void setCell(const QString &cell);
    QString error() const { return error_; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
    // The entry at `row` as a map of its roles; empty out of range.
    Q_INVOKABLE QVariantMap get(int row) const;

    void classBegin() override {}
    void componentComplete() override;

    // The changes a feed's watch makes (cell_registry_impl.h): the shown
    // rows start over with `roles`; `count` rows leave the head; one row's
    // values change (signalling only the roles that differ); rows come at
    // the end.
    using Values = QVariantList;
    void resetRows(const QStringList &roles, QList<Values> rows);
    void removeHead(int count);
    void changeRow(int row, Values values);
    void appendRows(QList<Values> rows);

signals:
    void cellChanged();
    void errorChanged();

private:
    static constexpr int kFirstRole = Qt::UserRole + 1;
    void rewatch();
    void apply(const CellReading &reading);

    QString cell_;
    QString error_;
    bool complete_ = false;
    QStringList roles_;
    QList<Values> rows_;
    QPointer<CellScope> scope_;
    std::unique_ptr<CellWatch> watch_;
};

} // namespace veltrin::bind
