#pragma once

// The status message layer for QML: the queue's shown list as a model
// (newest first; a row keeps its place and its delegate while others come
// and go), with real timers. The application posts into it; the cards
// report drags, swipes, presses and the end of their closing animation.

#include "veltrin/shell/status_queue.h"

#include <QAbstractListModel>
#include <QHash>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace veltrin::shell {

class StatusMessages : public QAbstractListModel, private StatusQueue::Timers {
    Q_OBJECT
    QML_ELEMENT
    // Two cards at most on the mobile layout, four otherwise.
    Q_PROPERTY(bool mobile READ mobile WRITE setMobile NOTIFY mobileChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { IdRole = Qt::UserRole + 1, TextRole, LevelRole, ShownRole, SwipedRole, ActionTextRole, LayerRole };

    explicit StatusMessages(QObject *parent = nullptr);
    ~StatusMessages() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool mobile() const { return mobile_; }
    void setMobile(bool mobile);
    int count() const { return int(rows_.size()); }

    void post(const QString &text, MessageLevel level, std::optional<QString> actionText = std::nullopt,
              std::function<void()> action = {});
    // `level`: "info", "success", "warning" or "error".
    Q_INVOKABLE void post(const QString &text, const QString &level = QStringLiteral("info"));
    Q_INVOKABLE void dismiss(const QString &id, bool swiped = false) { queue_.cancel(id, swiped); }
    Q_INVOKABLE void setDragging(const QString &id, bool dragging) { queue_.setDragging(id, dragging); }
    Q_INVOKABLE void removed(const QString &id) { queue_.removed(id); }
    Q_INVOKABLE void pressAction(const QString &id) { queue_.pressAction(id); }

    StatusQueue &queue() { return queue_; }
    // Stretches every message's time on screen (wall time), so a test on a
    // loaded machine sees no message run out that it did not mean to.
    void setDurationScaleForTesting(int scale) { durationScale_ = scale; }
    // The first layer found in the window's item tree.
    static StatusMessages *inWindow(QObject *root);

signals:
    void mobileChanged();
    void countChanged();

private:
    void start(const QString &id, std::chrono::milliseconds duration) override;
    void cancel(const QString &id) override;
    void sync();

    StatusQueue queue_;
    QList<StatusEntry> rows_;
    QHash<QString, QTimer *> timers_;
    bool mobile_ = false;
    int durationScale_ = 1;
};

} // namespace veltrin::shell
