/*
 * Runs an editor page from loading a document to saving it and leaving. An opener's document waits
 * in pending_ until the route has settled, then goes into a controller that is built once and
 * reused for later documents; the controller and the field may arrive in either order and are
 * joined by attachField. Saving and leaving hand the content to a C++ callback or a QML handler,
 * with busy_ set meanwhile. The coroutines outlive their callers, so after an await they test the
 * shared alive_ flag before touching members.
 */
#include "veltrin/editor/editor_state.h"

#include "nimbrel/bridge/nimbrel_lib.h"
#include "quillet/completion/editor_completion_source.h"
#include "quillet/document.h"
#include "quillet/ime.h"
#include "veltrin/bind/notifier.h"
#include "veltrin/bind/view_calls.h"
#include "veltrin/common/logger.h"
#include "veltrin/editor/highlight_theme.h"
#include "veltrin/enum/enums.h"
#include "veltrin/navigation/route.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace veltrin::editor {

using namespace quillet;

// The constructor calls this once and keeps the answer, so a replacement has to be in place before
// an EditorState is made; an empty function counts as not ready.
std::function<bool()> editorNativeReady = [] { return isNimbrelLibInitialized(); };

// Only a missing path leads to the `ifMissing` text; any other failure leaves through the task to
// the awaiting caller. The second await stands after the handler because C++ does not allow
// co_await inside a catch block.
QCoro::Task<QuilletDocument> openEditorFile(QString path, QString ifMissing) {
    try {
        QCoro::Task<QuilletDocument> opening = QuilletDocument::openFile(path);
        QuilletDocument document = co_await opening;
        co_return document;
    } catch (const QuilletPathNotFoundException &) {
    }
    QCoro::Task<QuilletDocument> making = QuilletDocument::fromText(ifMissing);
    QuilletDocument fallback = co_await making;
    co_return fallback;
}

QCoro::Task<QString> EditorContent::readText() const {
    // Without a controller the content reads as empty text rather than failing.
    if (!controller_)
        co_return QString();
    QCoro::Task<QString> reading = controller_->readText();
    QString text = co_await reading;
    co_return text;
}

QCoro::Task<QByteArray> EditorContent::readBytes() const {
    if (!controller_)
        co_return QByteArray();
    QCoro::Task<QByteArray> reading = controller_->readBytes();
    QByteArray bytes = co_await reading;
    co_return bytes;
}

// The result is both parent and target, so the bridge goes when the result does. The static_cast
// checks nothing: callers must pass a navigation::RouteResult.
JsAnswer::JsAnswer(QObject *result) : QObject(result), result_(static_cast<navigation::RouteResult *>(result)) {}

void JsAnswer::resolve(const QVariant &value) { result_->complete(value); }

// A rejected promise completes the result with an invalid QVariant instead of throwing. When
// leaving, that converts to false and the page stays.
void JsAnswer::reject(const QString &message) {
    commonPrint().log(QStringLiteral("Editor callback failed: ") + message, LogLevel::warning);
    result_->complete(QVariant());
}

void EditorContentHandle::readText(const QJSValue &callback) {
    // The lambda captures nothing and takes its values as parameters: these are copied into the
    // coroutine's frame, while the closure itself is gone once this statement ends. The QPointer
    // drops the callback when the handle is deleted before the text arrives.
    [](EditorContent content, QJSValue callback, QPointer<EditorContentHandle> self) -> QCoro::Task<void> {
        QCoro::Task<QString> reading = content.readText();
        const QString text = co_await reading;
        if (self && callback.isCallable())
            callback.call({QJSValue(text)});
    }(content_, callback, this);
}

namespace {

// The QML handler's answer as a task: a plain value at once, a promise or
// a route result when it settles.
QCoro::Task<QVariant> answerOf(QJSValue handler, QString title, QObject *content, QJSEngine *engine) {
    // Without an engine the handler cannot be given its content object, so the answer is an
    // invalid QVariant.
    if (!engine)
        co_return QVariant();
    const QJSValue answer = handler.call({QJSValue(title), engine->newQObject(content)});
    if (answer.isError()) {
        commonPrint().log(QStringLiteral("Editor callback failed: ") + answer.toString(), LogLevel::warning);
        // Leaves through the task and is caught in runSave or runPop, unlike a rejected promise,
        // which only yields an invalid answer.
        throw std::runtime_error(answer.toString().toStdString());
    }
    // Three kinds of answer are told apart here: a RouteResult is awaited directly, an object with
    // a callable `then` is linked to a RouteResult made for it, and anything else is returned as a
    // plain value.
    QPointer<navigation::RouteResult> result = qobject_cast<navigation::RouteResult *>(answer.toQObject());
    // Lives in the coroutine's frame, so a result made for a promise lasts through the wait and is
    // deleted with its bridge when the task ends.
    std::unique_ptr<navigation::RouteResult> own;
    if (!result && answer.isObject() && answer.property(QStringLiteral("then")).isCallable()) {
        own = std::make_unique<navigation::RouteResult>();
        result = own.get();
        auto *bridge = new JsAnswer(own.get());
        // The bridge belongs to its parent result, so JavaScript's garbage collector must not
        // delete it.
        QQmlEngine::setObjectOwnership(bridge, QQmlEngine::CppOwnership);
        // String(e) turns any rejection reason into text, since reject takes a string.
        const QJSValue link = engine->evaluate(QStringLiteral(
            "(function(a, p) { p.then(function(v) { a.resolve(v) }, function(e) { a.reject(String(e)) }) })"));
        link.call({engine->newQObject(bridge), answer});
    }
    if (!result)
        co_return answer.toVariant();
    QCoro::Task<QVariant> waiting = result->wait();
    QVariant value = co_await waiting;
    co_return value;
}

// Any name not listed, the empty one included, gives yaml; JavaScript is accepted in two
// spellings.
quillet::Language languageOf(const QString &name) {
    if (name == QLatin1String("json"))
        return quillet::Language::json;
    if (name == QLatin1String("javaScript") || name == QLatin1String("javascript"))
        return quillet::Language::javascript;
    return quillet::Language::yaml;
}

EditorSchema schemaOf(const QString &name) {
    static const QHash<QString, EditorSchema> names{
        {QStringLiteral("config"), EditorSchema::config},
        {QStringLiteral("dns"), EditorSchema::dns},
        {QStringLiteral("ntp"), EditorSchema::ntp},
        {QStringLiteral("sniffer"), EditorSchema::sniffer},
        {QStringLiteral("proxyGroup"), EditorSchema::proxyGroup},
        {QStringLiteral("rules"), EditorSchema::rules},
        {QStringLiteral("shareLinks"), EditorSchema::shareLinks},
        {QStringLiteral("provider"), EditorSchema::provider},
    };
    // An unknown schema name falls back to config.
    return names.value(name, EditorSchema::config);
}

} // namespace

EditorState::EditorState(QObject *parent) : QObject(parent) {
    // Tested once: when this is false, error_ is set and open() ignores requests for the whole
    // life of the object.
    available_ = editorNativeReady && editorNativeReady();
    if (!available_)
        error_ = QStringLiteral("Bad state: NimbrelLib is not initialized");
    connect(&undo_, &UndoRedoController::changed, this, [this] { syncBarState(); });
}

// The flag goes down before anything is released, so a coroutine resumed later sees it through its
// own copy of the shared pointer and leaves the members alone.
EditorState::~EditorState() {
    *alive_ = false;
    if (pending_)
        pending_->dispose();
    // The find controller was built on a reference to the controller, so it has to go first.
    if (find_)
        find_->dispose();
    find_.reset();
    // The field may still stand (the page's items go in any order) and its
    // renderer holds the controller: the controller goes after it.
    if (controller_)
        controller_.release()->deleteLater();
}

// --- opening ---------------------------------------------------------------------------

void EditorState::open(Opener opener) {
    // Every accepted request raises openGeneration_. Earlier requests are not cancelled; they run
    // on and find out at the end that they are outdated.
    if (!available_ || !opener)
        return;
    runOpen(std::move(opener), ++openGeneration_);
}

void EditorState::openFile(const QString &path, const QString &ifMissing) {
    open([path, ifMissing] { return openEditorFile(path, ifMissing); });
}

void EditorState::openText(const QString &text) {
    open([text] { return QuilletDocument::fromText(text); });
}

QCoro::Task<void> EditorState::runOpen(Opener opener, int generation) {
    // Copied before the first await: the flag must stay readable after the EditorState is gone,
    // when alive_ itself no longer exists.
    const std::shared_ptr<bool> alive = alive_;
    std::optional<QuilletDocument> document;
    try {
        QCoro::Task<QuilletDocument> opening = opener();
        document = co_await opening;
    } catch (const std::exception &failure) {
        if (!*alive)
            co_return;
        // Logged and shown in the "Tip" alert; the page then closes when
        // this was the newest request.
        try {
            // Showing the failure can throw as well; the inner handler then logs both errors, and
            // openFailed is still emitted below.
            bind::reportFailure(std::current_exception());
        } catch (const std::exception &unshown) {
            commonPrint().log(QStringLiteral("Opening the editor's document failed: ") + compactError(failure) +
                                  QStringLiteral(" (not shown: ") + compactError(unshown) + u')',
                              LogLevel::warning);
        }
        // The second argument tells whether this was still the newest request; an outdated one
        // reports its failure with false.
        emit openFailed(compactError(failure), generation == openGeneration_);
        co_return;
    }
    // With two requests, 1 and 2, a document arriving for request 1 finds openGeneration_ at 2 and
    // is disposed, so a slow earlier load cannot replace a later one.
    if (!*alive || generation != openGeneration_) {
        document->dispose();
        co_return;
    }
    if (routeSettled_) {
        show(*document);
        co_return;
    }
    // One document at most waits for the route: a newer one takes the place of the older, which is
    // disposed first.
    if (pending_)
        pending_->dispose();
    pending_ = *document;
}

void EditorState::setRouteSettled(bool settled) {
    // Works one way only: once settled, the route stays settled, and setting false has no effect.
    if (settled == routeSettled_ || !settled)
        return;
    routeSettled_ = true;
    emit routeSettledChanged();
    if (pending_) {
        // Taken out of pending_ before show() emits its signals, so a handler no longer finds the
        // document waiting.
        QuilletDocument document = *pending_;
        pending_.reset();
        show(document);
    } else {
        // show() emits documentChanged itself; this branch does so when there is nothing to show
        // yet, so settling announces it in both cases.
        emit documentChanged();
    }
}

void EditorState::show(QuilletDocument document) {
    // The first document builds the controller, the find controller and their connections. Later
    // ones are loaded into the same objects, so the field and its connections stay valid.
    if (!controller_) {
        controller_ = std::make_unique<QuilletController>();
        controller_->insertSpaces = true;
        controller_->tabSize = 2;
        controller_->load(document);
        controller_->setSelection(Selection::collapsed(0));
        controller_->setUndoController(&undo_);
        find_ = std::make_unique<FindController>(*controller_);
        connect(find_.get(), &FindController::changed, this, &EditorState::findChanged);
        connect(find_.get(), &FindController::focusFindField, this, &EditorState::focusFindField);
        connect(controller_.get(), &QuilletController::suggestionsChanged, this, &EditorState::suggestionsChanged);
        // Edits and caret moves reported by the controller may change undo, redo or dirty;
        // syncBarState filters out the calls that change none of them.
        controller_->addListener([this] { syncBarState(); });
        configureEditor();
        attachField();
    } else {
        controller_->load(document);
        controller_->setSelection(Selection::collapsed(0));
        // Undo steps recorded for the previous document must not be applied to this one.
        undo_.clear();
    }
    // show() takes over its document: by here either branch has loaded it, and the handle is
    // released.
    document.dispose();
    emit documentChanged();
    syncBarState();
}

// --- the editor ------------------------------------------------------------------------

void EditorState::setField(CodeFieldItem *field) {
    if (field == field_)
        return;
    field_ = field;
    emit fieldChanged();
    // Does nothing while there is no controller yet; show() calls attachField again once it has
    // built one.
    attachField();
}

void EditorState::attachField() {
    // A field that already has a renderer counts as attached. Without this test a second call
    // would connect the signals below twice, and one find request would run search() twice.
    if (!field_ || !controller_ || field_->renderer())
        return;
    // Comes before applyStyles, which returns early for a field without a renderer.
    field_->setController(controller_.get());
    field_->setLanguage(languageOf(language_));
    field_->setReadOnly(!editable());
    applyStyles();
    connect(field_, &CodeFieldItem::findRequested, this, [this](bool replace) { search(replace); });
    connect(field_, &CodeFieldItem::findHideRequested, this, &EditorState::hideFind);
    connect(field_, &CodeFieldItem::clipboardWriteFailed, this, [this] {
        bind::showNotifier(texts_.text(QStringLiteral("clipboardWriteFailed")), MessageLevel::error);
        emit clipboardWriteFailed();
    });
}

void EditorState::configureEditor() {
    // Before the first document there is nothing to configure; show() calls this once the
    // controller exists, so language, schema and read-only may be set in any order beforehand.
    if (!controller_)
        return;
    controller_->setWordCompletionEnabled(!readOnly_);
    // A read-only editor gets an empty source and no word completion; otherwise language and
    // schema together choose the source.
    controller_->setCompletionSource(readOnly_ ? QuilletCompletionSource()
                                               : editorCompletionSource(languageOf(language_), schemaOf(schema_)));
    if (field_ && field_->renderer()) {
        field_->setReadOnly(!editable());
        field_->setLanguage(languageOf(language_));
    }
}

void EditorState::applyStyles() {
    // Style values set before the field is attached are only stored; attachField calls this to
    // apply them.
    if (!field_ || !field_->renderer())
        return;
    // The theme depends on the language as well as the colours, which is why setLanguage calls
    // applyStyles and setSchema does not.
    field_->setEditorTheme(highlightTheme(dark_, languageOf(language_), textColor_, surface_));
    TextStyle style;
    style.fontFamily = QStringLiteral("JetBrainsMono");
    style.fontFamilyFallback = {QStringLiteral("Twemoji")};
    style.fontSize = fontSize_;
    field_->setTextStyle(style);
    GutterStyle gutter;
    TextStyle numbers;
    numbers.fontSize = 12;
    numbers.color = subduedColor_;
    gutter.lineNumberStyle = numbers;
    gutter.iconColor = subduedColor_;
    field_->setGutterStyle(gutter);
    CodeSelectionStyle selection;
    selection.cursorColor = primary_;
    QColor selected = primary_;
    // The selection is the primary colour at 30 % opacity, so the text under it stays readable.
    selected.setAlphaF(0.3f);
    selection.selectionColor = selected;
    field_->setSelectionStyle(selection);
    field_->setInnerPadding(EdgeInsets{0, topPadding_, 16, bottomPadding_});
    field_->setLineWrap(lineWrap_);
}

void EditorState::setTitle(const QString &title) {
    if (title == title_)
        return;
    title_ = title;
    emit titleChanged();
    // The title is the reference that currentTitle_ is compared with, so changing either one can
    // turn the dirty state on or off.
    syncBarState();
}

void EditorState::setCurrentTitle(const QString &title) {
    if (title == currentTitle_)
        return;
    currentTitle_ = title;
    syncBarState();
}

void EditorState::setLanguage(const QString &language) {
    if (language == language_)
        return;
    language_ = language;
    emit languageChanged();
    configureEditor();
    applyStyles();
}

void EditorState::setSchema(const QString &schema) {
    if (schema == schema_)
        return;
    schema_ = schema;
    // The schema has no signal of its own and shares the language's.
    emit languageChanged();
    configureEditor();
}

void EditorState::setReadOnly(bool readOnly) {
    if (readOnly == readOnly_)
        return;
    readOnly_ = readOnly;
    emit readOnlyChanged();
    configureEditor();
}

void EditorState::setSaveHandler(const QJSValue &handler) {
    // Stored without comparing, so each assignment emits handlersChanged. A save already running
    // keeps the handler it started with, because saveCallback copies it.
    saveHandler_ = handler;
    emit handlersChanged();
}

void EditorState::setPopHandler(const QJSValue &handler) {
    popHandler_ = handler;
    emit handlersChanged();
}

void EditorState::setBusy(bool busy) {
    if (busy == busy_)
        return;
    busy_ = busy;
    emit busyChanged();
    // Read-only is announced along with busy, and the field is updated directly. configureEditor
    // is not called, so a running save leaves the completion source as it is.
    emit readOnlyChanged();
    if (field_ && field_->renderer())
        field_->setReadOnly(!editable());
}

// --- dirty state -----------------------------------------------------------------------

EditorState::BarState EditorState::currentBarState() const {
    BarState out;
    out.canRedo = undo_.canRedo();
    // An unfinished input-method composition counts as undoable even when undo_ holds no step.
    out.canUndo = undo_.canUndo() || (controller_ && controller_->ime().isComposing());
    // A changed title is enough to be dirty, and typing the old title back makes an unmodified
    // document clean again. Without a controller nothing is dirty.
    out.dirty = controller_ && (controller_->isModified() || currentTitle_ != title_);
    return out;
}

void EditorState::syncBarState() {
    const BarState next = currentBarState();
    // Notifies only on a real difference, so callers can run this after any change without
    // checking first.
    if (next == bar_)
        return;
    bar_ = next;
    emit barStateChanged();
}

void EditorState::commitComposing() {
    // save() and requestPop() call this before asking dirty(), so text still being composed counts
    // as part of the document.
    if (controller_ && controller_->ime().isComposing())
        controller_->ime().commitComposition();
}

// --- commands --------------------------------------------------------------------------

namespace {

// Asks a QML handler with a content handle over the controller (owned by
// JavaScript, so it lives as long as the handler keeps it).
QCoro::Task<QVariant> askHandler(QJSValue handler, QPointer<QuilletController> controller,
                                 QPointer<const QObject> owner, QString title) {
    auto *content = new EditorContentHandle(controller, const_cast<QObject *>(owner.data()));
    QQmlEngine::setObjectOwnership(content, QQmlEngine::JavaScriptOwnership);
    // When the owner has been deleted there is no engine, and answerOf returns an invalid QVariant
    // without calling the handler.
    QCoro::Task<QVariant> answering = answerOf(handler, title, content, owner ? qjsEngine(owner.data()) : nullptr);
    QVariant answer = co_await answering;
    co_return answer;
}

} // namespace

EditorState::SaveCallback EditorState::saveCallback() const {
    // A callback set from C++ goes before the QML handler. With neither, the empty callback makes
    // save() return without doing anything.
    if (onSave)
        return onSave;
    if (!saveHandler_.isCallable())
        return {};
    // Captures guarded pointers rather than `this`, so the callback can outlive the page. The
    // EditorContent argument is unused, because askHandler makes the handler a content handle of
    // its own.
    return [handler = saveHandler_, controller = QPointer<QuilletController>(controller_.get()),
            owner = QPointer<const QObject>(this)](QString title, EditorContent) -> QCoro::Task<void> {
        QCoro::Task<QVariant> asking = askHandler(handler, controller, owner, title);
        co_await asking;
    };
}

EditorState::PopCallback EditorState::popCallback() const {
    if (onPop)
        return onPop;
    if (!popHandler_.isCallable())
        return {};
    return [handler = popHandler_, controller = QPointer<QuilletController>(controller_.get()),
            owner = QPointer<const QObject>(this)](QString title, EditorContent) -> QCoro::Task<bool> {
        QCoro::Task<QVariant> asking = askHandler(handler, controller, owner, title);
        const QVariant answer = co_await asking;
        // A handler that returns nothing gives an invalid QVariant, which reads as false: leaving
        // needs an explicit true.
        co_return answer.toBool();
    };
}

void EditorState::save() {
    const SaveCallback callback = saveCallback();
    if (!callback || readOnly_ || busy_)
        return;
    // Has to come before the dirty test, or a document whose only change is still being composed
    // would count as unchanged.
    commitComposing();
    if (!dirty())
        return;
    runSave(callback, currentTitle_);
}

QCoro::Task<void> EditorState::runSave(SaveCallback callback, QString title) {
    const std::shared_ptr<bool> alive = alive_;
    // Set before the first await, so a second save() or a requestPop() during the save is turned
    // away by busy_.
    setBusy(true);
    try {
        // The callback is held by value in this coroutine's frame. A callback that is itself a
        // coroutine lambda reads its captures from there after resuming, so passing it by
        // reference would leave them dangling.
        QCoro::Task<void> saving = callback(title, EditorContent(controller_.get()));
        co_await saving;
    } catch (const std::exception &failure) {
        // Reporting the failure is the callback's own task.
        if (*alive)
            commonPrint().log(QStringLiteral("Saving failed: ") + compactError(failure), LogLevel::debug);
    }
    // After a failed save busy_ is cleared too, which makes the editor usable again.
    if (*alive)
        setBusy(false);
}

QVariant EditorState::requestPop() {
    // The answer has three forms: false while a save or an earlier request runs, true when there
    // is nothing to ask about, and otherwise a RouteResult that completes with the decision.
    if (busy_)
        return false;
    commitComposing();
    const PopCallback callback = popCallback();
    if (!callback || !dirty())
        return true;
    auto *result = new navigation::RouteResult(this);
    runPop(callback, currentTitle_, result);
    return QVariant::fromValue<QObject *>(result);
}

QCoro::Task<void> EditorState::runPop(PopCallback callback, QString title, QPointer<QObject> result) {
    const std::shared_ptr<bool> alive = alive_;
    setBusy(true);
    // Stays false when the callback throws, so a failure keeps the page open and the changes with
    // it.
    bool leave = false;
    try {
        QCoro::Task<bool> asking = callback(title, EditorContent(controller_.get()));
        leave = co_await asking;
    } catch (const std::exception &failure) {
        if (*alive)
            commonPrint().log(QStringLiteral("Leaving failed: ") + compactError(failure), LogLevel::warning);
    }
    // The result was a child of this object, so it is gone as well and needs no completing.
    if (!*alive)
        co_return;
    // Cleared before the result completes, so whoever reacts to the decision finds the editor no
    // longer busy.
    setBusy(false);
    if (auto *pending = qobject_cast<navigation::RouteResult *>(result.data())) {
        pending->complete(leave);
        // Deletion is deferred because a callback that answers at once lets runPop finish before
        // requestPop has returned this pointer.
        pending->deleteLater();
    }
}

QVariantList EditorState::editMark() const {
    if (!controller_)
        return {};
    const quillet::Selection &selection = controller_->selection();
    const auto &composition = controller_->ime().composition();
    // Six values in a fixed order; without a composition the last three are false, 0 and an empty
    // string, so positions keep their meaning. Before the first document the list is empty.
    return {selection.base,
            selection.extent,
            controller_->version(),
            composition.has_value(),
            composition ? composition->offset : 0,
            composition ? composition->composingText : QString()};
}

int EditorState::fontSizeFor(const QString &name) const {
    const std::optional<veltrin::EditorFontSize> size = veltrin::enumFromName<veltrin::EditorFontSize>(name);
    // An unknown name gives the standard size.
    return veltrin::fontSize(size.value_or(veltrin::EditorFontSize::standard));
}

void EditorState::search(bool replace) {
    // For a read-only or busy editor a replace request still opens the panel, but for finding
    // only.
    if (find_)
        find_->show(replace && !readOnly_ && !busy_);
}

void EditorState::undo() {
    if (!busy_)
        undo_.undo();
}

void EditorState::redo() {
    if (!busy_)
        undo_.redo();
}

void EditorState::setFindText(const QString &text) {
    // Writing back the current query does nothing, so a text field bound both ways does not start
    // a new search with its own echo.
    if (find_ && text != find_->query())
        find_->findFieldChanged(text);
}

void EditorState::setReplaceText(const QString &text) {
    if (find_ && text != find_->replacement) {
        find_->replacement = text;
        // The replacement is assigned directly on the find controller, so the change is announced
        // here.
        emit findChanged();
    }
}

void EditorState::findFieldMoved() {
    // Passes the query on unchanged, a call that setFindText would filter out as no change.
    if (find_)
        find_->findFieldChanged(find_->query());
}

void EditorState::findNext() {
    if (find_)
        find_->next();
}

void EditorState::findPrevious() {
    if (find_)
        find_->previous();
}

void EditorState::replaceCurrent() {
    // Needs at least one match, besides an editor that may be written to.
    if (find_ && !readOnly_ && find_->matchCount() > 0)
        find_->replace();
}

void EditorState::replaceAll() {
    if (find_ && !readOnly_)
        find_->replaceAll();
}

void EditorState::toggleCaseSensitive() {
    if (find_)
        find_->toggleCaseSensitive();
}

void EditorState::toggleRegex() {
    if (find_)
        find_->toggleRegex();
}

void EditorState::toggleReplaceMode() {
    if (find_ && !readOnly_)
        find_->toggleReplaceMode();
}

void EditorState::hideFind() {
    if (find_)
        find_->hide();
}

QVariantList EditorState::suggestions() const {
    QVariantList out;
    if (!controller_ || !controller_->suggestions())
        return out;
    // Each entry carries both keys; a missing detail becomes an empty string, so a view can read
    // it without testing.
    for (const QuilletSuggestion &item : *controller_->suggestions())
        out.append(QVariantMap{{QStringLiteral("label"), item.label},
                               {QStringLiteral("detail"), item.detail.value_or(QString())}});
    return out;
}

int EditorState::selectedSuggestion() const {
    // -1 stands for no selection, whether the list is closed or no document has been shown.
    return controller_ && controller_->selectedSuggestion() ? int(*controller_->selectedSuggestion()) : -1;
}

void EditorState::acceptSuggestion(int index) {
    // A negative index is passed on as no index, which matches the -1 of selectedSuggestion.
    if (controller_)
        controller_->acceptSuggestion(index < 0 ? std::nullopt : std::optional<qsizetype>(index));
}

// --- style -----------------------------------------------------------------------------

#define EDITOR_STYLE_SETTER(Name, member, Type)                                                                        \
    void EditorState::Name(Type value) {                                                                               \
        if (member == value)                                                                                           \
            return;                                                                                                    \
        member = value;                                                                                                \
        emit styleChanged();                                                                                           \
        applyStyles();                                                                                                 \
    }

// Each setter ignores an equal value, emits the shared styleChanged and has applyStyles push the
// whole style again. Changing three colours therefore restyles an attached field three times.
EDITOR_STYLE_SETTER(setFontSize, fontSize_, qreal)
EDITOR_STYLE_SETTER(setLineWrap, lineWrap_, bool)
EDITOR_STYLE_SETTER(setDark, dark_, bool)
EDITOR_STYLE_SETTER(setTextColor, textColor_, const QColor &)
EDITOR_STYLE_SETTER(setSubduedColor, subduedColor_, const QColor &)
EDITOR_STYLE_SETTER(setSurface, surface_, const QColor &)
EDITOR_STYLE_SETTER(setPrimary, primary_, const QColor &)
EDITOR_STYLE_SETTER(setTopPadding, topPadding_, qreal)
EDITOR_STYLE_SETTER(setBottomPadding, bottomPadding_, qreal)

#undef EDITOR_STYLE_SETTER

} // namespace veltrin::editor
