/*
 * Rewrites loosely written YAML line by line, using a schema to decide where each key belongs.
 * Relaxer keeps a stack of open maps: placeLine first tries a line as a key, for which pick
 * chooses the map, enter closes the deeper ones and emitKey writes it at the output indentation.
 * What is not a key goes to valueLine, which depends on the block left by the last key. Lines must
 * therefore be fed in document order, and a Relaxer serves one text.
 */
#include "quillet/completion/relaxed_yaml.h"

#include "quillet/completion/completion_text.h"

#include <QRegularExpression>

namespace quillet {

namespace {

// Accepts a colon of either width with no space after it. The gap is captured separately because
// keyLine uses it to tell a key from a value that merely contains colons.
const QRegularExpression &namedKeyPattern() {
    static const QRegularExpression pattern(QStringLiteral("^([A-Za-z][A-Za-z0-9-]*)\\s*[:：](\\s*)(.*)$"));
    return pattern;
}

const QRegularExpression &freeKeyPattern() {
    static const QRegularExpression pattern(
        QStringLiteral("^('[^']*'|\"[^\"]*\"|[^\\s#'\"{\\[\\-][^#]*?)\\s*:(?:\\s+(.*))?$"));
    return pattern;
}

bool startsNode(const QString &text) {
    static const QRegularExpression pattern(QStringLiteral("^[\\[{|>]"));
    return pattern.match(text).hasMatch();
}

// A plain scalar may not start with these.
bool unsafeStart(QChar c) { return QStringView(u"-?:,[]{}#&*!|>%@`'\"").contains(c); }

// Keeps text that is already quoted or can stand plain, and single-quotes the rest with inner
// apostrophes doubled: *.lan becomes '*.lan', and an empty text becomes ''.
QString yamlScalar(const QString &text) {
    if (text.size() > 1 && (text.front() == u'\'' || text.front() == u'"') && text.back() == text.front())
        return text;
    if (!text.isEmpty() && !unsafeStart(text.front()) && !text.contains(QStringLiteral(": ")) &&
        !text.contains(QStringLiteral(" #")) && !text.endsWith(u':'))
        return text;
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

QString stripComment(const QString &text) {
    if (text.startsWith(u'#'))
        return QString();
    // For a quoted text the search starts at the closing quote, so "a #b" #c loses only #c.
    // Without a closing quote it starts at the beginning.
    qsizetype from = 0;
    if (text.startsWith(u'\'') || text.startsWith(u'"')) {
        from = text.indexOf(text.front(), 1);
        if (from < 0)
            from = 0;
    }
    const qsizetype cut = text.indexOf(QStringLiteral(" #"), from);
    return cut < 0 ? text : rightTrimmed(text.left(cut));
}

// The item of a list line: "-" alone or followed by white space; loosely
// also "-" followed by anything but a second "-".
std::optional<QString> itemOf(const QString &text, bool loose) {
    if (!text.startsWith(u'-'))
        return std::nullopt;
    if (text.size() == 1)
        return QString();
    if (text.at(1).isSpace()) {
        qsizetype i = 1;
        while (i < text.size() && text.at(i).isSpace())
            ++i;
        return text.mid(i);
    }
    // The second dash is refused so that a line such as "---" does not become a list item, while
    // "-DIRECT" yields "DIRECT".
    if (loose && text.at(1) != u'-')
        return text.mid(1);
    return std::nullopt;
}

class Relaxer {
public:
    Relaxer(const YamlSchema *root, const std::optional<QString> &rootKey) {
        // The source indent of -1 puts every column, 0 included, inside the root's area.
        frames_.push_back({root, 0, -1, std::nullopt});
        if (rootKey)
            rootKeyLine_ =
                QRegularExpression(u'^' + QRegularExpression::escape(*rootKey) + QStringLiteral("\\s*[:：]\\s*$"),
                                   QRegularExpression::CaseInsensitiveOption);
    }

    QString run(const QString &text) {
        for (const QString &line : text.split(u'\n')) {
            // Columns are measured in the source's own loose white space: a no-break space counts
            // 1, a tab or an ideographic space 2.
            int column = 0;
            qsizetype i = 0;
            for (; i < line.size(); ++i) {
                const QChar c = line.at(i);
                if (c == u' ' || c == QChar(0x00A0))
                    column += 1;
                else if (c == u'\t' || c == QChar(0x3000))
                    column += 2;
                else
                    break;
            }
            const QString rest = rightTrimmed(line.mid(i));
            if (rest.isEmpty() || rest.startsWith(u'#'))
                continue;
            // The section's header is skipped only until a first key has been placed; later the
            // same text may be a real key.
            if (!entered_ && rootKeyLine_ && rootKeyLine_->match(rest).hasMatch())
                continue;
            placeLine(column, rest);
        }
        return out_.join(u'\n') + u'\n';
    }

private:
    // One open map. The output column is fixed when the map is opened, while childIndent stays
    // empty until its first key shows which source column its keys use.
    struct Frame {
        const YamlSchema *schema;
        int indent;       // output column of its keys
        int sourceIndent; // source column of the key line that opened it
        std::optional<int> childIndent;
    };
    // Where lines that are not keys go after the last key. sourceIndent is the column of the first
    // such line written as it stands, and the base for those after it.
    struct Block {
        int indent;
        bool scalarList;
        std::optional<int> sourceIndent;
    };

    void placeLine(int column, const QString &text) {
        if (!entered_) {
            if (const std::optional<QString> item = itemOf(text, false)) {
                // The key's column is counted past the dash: "- name: x" at column 0 puts name at
                // 2, so a following "  type: y" lines up with it. Only schema keys qualify here,
                // which leaves ordinary list items alone.
                if (keyLine(column + int(text.size() - item->size()), *item, true))
                    return;
            }
        }
        if (keyLine(column, text, false))
            return;
        valueLine(column, text);
    }

    bool keyLine(int column, const QString &text, bool knownOnly) {
        if (const QRegularExpressionMatch m = namedKeyPattern().match(text); m.hasMatch()) {
            const QString key = m.captured(1);
            const QString gap = m.captured(2);
            const QString rest = m.captured(3);
            std::vector<int> candidates;
            std::vector<std::pair<QString, const YamlSchema *>> known;
            for (int i = 0; i < int(frames_.size()); ++i) {
                const YamlFields keys = frames_[i].schema->fieldsFor();
                for (const auto &[name, schema] : keys.entries()) {
                    // Letter case is ignored in the search, but the schema's spelling is what gets
                    // written. Each frame adds at most one candidate, keeping candidates and known
                    // in step.
                    if (name.compare(key, Qt::CaseInsensitive) == 0) {
                        candidates.push_back(i);
                        known.emplace_back(name, schema);
                        break;
                    }
                }
            }
            // Without a space after the colon, a rest holding another colon is doubtful:
            // "port:7890" passes for a known key, "port:a:b" does not.
            if (!candidates.empty() && (!gap.isEmpty() || rest.isEmpty() || !rest.contains(u':'))) {
                const int index = pick(candidates, column);
                const auto at = std::find(candidates.begin(), candidates.end(), index) - candidates.begin();
                enter(index, column);
                emitKey(index, known[at].first, *known[at].second, rest, column);
                return true;
            }
        }
        if (knownOnly)
            return false;
        // Names outside the schema may belong to any open map, so every frame is a candidate and
        // the column alone decides. The value is read by the frame's item schema, or as an empty
        // map if there is none.
        if (const QRegularExpressionMatch m = freeKeyPattern().match(text); m.hasMatch()) {
            std::vector<int> all(frames_.size());
            for (int i = 0; i < int(all.size()); ++i)
                all[i] = i;
            const int index = pick(all, column);
            enter(index, column);
            const YamlSchema *item = frames_[index].schema->item;
            emitKey(index, m.captured(1), item ? *item : *emptyYamlMap(), m.captured(2), column);
            return true;
        }
        return false;
    }

    // The frame whose first key stood in this column, else the deepest whose
    // area holds it, else the shallowest.
    int pick(const std::vector<int> &candidates, int column) const {
        // Both searches run from the deepest frame up. If "dns:" and "enable:" both stand at
        // column 0 and only the dns map knows "enable", no area holds column 0, and the fallback
        // returns that map; the key is then written two columns in.
        for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
            if (frames_[*it].childIndent == column)
                return *it;
        }
        for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
            const Frame &frame = frames_[*it];
            if (frame.childIndent ? column >= *frame.childIndent : frame.sourceIndent < column)
                return *it;
        }
        return candidates.front();
    }

    void enter(int index, int column) {
        // Cutting the stack closes the maps below the chosen one, so later keys cannot land in
        // them.
        frames_.resize(index + 1);
        entered_ = true;
        if (!frames_[index].childIndent)
            frames_[index].childIndent = column;
    }

    void emitKey(int index, const QString &key, const YamlSchema &schema, const QString &rest, int column) {
        const int indent = frames_[index].indent;
        const QString pad(indent, u' ');
        const QString value = stripComment(rest);
        const bool scalarList = schema.kind == YamlKind::list && schema.item && schema.item->kind == YamlKind::scalar;
        // The stripped value only decides the case; the line is written with its comment. A
        // one-line value for a list of scalars is held back for splitting unless it opens a flow
        // collection or a block scalar.
        if (!value.isEmpty() && !(scalarList && !startsNode(value))) {
            out_.append(pad + key + QStringLiteral(": ") + rest);
            block_ = Block{indent + 2, false, std::nullopt};
            return;
        }
        out_.append(pad + key + u':');
        // Must be set before entries runs, which takes its indentation from the block.
        block_ = Block{indent + 2, scalarList, std::nullopt};
        if (!value.isEmpty())
            entries(value);
        else if (schema.kind == YamlKind::map)
            frames_.push_back({&schema, indent + 2, column, std::nullopt});
    }

    void valueLine(int column, const QString &text) {
        if (block_ && block_->scalarList) {
            if (const std::optional<QString> item = itemOf(text, true)) {
                const QString value = stripComment(*item);
                const QString pad(block_->indent, u' ');
                out_.append(value.isEmpty() ? pad + u'-' : pad + QStringLiteral("- ") + yamlScalar(value));
                return;
            }
            if (!startsNode(text)) {
                entries(stripComment(text));
                return;
            }
        }
        if (block_) {
            if (!block_->sourceIndent)
                block_->sourceIndent = column;
            // Keeps relative indentation: with a block indent of 2 and a first line at column 6, a
            // line at 8 gets 4 spaces, and one at 4 is held at 2.
            out_.append(QString(block_->indent + std::max(column - *block_->sourceIndent, 0), u' ') + text);
            return;
        }
        // No key has been written yet, so the line keeps its measured column.
        out_.append(QString(column, u' ') + text);
    }

    // Splits at commas of either width and drops empty pieces, so "a,, b" gives two items. The
    // caller must have set the block.
    void entries(const QString &text) {
        static const QRegularExpression separator(QStringLiteral("[,，]"));
        const QString pad(block_->indent, u' ');
        for (const QString &piece : text.split(separator)) {
            const QString entry = piece.trimmed();
            if (!entry.isEmpty())
                out_.append(pad + QStringLiteral("- ") + yamlScalar(entry));
        }
    }

    std::vector<Frame> frames_;
    std::optional<QRegularExpression> rootKeyLine_;
    QStringList out_;
    std::optional<Block> block_;
    bool entered_ = false;
};

} // namespace

std::optional<QString> relaxYaml(const QString &text, EditorSchema schema) {
    const YamlSchema *root = editorSchemaRoot(schema);
    if (!root || root->kind != YamlKind::map)
        return std::nullopt;
    return Relaxer(root, editorSchemaRootKey(schema)).run(text);
}

} // namespace quillet
