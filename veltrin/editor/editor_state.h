#pragma once

// The editor page's state: one editor controller with its undo history and
// find controller, the document opening (the newest request wins; a
// document that opens before the page's entry transition ends waits for
// it), the dirty test over the text and the title, busy while a save or
// leave callback runs, saving and leaving, the completion source by
// language and schema, and what the find panel and the completion popup
// read. `EditorPage.qml` composes the views over it.
#include "quillet/code_area/code_field_item.h"
#include "quillet/completion/yaml_schema.h"
#include "quillet/controller.h"
#include "quillet/find_controller.h"
#include "quillet/undo.h"
#include "veltrin/l10n/localizations_object.h"

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QtQml/qqml.h>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace veltrin::navigation {
class RouteResult;
}

namespace veltrin::editor {

// Whether the native editor library can be used; by default the bridge's
// ready flag. Replaceable (tests).
extern std::function<bool()> editorNativeReady;

// A file as a document; a file that does not exist gives a document of
// `ifMissing`. Other failures pass through.
QCoro::Task<quillet::QuilletDocument> openEditorFile(QString path, QString ifMissing = QString());

// The edited document the save and leave callbacks receive. It reads the
// controller when asked, so a later read sees later edits.
class EditorContent {
public:
    explicit EditorContent(quillet::QuilletController *controller) : controller_(controller) {}
    QCoro::Task<QString> readText() const;
    QCoro::Task<QByteArray> readBytes() const;

private:
    QPointer<quillet::QuilletController> controller_;
};

// The content as QML callbacks see it: `readText(function(text) {...})`.
class EditorContentHandle : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
public:
    EditorContentHandle(quillet::QuilletController *controller, QObject *parent)
        : QObject(parent), content_(controller) {}
    Q_INVOKABLE void readText(const QJSValue &callback);
    const EditorContent &content() const { return content_; }

private:
    EditorContent content_;
};

// Settles a route result from JavaScript (a promise's `then`).
class JsAnswer : public QObject {
    Q_OBJECT
public:
    explicit JsAnswer(QObject *result);
    Q_INVOKABLE void resolve(const QVariant &value);
    Q_INVOKABLE void reject(const QString &message);

private:
    navigation::RouteResult *result_;
};

class EditorState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quillet::CodeFieldItem *field READ field WRITE setField NOTIFY fieldChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QString currentTitle READ currentTitle WRITE setCurrentTitle NOTIFY barStateChanged)
    // "yaml", "javaScript" or "json".
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    // A schema name ("config", "proxyGroup", "rules", "dns", …).
    Q_PROPERTY(QString schema READ schema WRITE setSchema NOTIFY languageChanged)
    Q_PROPERTY(bool readOnly READ readOnly WRITE setReadOnly NOTIFY readOnlyChanged)
    Q_PROPERTY(bool editable READ editable NOTIFY readOnlyChanged)
    Q_PROPERTY(bool routeSettled READ routeSettled WRITE setRouteSettled NOTIFY routeSettledChanged)
    Q_PROPERTY(QJSValue saveHandler READ saveHandler WRITE setSaveHandler NOTIFY handlersChanged)
    Q_PROPERTY(QJSValue popHandler READ popHandler WRITE setPopHandler NOTIFY handlersChanged)
    Q_PROPERTY(bool hasSave READ hasSave NOTIFY handlersChanged)

    Q_PROPERTY(bool available READ available CONSTANT)
    Q_PROPERTY(QString error READ error CONSTANT)
    Q_PROPERTY(bool hasDocument READ hasDocument NOTIFY documentChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY documentChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool dirty READ dirty NOTIFY barStateChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY barStateChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY barStateChanged)
    Q_PROPERTY(int lineCount READ lineCount NOTIFY documentChanged)

    // Find.
    Q_PROPERTY(bool findActive READ findActive NOTIFY findChanged)
    Q_PROPERTY(QString findText READ findText WRITE setFindText NOTIFY findChanged)
    Q_PROPERTY(QString replaceText READ replaceText WRITE setReplaceText NOTIFY findChanged)
    Q_PROPERTY(int matchCount READ matchCount NOTIFY findChanged)
    Q_PROPERTY(int currentMatch READ currentMatch NOTIFY findChanged)
    Q_PROPERTY(bool replaceMode READ replaceMode NOTIFY findChanged)
    Q_PROPERTY(bool caseSensitive READ caseSensitive NOTIFY findChanged)
    Q_PROPERTY(bool regex READ regex NOTIFY findChanged)

    // Completion: the shown list as {label, detail} maps, the highlighted
    // row (-1 for none).
    Q_PROPERTY(QVariantList suggestions READ suggestions NOTIFY suggestionsChanged)
    Q_PROPERTY(int selectedSuggestion READ selectedSuggestion NOTIFY suggestionsChanged)

    // The editor's look: font size, wrapping, and the scheme's colours the
    // highlight theme, the selection and the gutter are made of.
    Q_PROPERTY(qreal fontSize READ fontSize WRITE setFontSize NOTIFY styleChanged)
    Q_PROPERTY(bool lineWrap READ lineWrap WRITE setLineWrap NOTIFY styleChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY styleChanged)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor NOTIFY styleChanged)
    Q_PROPERTY(QColor subduedColor READ subduedColor WRITE setSubduedColor NOTIFY styleChanged)
    Q_PROPERTY(QColor surface READ surface WRITE setSurface NOTIFY styleChanged)
    Q_PROPERTY(QColor primary READ primary WRITE setPrimary NOTIFY styleChanged)
    Q_PROPERTY(qreal topPadding READ topPadding WRITE setTopPadding NOTIFY styleChanged)
    Q_PROPERTY(qreal bottomPadding READ bottomPadding WRITE setBottomPadding NOTIFY styleChanged)

public:
    using Opener = std::function<QCoro::Task<quillet::QuilletDocument>()>;
    // The callbacks' C++ form (the QML handlers are adapted to it).
    using SaveCallback = std::function<QCoro::Task<void>(QString title, EditorContent content)>;
    using PopCallback = std::function<QCoro::Task<bool>(QString title, EditorContent content)>;

    explicit EditorState(QObject *parent = nullptr);
    ~EditorState() override;

    // --- opening
    void open(Opener opener);
    Q_INVOKABLE void openFile(const QString &path, const QString &ifMissing = QString());
    Q_INVOKABLE void openText(const QString &text);

    // --- callbacks
    SaveCallback onSave;
    PopCallback onPop;

    quillet::CodeFieldItem *field() const { return field_; }
    void setField(quillet::CodeFieldItem *field);
    QString title() const { return title_; }
    void setTitle(const QString &title);
    QString currentTitle() const { return currentTitle_; }
    void setCurrentTitle(const QString &title);
    QString language() const { return language_; }
    void setLanguage(const QString &language);
    QString schema() const { return schema_; }
    void setSchema(const QString &schema);
    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool readOnly);
    bool editable() const { return !readOnly_ && !busy_; }
    bool routeSettled() const { return routeSettled_; }
    void setRouteSettled(bool settled);
    QJSValue saveHandler() const { return saveHandler_; }
    void setSaveHandler(const QJSValue &handler);
    QJSValue popHandler() const { return popHandler_; }
    void setPopHandler(const QJSValue &handler);
    bool hasSave() const { return bool(onSave) || saveHandler_.isCallable(); }

    bool available() const { return available_; }
    QString error() const { return error_; }
    bool hasDocument() const { return controller_ != nullptr; }
    bool loading() const { return routeSettled_ && error_.isEmpty() && !controller_; }
    bool busy() const { return busy_; }
    bool dirty() const { return bar_.dirty; }
    bool canUndo() const { return bar_.canUndo; }
    bool canRedo() const { return bar_.canRedo; }
    int lineCount() const { return controller_ ? int(controller_->lineCount()) : 0; }
    quillet::QuilletController *controller() const { return controller_.get(); }
    quillet::FindController *findController() const { return find_.get(); }
    quillet::UndoRedoController &undoController() { return undo_; }

    bool findActive() const { return find_ && find_->isActive(); }
    QString findText() const { return find_ ? find_->query() : QString(); }
    void setFindText(const QString &text);
    QString replaceText() const { return find_ ? find_->replacement : QString(); }
    void setReplaceText(const QString &text);
    int matchCount() const { return find_ ? int(find_->matchCount()) : 0; }
    int currentMatch() const { return find_ ? find_->currentMatchIndex() : -1; }
    bool replaceMode() const { return find_ && find_->isReplaceMode(); }
    bool caseSensitive() const { return find_ && find_->caseSensitive(); }
    bool regex() const { return find_ && find_->isRegex(); }

    QVariantList suggestions() const;
    int selectedSuggestion() const;

    qreal fontSize() const { return fontSize_; }
    void setFontSize(qreal size);
    bool lineWrap() const { return lineWrap_; }
    void setLineWrap(bool wrap);
    bool dark() const { return dark_; }
    void setDark(bool dark);
    QColor textColor() const { return textColor_; }
    void setTextColor(const QColor &color);
    QColor subduedColor() const { return subduedColor_; }
    void setSubduedColor(const QColor &color);
    QColor surface() const { return surface_; }
    void setSurface(const QColor &color);
    QColor primary() const { return primary_; }
    void setPrimary(const QColor &color);
    qreal topPadding() const { return topPadding_; }
    void setTopPadding(qreal top);
    qreal bottomPadding() const { return bottomPadding_; }
    void setBottomPadding(qreal bottom);

    // The font size of an editor font size setting ("standard", "large",
    // "extraLarge"), as the application's settings define it.
    Q_INVOKABLE int fontSizeFor(const QString &name) const;
    // What a menu over the text stays valid for: the selection, the
    // document's version and the composition in progress (equal marks:
    // nothing of them moved). Empty without a controller.
    Q_INVOKABLE QVariantList editMark() const;

    // --- commands
    Q_INVOKABLE void search(bool replace = false);
    Q_INVOKABLE void save();
    Q_INVOKABLE void undo();
    Q_INVOKABLE void redo();
    // A back press: true (leave now), false (stay) or a result that answers
    // later (a dirty page asking its leave callback).
    Q_INVOKABLE QVariant requestPop();
    // The caret moved in the find field: search again from the editor's
    // caret and go to that match.
    Q_INVOKABLE void findFieldMoved();
    Q_INVOKABLE void findNext();
    Q_INVOKABLE void findPrevious();
    Q_INVOKABLE void replaceCurrent();
    Q_INVOKABLE void replaceAll();
    Q_INVOKABLE void toggleCaseSensitive();
    Q_INVOKABLE void toggleRegex();
    Q_INVOKABLE void toggleReplaceMode();
    Q_INVOKABLE void hideFind();
    Q_INVOKABLE void acceptSuggestion(int index);

    // The completion source now installed (for tests).
    bool hasCompletionSource() const { return controller_ && controller_->hasCompletionSource(); }

signals:
    void fieldChanged();
    void titleChanged();
    void languageChanged();
    void readOnlyChanged();
    void routeSettledChanged();
    void handlersChanged();
    void documentChanged();
    void busyChanged();
    void barStateChanged();
    void findChanged();
    void suggestionsChanged();
    void styleChanged();
    // Opening failed with this text; when it was the newest request the
    // page closes itself.
    void openFailed(const QString &message, bool newest);
    // The find field should take focus.
    void focusFindField();
    // A copy or cut could not reach the clipboard.
    void clipboardWriteFailed();

private:
    struct BarState {
        bool canRedo = false;
        bool canUndo = false;
        bool dirty = false;
        bool operator==(const BarState &) const = default;
    };

    QCoro::Task<void> runOpen(Opener opener, int generation);
    void show(quillet::QuilletDocument document);
    void attachField();
    void syncBarState();
    BarState currentBarState() const;
    void configureEditor();
    void applyStyles();
    void commitComposing();
    void setBusy(bool busy);
    QCoro::Task<void> runSave(SaveCallback callback, QString title);
    QCoro::Task<void> runPop(PopCallback callback, QString title, QPointer<QObject> result);
    SaveCallback saveCallback() const;
    PopCallback popCallback() const;

    QPointer<quillet::CodeFieldItem> field_;
    QString title_;
    QString currentTitle_;
    QString language_ = QStringLiteral("yaml");
    QString schema_ = QStringLiteral("config");
    bool readOnly_ = false;
    bool routeSettled_ = false;
    QJSValue saveHandler_;
    QJSValue popHandler_;
    bool available_ = false;
    l10n::LocalizationsObject texts_;
    QString error_;
    bool busy_ = false;
    BarState bar_;
    int openGeneration_ = 0;
    std::optional<quillet::QuilletDocument> pending_;

    quillet::UndoRedoController undo_;
    std::unique_ptr<quillet::QuilletController> controller_;
    std::unique_ptr<quillet::FindController> find_;

    qreal fontSize_ = 16;
    bool lineWrap_ = false;
    bool dark_ = false;
    QColor textColor_ = QColor(0x1b, 0x1b, 0x1f);
    QColor subduedColor_ = QColor(0x46, 0x46, 0x4f);
    QColor surface_ = QColor(Qt::white);
    QColor primary_ = QColor(0x34, 0x5c, 0xa8);
    qreal topPadding_ = 0;
    qreal bottomPadding_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace veltrin::editor
