/*
 * Wraps typed C++ functions as command entries that all run the same way. Registration derives the
 * type labels from Args; a run converts each QVariant to its C++ type, calls the function and
 * brings its outcome, whether a task, a value or nothing, into one QCoro::Task<QVariant>.
 */
#pragma once

// The template behind CommandTable::add (command_table.h), for the files
// that fill the table.

#include "veltrin/bind/command_table.h"
#include "veltrin/common/enum_support.h"
#include "veltrin/records/record_impl.h"

#include <tuple>
#include <type_traits>
#include <utility>

namespace veltrin::bind::detail {

template <typename T> T commandArgument(const QVariant &value) {
    if constexpr (std::is_same_v<T, QVariant>) {
        return value;
    } else if constexpr (std::is_same_v<T, QVariantMap>) {
        // {path: value, …} as QML hands an object over.
        if (value.typeId() != QMetaType::QVariantMap)
            throw ArgumentError(QStringLiteral("a map is expected, not ") + QString::fromLatin1(value.typeName()),
                                QString());
        // toMap gives an empty map for a value it cannot convert, so the check above makes a wrong
        // argument an error rather than an empty object.
        return value.toMap();
    } else {
        T out{};
        rec::assignVariant(out, value);
        return out;
    }
}

// bool is tested before is_arithmetic, which also holds for it; int and double both read "number".
template <typename T> QString commandArgumentType() {
    if constexpr (std::is_same_v<T, QVariant>)
        return QStringLiteral("value");
    else if constexpr (std::is_same_v<T, QString>)
        return QStringLiteral("text");
    else if constexpr (std::is_same_v<T, QVariantMap>)
        return QStringLiteral("map");
    else if constexpr (std::is_same_v<T, bool>)
        return QStringLiteral("bool");
    else if constexpr (std::is_arithmetic_v<T>)
        return QStringLiteral("number");
    else
        return QStringLiteral("value");
}

template <typename T> struct IsTask : std::false_type {};
template <typename T> struct IsTask<QCoro::Task<T>> : std::true_type { using Result = T; };

template <typename T> QVariant commandResult(const T &value) { return rec::toVariant<T>(value); }

// Awaits a task built outside the co_await expression (GCC 12).
template <typename T> QCoro::Task<QVariant> awaitedResult(QCoro::Task<T> task) {
    if constexpr (std::is_void_v<T>) {
        co_await task;
        co_return QVariant();
    } else {
        const T value = co_await task;
        co_return commandResult(value);
    }
}

// Gives a synchronous command's result the task form that callers await.
inline QCoro::Task<QVariant> readyResult(QVariant value) { co_return value; }

} // namespace veltrin::bind::detail

namespace veltrin::bind {

template <typename... Args, typename F> void CommandTable::add(const QString &name, F fn) {
    CommandEntry entry;
    entry.name = name;
    entry.argumentTypes = QStringList{detail::commandArgumentType<Args>()...};
    // This lambda is no coroutine: a failed conversion or a throwing synchronous function leaves
    // run itself, before any task exists. runToEnd therefore calls run inside its try block as
    // well as awaiting there.
    entry.run = [fn](StateContainer &container, QVariantList arguments) -> QCoro::Task<QVariant> {
        // Pairs each type with the argument at its position: add<QString, bool> converts at(0) to
        // QString and at(1) to bool. at() needs a valid index, so the count must match beforehand,
        // as Command::run checks.
        auto call = [&]<std::size_t... I>(std::index_sequence<I...>) {
            return fn(container, detail::commandArgument<Args>(arguments.at(qsizetype(I)))...);
        };
        using R = std::invoke_result_t<F, StateContainer &, Args...>;
        // The task case comes first, as a task would otherwise be converted as a plain value.
        if constexpr (detail::IsTask<R>::value) {
            R task = call(std::index_sequence_for<Args...>{});
            return detail::awaitedResult(std::move(task));
        } else if constexpr (std::is_void_v<R>) {
            call(std::index_sequence_for<Args...>{});
            return detail::readyResult(QVariant());
        } else {
            return detail::readyResult(detail::commandResult(call(std::index_sequence_for<Args...>{})));
        }
    };
    add(std::move(entry));
}

// Moves the container from first place to last and passes it as a pointer: call<QString> runs
// fn(text, &container). The adaptor returns what fn returns, so add handles tasks, values and void
// as usual.
template <typename... Args, typename F> void CommandTable::call(const QString &name, F fn) {
    static_assert(std::is_invocable_v<F, Args..., StateContainer *>, "a façade function of Args... and the container");
    add<Args...>(
        name, [fn](StateContainer &container, Args... arguments) { return fn(std::move(arguments)..., &container); });
}

} // namespace veltrin::bind
