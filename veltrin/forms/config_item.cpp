/*
 * Decides what a settings row shows and writes, and ties the row to one watched value. The free
 * functions take plain values and answer with a text or an optional, where nullopt means no error
 * or nothing to write; the binding calls them with the watched cell's current value. Cell, field
 * and argument are stored here and passed on to the watched cell, whose two signals both come back
 * as valueChanged. A result that differs goes to write(), which picks the script callback or the
 * settings command.
 */
#include "veltrin/forms/config_item.h"

#include "veltrin/bind/command.h"
#include "veltrin/l10n/app_localizations.h"

#include <QJSEngine>

namespace veltrin::forms {

QString textRowSubtitle(const QString &value, bool obscure) {
    if (value.isEmpty())
        return {};
    return obscure ? QString::fromUtf16(kSecretMask) : value;
}

std::optional<QString> textRowError(const QString &text, bool trims, bool allowEmpty, const QString &title,
                                    const ItemValidator &validator) {
    const QString normalised = trims ? text.trimmed() : text;
    // Emptiness is judged after trimming: "  " counts as empty when `trims` is set, and otherwise
    // goes on to the validator.
    if (normalised.isEmpty()) {
        if (allowEmpty)
            return std::nullopt;
        return currentAppLocalizations().emptyTip(title);
    }
    return validator ? validator(normalised) : std::nullopt;
}

std::optional<QString> textRowWrite(const QString &current, const QVariant &result, bool trims) {
    if (!result.isValid() || result.isNull())
        return std::nullopt;
    const QString text = trims ? result.toString().trimmed() : result.toString();
    // The trimmed text is compared, so " a " over a stored "a" writes nothing.
    if (text == current)
        return std::nullopt;
    return text;
}

QString listRowSubtitle(qsizetype count) {
    const AppLocalizations &texts = currentAppLocalizations();
    return count == 0 ? texts.none() : texts.itemsCount(count);
}

std::optional<QStringList> listRowWrite(const QStringList &current, const QVariant &result) {
    if (!result.isValid() || result.isNull() || !result.canConvert<QStringList>())
        return std::nullopt;
    // A plain string also converts to a QStringList, as a list of one; checking the type keeps it
    // from replacing the list.
    if (result.typeId() != QMetaType::QStringList && result.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QStringList next = result.toStringList();
    if (next == current)
        return std::nullopt;
    return next;
}

ConfigBinding::ConfigBinding(QObject *parent) : QObject(parent) {
    // The watched cell is a member the QML engine does not create, so its parser-status calls are
    // passed on by hand, here and in componentComplete().
    watched_.classBegin();
    connect(&watched_, &bind::CellValue::valueChanged, this, &ConfigBinding::valueChanged);
    connect(&watched_, &bind::CellValue::readyChanged, this, &ConfigBinding::valueChanged);
}

void ConfigBinding::setCell(const QString &cell) {
    if (cell == cell_)
        return;
    cell_ = cell;
    watched_.setCell(cell);
    emit cellChanged();
}

void ConfigBinding::setField(const QString &field) {
    if (field == field_)
        return;
    field_ = field;
    watched_.setField(field);
    emit cellChanged();
}

void ConfigBinding::setArgument(const QVariant &argument) {
    if (argument == argument_)
        return;
    argument_ = argument;
    watched_.setArgument(argument);
    emit cellChanged();
}

void ConfigBinding::setManagedKey(const QString &key) {
    if (key == managedKey_)
        return;
    managedKey_ = key;
    emit managedKeyChanged();
}

void ConfigBinding::setWriter(const QJSValue &writer) {
    writer_ = writer;
    emit writerChanged();
}

void ConfigBinding::componentComplete() { watched_.componentComplete(); }

void ConfigBinding::write(const QVariant &value) {
    if (writer_.isCallable()) {
        QJSValue call = writer_;
        QJSEngine *engine = qjsEngine(this);
        // Without an engine for this object the callback receives undefined.
        call.call({engine ? engine->toScriptValue(value) : QJSValue()});
        return;
    }
    // Each write gets its own command, which lives until it reports finished.
    auto *command = new bind::Command(this);
    command->setName(QStringLiteral("settings.write"));
    connect(command, &bind::Command::finished, this, [this, command] {
        if (error_ != command->error()) {
            error_ = command->error();
            emit errorChanged();
        }
        // The command is still emitting its signal here, so deletion waits for the event loop.
        command->deleteLater();
    });
    command->run({cell_, field_, value});
}

QString ConfigBinding::textSubtitle(bool obscure) const {
    const QVariant v = value();
    return textRowSubtitle(v.isNull() ? QString() : v.toString(), obscure);
}

QString ConfigBinding::textError(const QString &text, bool trims, bool allowEmpty, const QString &title,
                                 int validator) const {
    return textRowError(text, trims, allowEmpty, title, Validators::of(Validators::Kind(validator)))
        .value_or(QString());
}

bool ConfigBinding::writeText(const QVariant &result, bool trims) {
    // A null value counts as the empty text, so an empty result over it is no change.
    const QVariant v = value();
    const std::optional<QString> next = textRowWrite(v.isNull() ? QString() : v.toString(), result, trims);
    if (!next)
        return false;
    write(*next);
    return true;
}

QString ConfigBinding::listSubtitle() const { return listRowSubtitle(value().toStringList().size()); }

bool ConfigBinding::writeList(const QVariant &result) {
    const std::optional<QStringList> next = listRowWrite(value().toStringList(), result);
    if (!next)
        return false;
    write(*next);
    return true;
}

} // namespace veltrin::forms
