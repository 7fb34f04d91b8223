#pragma once

// The about page's hidden gestures on the application icon: taps that each
// follow the previous one within `resetAfter` (1 s) count up; the fifth
// emits `fifthTap`, the tenth `tenthTap` and starts the count again. A
// longer pause drops the count to 0.
//
//   TapCounter { id: taps; onFifthTap: ...; onTenthTap: ... }
//   TapHandler { onTapped: taps.tap() }

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace veltrin::about_views {

class TapCounter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int resetAfter READ resetAfter WRITE setResetAfter NOTIFY resetAfterChanged)
public:
    explicit TapCounter(QObject *parent = nullptr);

    int count() const { return count_; }
    int resetAfter() const { return reset_.interval(); }
    void setResetAfter(int ms);

    Q_INVOKABLE void tap();

signals:
    void countChanged();
    void resetAfterChanged();
    void fifthTap();
    void tenthTap();

private:
    void setCount(int count);

    QTimer reset_;
    int count_ = 0;
};

} // namespace veltrin::about_views
