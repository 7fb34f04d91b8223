/*
 * Connects the message queue to QML as a list model and supplies its timers. Posts and card events
 * go into the queue; the queue calls back through start() and cancel() for timers and through
 * onEntriesChanged, which makes sync() bring `rows_` in line with its entries. The model serves
 * only `rows_`, so views see each change between the proper begin and end calls.
 */
#include "veltrin/shell/status_messages.h"

#include <QUuid>

namespace veltrin::shell {

StatusMessages::StatusMessages(QObject *parent)
    : QAbstractListModel(parent), queue_(
                                      *this, [this] { return mobile_ ? 2 : 4; },
                                      [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); }) {
    queue_.onEntriesChanged = [this] { sync(); };
}

StatusMessages::~StatusMessages() {
    // The hook is dropped first so that nothing syncs a model under destruction. The timers have
    // no parent and are deleted by hand.
    queue_.onEntriesChanged = nullptr;
    qDeleteAll(timers_);
}

int StatusMessages::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant StatusMessages::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const StatusEntry &entry = rows_[index.row()];
    switch (role) {
    case IdRole:
        return entry.message.id;
    case TextRole:
        return entry.message.text;
    case LevelRole:
        return wireName(entry.message.level);
    case ShownRole:
        return entry.visible;
    case SwipedRole:
        return entry.swiped;
    case ActionTextRole:
        return entry.message.actionText.value_or(QString());
    case LayerRole:
        return QVariant::fromValue(const_cast<StatusMessages *>(this));
    default:
        return {};
    }
}

QHash<int, QByteArray> StatusMessages::roleNames() const {
    return {{IdRole, "messageId"},  {TextRole, "text"},     {LevelRole, "level"},
            {ShownRole, "shown"},   {SwipedRole, "swiped"}, {ActionTextRole, "actionText"},
            {LayerRole, "messages"}};
}

void StatusMessages::setMobile(bool mobile) {
    if (mobile == mobile_)
        return;
    mobile_ = mobile;
    emit mobileChanged();
}

void StatusMessages::post(const QString &text, MessageLevel level, std::optional<QString> actionText,
                          std::function<void()> action) {
    queue_.post(text, level, std::move(actionText), std::move(action));
}

void StatusMessages::post(const QString &text, const QString &level) {
    // An unknown level name is posted as info.
    queue_.post(text, enumFromWire<MessageLevel>(level).value_or(MessageLevel::info));
}

StatusMessages *StatusMessages::inWindow(QObject *root) {
    if (!root)
        return nullptr;
    if (auto *self = qobject_cast<StatusMessages *>(root))
        return self;
    return root->findChild<StatusMessages *>();
}

void StatusMessages::start(const QString &id, std::chrono::milliseconds duration) {
    // A reference into the hash, so the new timer is stored by the assignment below; an existing
    // timer is simply restarted.
    QTimer *&timer = timers_[id];
    if (!timer) {
        timer = new QTimer();
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, this, [this, id] {
            // Taken out before the queue hears of it, so the hash holds no fired timer. Deletion
            // is deferred because the timer is still emitting its signal.
            if (QTimer *fired = timers_.take(id))
                fired->deleteLater();
            queue_.expired(id);
        });
    }
    timer->start(duration * durationScale_);
}

void StatusMessages::cancel(const QString &id) {
    if (QTimer *timer = timers_.take(id))
        delete timer;
}

void StatusMessages::sync() {
    const QList<StatusEntry> &next = queue_.entries();
    QSet<QString> nextIds;
    for (const StatusEntry &entry : next)
        nextIds.insert(entry.message.id);
    // Runs from the bottom up so that a removal does not shift the rows still to be checked.
    for (int row = int(rows_.size()) - 1; row >= 0; --row) {
        if (nextIds.contains(rows_[row].message.id))
            continue;
        beginRemoveRows({}, row, row);
        rows_.removeAt(row);
        endRemoveRows();
    }
    // The ids kept stay in order; new ones come in at their places.
    for (int row = 0; row < next.size(); ++row) {
        // With rows [B, A] and entries [C, B, A], C is inserted at 0, and B and A then match at 1
        // and 2 and are only refreshed.
        if (row < rows_.size() && rows_[row].message.id == next[row].message.id) {
            rows_[row] = next[row];
            continue;
        }
        beginInsertRows({}, row, row);
        rows_.insert(row, next[row]);
        endInsertRows();
    }
    // Kept rows were overwritten without comparison, so the whole range is reported as changed.
    if (!rows_.isEmpty())
        emit dataChanged(index(0), index(int(rows_.size()) - 1));
    emit countChanged();
}

} // namespace veltrin::shell
