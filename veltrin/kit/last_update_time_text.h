#pragma once

// How long ago something was updated, as a text that follows the clock:
// `LastUpdateTimeText { dateTime: profile.lastUpdateDate; isShort: true }`
// gives `text` ("5m ago", or "5 minutes ago" in the long form), empty
// without a date, "Unknown" for 1970 and earlier. The text is worked out
// again once a minute while `active`; a tick that leaves it as it was
// changes nothing (no frame).

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace veltrin::kit {

// The text of an age (veltrin/common/time_text.h) in the current language.
QString lastUpdateTimeDesc(const QDateTime &time, bool isShort, const QDateTime &now = QDateTime::currentDateTime());

class LastUpdateTimeText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant dateTime READ dateTime WRITE setDateTime NOTIFY dateTimeChanged)
    Q_PROPERTY(bool isShort READ isShort WRITE setShort NOTIFY isShortChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)

public:
    static constexpr int kPeriodMs = 60'000;

    explicit LastUpdateTimeText(QObject *parent = nullptr);

    QVariant dateTime() const { return dateTime_; }
    void setDateTime(const QVariant &value);
    bool isShort() const { return isShort_; }
    void setShort(bool value);
    bool active() const { return active_; }
    void setActive(bool value);
    QString text() const { return text_; }

    // Works the text out again now (the minute's tick).
    void refresh();

signals:
    void dateTimeChanged();
    void isShortChanged();
    void activeChanged();
    void textChanged();

private:
    QVariant dateTime_;
    bool isShort_ = false;
    bool active_ = true;
    QString text_;
    QTimer tick_;
};

} // namespace veltrin::kit
