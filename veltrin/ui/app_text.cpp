/*
 * Styles the object it is attached to, either from a slot of the theme's type scale or from an
 * ad-hoc size. Each setter ignores an unchanged value, otherwise stores it, runs apply() and then
 * emits styleChanged; a theme change runs apply() alone. apply() takes the style from resolved()
 * and writes it through Qt properties, and leaves the target alone until a slot or a positive size
 * has been set.
 */
#include "veltrin/ui/app_text.h"

#include "veltrin/ui/theme.h"

namespace veltrin {

AppText::AppText(QObject *target) : QObject(target), target_(target) {
    if (Theme *theme = Theme::installed()) {
        connect(theme, &Theme::changed, this, &AppText::apply);
    }
}

void AppText::setStyle(Slot style) {
    // style_ starts as Body, so without styled_ a first assignment of Body would look unchanged
    // and never reach the target.
    if (styled_ && style == style_) {
        return;
    }
    style_ = style;
    styled_ = true;
    apply();
    emit styleChanged();
}

void AppText::setEmphasized(bool emphasized) {
    if (emphasized == emphasized_) {
        return;
    }
    emphasized_ = emphasized;
    apply();
    emit styleChanged();
}

void AppText::setSize(double size) {
    if (size == size_) {
        return;
    }
    size_ = size;
    apply();
    emit styleChanged();
}

void AppText::setLineHeight(double lineHeight) {
    if (lineHeight == lineHeight_) {
        return;
    }
    lineHeight_ = lineHeight;
    apply();
    emit styleChanged();
}

void AppText::setWeight(int weight) {
    if (weight == weight_) {
        return;
    }
    weight_ = std::clamp(weight, 1, 1000);
    apply();
    emit styleChanged();
}

void AppText::setMonospaced(bool monospaced) {
    if (monospaced == monospaced_) {
        return;
    }
    monospaced_ = monospaced;
    apply();
    emit styleChanged();
}

void AppText::setFamily(const QString &family) {
    if (family == family_) {
        return;
    }
    family_ = family;
    apply();
    emit styleChanged();
}

TextStyle AppText::resolved() const {
    TextTheme text;
    double scale = 1;
    if (const Theme *theme = Theme::installed()) {
        text = theme->appTheme().text;
        scale = theme->textScale();
    }
    // A positive size wins over the slot, and emphasized_ then has no effect.
    TextStyle style = size_ > 0 ? typography::custom(text, size_, lineHeight(), weight_)
                                : typography::of(text, AppTextStyle(style_), emphasized_);
    if (monospaced_) {
        style = typography::toJetBrainsMono(style);
    }
    return typography::scaled(style, scale);
}

void AppText::apply() {
    if (!target_ || (!styled_ && size_ <= 0)) {
        return;
    }
    const TextStyle style = resolved();
    QFont font = style.font();
    if (!family_.isEmpty()) {
        const QStringList own = font.families().isEmpty() ? QStringList{font.family()} : font.families();
        font.setFamilies(QStringList{family_} + own);
    }
    target_->setProperty("font", font);
    // Text: lines exactly the slot's height apart (Text.FixedHeight).
    if (target_->metaObject()->indexOfProperty("lineHeightMode") >= 0) {
        // Looked up by name because the attached object may lack the property, as TextInput does;
        // there only the font is set.
        target_->setProperty("lineHeightMode", 1);
        target_->setProperty("lineHeight", style.lineHeightPx());
    }
}

} // namespace veltrin
