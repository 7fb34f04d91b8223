/*
 * Turns a marked text into a completion request by finding the mark, cutting it out and taking
 * position, words and lines from what is left. Offsets and the word set therefore match the
 * unmarked document. A text without a mark keeps the request's default caret fields.
 */
#pragma once

// Requests from a text with a caret mark (‸), as the controller builds them.
#include "quillet/completion_records.h"

#include <QRegularExpression>

namespace completion_test {

inline const QChar kCaret = QChar(0x2038);

inline QStringList labelsOf(const std::optional<quillet::QuilletCompletion> &completion) {
    QStringList out;
    if (completion) {
        for (const auto &item : completion->items)
            out.append(item.label);
    }
    return out;
}

inline QSet<QString> wordsOf(const QString &text) {
    // A hyphen continues a word, so log-level is one word; a digit cannot start one, but is merely
    // skipped, so 1a yields a.
    static const QRegularExpression word(QStringLiteral("[A-Za-z_][\\w-]*"));
    QSet<QString> out;
    auto matches = word.globalMatch(text);
    while (matches.hasNext())
        out.insert(matches.next().captured(0));
    return out;
}

inline quillet::QuilletCompletionRequest requestAt(const QString &marked, qint64 version = 1) {
    QStringList lines = marked.split(u'\n');
    quillet::QuilletCompletionRequest request;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Each marked line overwrites the caret fields, so the last one wins.
        const qsizetype at = lines[i].indexOf(kCaret);
        if (at < 0)
            continue;
        lines[i].remove(at, 1);
        request.lineIndex = i;
        request.column = at;
        request.lineText = lines[i];
    }
    request.words = wordsOf(lines.join(u'\n'));
    request.version = version;
    request.lines = std::make_shared<quillet::ListedLines>(lines);
    return request;
}

} // namespace completion_test
