#pragma once

// Typed state for a screen's C++, without the cell headers: a watch finds
// a cell of the registry by its name, checks that its value is of type T,
// and follows it for its own life.
//
//   bind::Watch<FixedList<Traffic>> history_{this, QStringLiteral("traffics"),
//                                            [this](const FixedList<Traffic> &next) { show(next); }};
//
// `value()` is the last value (null before the first, and for a cell that
// is unknown or of another type: `error()` says which); an asynchronous
// cell gives its data (T, not its loading state) and keeps the last while
// it loads again or after it failed. The container is the one of the
// nearest DraftScope above `context` (cell_scope.h), else the installed
// one, at the watch's creation.

#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <typeinfo>

namespace veltrin::bind {

class WatchState;

class WatchBase {
public:
    WatchBase(const WatchBase &) = delete;
    WatchBase &operator=(const WatchBase &) = delete;
    ~WatchBase();

    bool ready() const;
    bool loading() const;
    // Why there is no value: an unknown cell, a value of another type, the
    // cell's failure (compact text); empty otherwise.
    QString error() const;

protected:
    WatchBase(QObject *context, const QString &cell, const QVariant &argument, const std::type_info &type,
              std::function<void(const void *)> onValue);
    const void *current() const;

private:
    std::unique_ptr<WatchState> state_;
};

template <typename T> class Watch : public WatchBase {
public:
    // `onChange` hears every value, the first included (at once when the
    // cell has one); a family takes `argument` as CellValue does.
    explicit Watch(QObject *context, const QString &cell, std::function<void(const T &)> onChange = {},
                   const QVariant &argument = {})
        : WatchBase(context, cell, argument, typeid(T), [change = std::move(onChange)](const void *next) {
              if (change)
                  change(*static_cast<const T *>(next));
          }) {}

    const T *value() const { return static_cast<const T *>(current()); }
};

} // namespace veltrin::bind
