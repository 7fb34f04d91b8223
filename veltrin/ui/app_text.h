#pragma once

// The type scale in QML: `AppText.style: AppText.Body` (and
// `AppText.emphasized: true`, `AppText.monospaced: true`) on a Text,
// TextInput or TextEdit sets its font from the theme's text roles and, on a
// Text, the slot's fixed line height; `AppText.size` (with `lineHeight` and `weight`) sets an ad-hoc
// style outside the scale instead. It follows the theme: a new font family
// or text scale reaches every such item.

#include "veltrin/ui/typography.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace veltrin {

class AppText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("AppText is an attached type")
    QML_ATTACHED(veltrin::AppText)
    Q_PROPERTY(Slot style READ style WRITE setStyle NOTIFY styleChanged)
    Q_PROPERTY(bool emphasized READ emphasized WRITE setEmphasized NOTIFY styleChanged)
    Q_PROPERTY(double size READ size WRITE setSize NOTIFY styleChanged)
    Q_PROPERTY(double lineHeight READ lineHeight WRITE setLineHeight NOTIFY styleChanged)
    Q_PROPERTY(int weight READ weight WRITE setWeight NOTIFY styleChanged)
    // The style in the monospaced family (rule texts, filter patterns, log
    // lines): toJetBrainsMono.
    Q_PROPERTY(bool monospaced READ monospaced WRITE setMonospaced NOTIFY styleChanged)
    // A family tried before the style's own (empty: the style's alone); the
    // style's families stay behind it, so a family that cannot be loaded
    // falls back to them.
    Q_PROPERTY(QString family READ family WRITE setFamily NOTIFY styleChanged)
public:
    enum Slot {
        Display,
        LargeTitle,
        Title1,
        PageTitle,
        Title2,
        Title3,
        Headline,
        Body,
        Callout,
        Subheadline,
        Footnote,
        Caption1,
        Caption2
    };
    Q_ENUM(Slot)

    explicit AppText(QObject *target);
    static AppText *qmlAttachedProperties(QObject *object) { return new AppText(object); }

    Slot style() const { return style_; }
    void setStyle(Slot style);
    bool emphasized() const { return emphasized_; }
    void setEmphasized(bool emphasized);
    double size() const { return size_; }
    void setSize(double size);
    // The ad-hoc style's line height (its size when not set).
    double lineHeight() const { return lineHeight_ > 0 ? lineHeight_ : size_; }
    void setLineHeight(double lineHeight);
    int weight() const { return weight_; }
    void setWeight(int weight);
    bool monospaced() const { return monospaced_; }
    QString family() const { return family_; }
    void setFamily(const QString &family);
    void setMonospaced(bool monospaced);

    // The style in effect: on the installed theme's text roles, its size
    // (and so its line height) times the theme's text scale.
    TextStyle resolved() const;

signals:
    void styleChanged();

private:
    void apply();

    QPointer<QObject> target_;
    Slot style_ = Body;
    bool styled_ = false;
    bool emphasized_ = false;
    double size_ = 0;
    double lineHeight_ = 0;
    int weight_ = 400;
    bool monospaced_ = false;
    QString family_;
};

} // namespace veltrin
