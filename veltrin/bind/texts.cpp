#include "veltrin/bind/texts.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace veltrin::bind {

Texts::Texts(QJSEngine *engine) : QObject(engine) {
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
    const QJSValue make = engine->evaluate(QStringLiteral(
        "(function (texts) { return function (key, args) { return texts.text(key, args === undefined ? [] : args) } })"));
    tr_ = make.call({engine->newQObject(this)});
    connect(&texts_, &l10n::LocalizationsObject::localeChanged, this, &Texts::localeChanged);
}

Texts *Texts::create(QQmlEngine *, QJSEngine *engine) { return new Texts(engine); }

QString Texts::text(const QString &key, const QVariantList &args) const { return texts_.text(key, args); }

} // namespace veltrin::bind
