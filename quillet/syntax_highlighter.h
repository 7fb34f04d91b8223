#pragma once

// Syntax colouring of the editor, one line at a time: per-line tokenisers
// for YAML, JavaScript and JSON give each line its spans of highlight
// classes (the names an editor theme maps to text styles, with "root" for
// the base), a cache keyed by the line's text keeps them, and a warm-up
// fills that cache for the painted lines, off the event loop when there is
// much new text.
//
// The tokenisers know one line only: a line inside a multi-line construct
// (a block scalar, a block comment) is read as if it stood alone, except
// that a JavaScript line starting with "*" is taken for the body of a block
// comment. Offsets are UTF-16 units of the line text.
//
// Class names: "comment", "attr" (mapping and object keys), "string",
// "number", "literal" (true, false, null and kin), "meta" (YAML document
// markers and directives), "bullet" (YAML sequence dashes), "type" (YAML
// tags), "variable" (YAML anchors and aliases), "punctuation" (flow
// brackets, commas, colons), "keyword", "built_in", "title" (a declared
// function or class name), "regexp".
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

template <typename T> class QFutureWatcher;

namespace quillet {

enum class Language { plain, yaml, javascript, json };

enum class HighlightClass : quint8 {
    comment,
    attr,
    string,
    number,
    literal,
    meta,
    bullet,
    type,
    variable,
    punctuation,
    keyword,
    builtIn,
    title,
    regexp,
};

// The theme's name of a class.
QString highlightClassName(HighlightClass cls);

struct HighlightSpan {
    qint32 start = 0;
    qint32 length = 0;
    HighlightClass cls = HighlightClass::comment;
    bool operator==(const HighlightSpan &) const = default;
};

// The spans of one line, or none when the grammar has nothing for it (an
// empty line, no language).
using LineSpans = std::optional<QList<HighlightSpan>>;

// The spans of one line of the language, ascending and not overlapping.
// Thread-safe (no state).
LineSpans tokenizeLine(Language language, const QString &text);

class SyntaxHighlighter : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kLongLine = 4096;
    static constexpr qsizetype kCacheEntries = 8000;
    static constexpr qsizetype kBackgroundChars = 2000;

    explicit SyntaxHighlighter(Language language, QObject *parent = nullptr);
    ~SyntaxHighlighter() override;

    Language language() const { return language_; }

    // True for a text over 4,096 units (such lines stay plain); else
    // whether the cache holds the text.
    bool hasLineSpan(const QString &text) const;
    // None for a text over 4,096 units; the cached spans (a cached none
    // included); else the tokeniser's, remembered.
    LineSpans lineSpan(const QString &text);
    // The cached spans, none when absent.
    std::optional<LineSpans> cachedLineSpan(const QString &text) const;

    // Highlights the texts of the given lines that are not cached yet, in
    // a background worker when they add up to 2,000 units or more, and
    // then calls `done`. While a warm-up runs, `done` joins it and nothing
    // new starts. `done` runs on this object's thread, never when the
    // highlighter is destroyed first.
    void preHighlightLines(const QList<qint64> &lines, const std::function<QString(qint64)> &lineText,
                           std::function<void()> done);
    bool warmUpPending() const { return pending_ != nullptr; }

    qsizetype cacheSize() const { return cache_.size(); }
    void clearCache() { cache_.clear(); }

private:
    const LineSpans &remember(const QString &text, LineSpans spans);
    void finishWarmUp();

    Language language_;
    QHash<QString, LineSpans> cache_;
    QFutureWatcher<QList<LineSpans>> *pending_ = nullptr;
    QStringList pendingTexts_;
    std::vector<std::function<void()>> waiters_;
};

} // namespace quillet
