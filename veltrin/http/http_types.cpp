/*
 * Keeps header fields in one ordered list, shares a request's cancellation between token copies,
 * and checks statuses and header text. Lookups scan the list from the front, so duplicates and
 * their order last until set or remove drops them. Copies of a token point at one state, so a
 * cancel through one copy runs the listeners added through another.
 */
#include "veltrin/http/http_types.h"

#include <QMap>

namespace veltrin::http {

HttpHeaders::HttpHeaders(std::initializer_list<std::pair<QString, QString>> fields) : fields_(fields) {}

QStringList HttpHeaders::values(const QString &name) const {
    QStringList out;
    for (const auto &[key, value] : fields_)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            out.append(value);
    return out;
}

// The first match wins. A field with an empty value still counts as present, so contains is true
// for it.
std::optional<QString> HttpHeaders::value(const QString &name) const {
    for (const auto &[key, value] : fields_)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

bool HttpHeaders::contains(const QString &name) const { return value(name).has_value(); }

void HttpHeaders::set(const QString &name, const QString &value) {
    for (qsizetype i = 0; i < fields_.size(); ++i) {
        if (fields_[i].first.compare(name, Qt::CaseInsensitive) == 0) {
            fields_[i] = {name, value};
            // Later duplicates go from the back, so a removal does not shift an index still to be
            // visited.
            for (qsizetype j = fields_.size() - 1; j > i; --j)
                if (fields_[j].first.compare(name, Qt::CaseInsensitive) == 0)
                    fields_.removeAt(j);
            return;
        }
    }
    fields_.append({name, value});
}

void HttpHeaders::add(const QString &name, const QString &value) { fields_.append({name, value}); }

void HttpHeaders::remove(const QString &name) {
    fields_.removeIf([&](const auto &field) { return field.first.compare(name, Qt::CaseInsensitive) == 0; });
}

// For example "Set-Cookie: a", "X: b", "set-cookie: c" gives ("set-cookie", [a, c]) and then ("x",
// [b]).
QList<std::pair<QString, QStringList>> HttpHeaders::grouped() const {
    QList<std::pair<QString, QStringList>> out;
    for (const auto &[key, value] : fields_) {
        const QString lower = key.toLower();
        auto it = std::find_if(out.begin(), out.end(), [&](const auto &g) { return g.first == lower; });
        if (it == out.end())
            out.append({lower, {value}});
        else
            it->second.append(value);
    }
    return out;
}

struct CancelToken::State {
    bool cancelled = false;
    int nextId = 0;
    QMap<int, std::function<void()>> listeners;
};

CancelToken::CancelToken() : state_(std::make_shared<State>()) {}

void CancelToken::cancel() {
    if (state_->cancelled)
        return;
    // The flag is set and the list emptied before a listener runs: a listener may then cancel
    // again, add or remove listeners without disturbing the loop. They run in the order they were
    // added, since ids grow and the map sorts by them.
    state_->cancelled = true;
    const auto listeners = std::exchange(state_->listeners, {});
    for (const auto &listener : listeners)
        listener();
}

bool CancelToken::isCancelled() const { return state_->cancelled; }

int CancelToken::addListener(std::function<void()> listener) {
    if (state_->cancelled) {
        listener();
        // Real ids start at 0, so passing -1 to removeListener later does nothing.
        return -1;
    }
    const int id = state_->nextId++;
    state_->listeners.insert(id, std::move(listener));
    return id;
}

void CancelToken::removeListener(int id) { state_->listeners.remove(id); }

bool defaultStatusCheck(int status) { return status >= 200 && status < 300 && status != 206; }

std::optional<qint64> contentLengthOf(const HttpHeaders &headers) {
    const QStringList values = headers.values(QStringLiteral("content-length"));
    if (values.isEmpty())
        return std::nullopt;
    // ASCII digits only: toLongLong would take a sign ("-5" would reach
    // the progress of a download as a total) and blanks inside.
    const QString text = values.first().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    // Digits can still overflow: 9223372036854775808 is one past the 64-bit limit and gives none,
    // while "0" gives a real length of 0.
    bool ok = false;
    const qint64 length = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(length) : std::nullopt;
}

QByteArray asciiHeaderText(const QString &text) {
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text)
        out.append(c.unicode() < 128 ? char(c.unicode()) : '?');
    return out;
}

} // namespace veltrin::http
