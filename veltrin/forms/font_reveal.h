#pragma once

// A label shown in its own font family lazily (the font picker's rows):
//   ListItem { titleFamily: reveal.shownFamily
//              FontReveal { id: reveal; target: parent; family: name } }
// `shownFamily` stays empty until the family's turn: every reveal of the
// process waits in one queue, at most one family is revealed per frame,
// none while the route its target sits on moves, in the order they asked.
// A family revealed once shows at once everywhere after that; a reveal
// whose target has left the screen leaves the queue unrevealed.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSet>
#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>
#include <deque>
#include <functional>

namespace veltrin::forms {

class FontReveal : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString family READ family WRITE setFamily NOTIFY familyChanged)
    Q_PROPERTY(QQuickItem *target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(bool revealed READ revealed NOTIFY revealedChanged)
    Q_PROPERTY(QString shownFamily READ shownFamily NOTIFY revealedChanged)
public:
    explicit FontReveal(QObject *parent = nullptr) : QObject(parent) {}
    ~FontReveal() override;
    QString family() const { return family_; }
    void setFamily(const QString &family);
    QQuickItem *target() const { return target_; }
    void setTarget(QQuickItem *target);
    bool revealed() const;
    QString shownFamily() const { return revealed() ? family_ : QString(); }
    void classBegin() override {}
    void componentComplete() override;

    // Its target is shown in a window.
    bool onScreen() const;
    void markRevealed() { emit revealedChanged(); }

    // The families revealed so far in the process, and the queue's test
    // seams: whether a target's route moves (by default the sheets' rule).
    static bool isShown(const QString &family);
    static void forgetShownForTesting();
    static std::function<bool(QQuickItem *)> &routeMovingRule();

signals:
    void familyChanged();
    void targetChanged();
    void revealedChanged();

private:
    void request();

    QString family_;
    QPointer<QQuickItem> target_;
    bool complete_ = false;
};

} // namespace veltrin::forms
