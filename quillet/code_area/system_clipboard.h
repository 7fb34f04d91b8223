#pragma once

// The system clipboard for the editor's copy, cut and paste: plain text
// through QClipboard on the event loop, in order (a write waits for the
// write before it, a read for the pending write, so a paste right after a
// copy reads the copied text). A text of 65,536 UTF-16 units or more is
// prepared (its UTF-8 form and the clipboard's data object) in a worker,
// and a reply of 65,536 bytes or more is decoded in one.
#include "quillet/controller.h"

#include <QFuture>
#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace quillet {

class SystemClipboard {
public:
    static constexpr qsizetype kBackgroundSize = 65536;

    // The one clipboard queue of the process (event loop only).
    static SystemClipboard &shared();

    // True when the text is on the clipboard, false when the write failed.
    QCoro::Task<bool> setClipboardText(QString text);
    // The clipboard's plain text, or none when it holds no text.
    QCoro::Task<std::optional<QString>> getClipboardText();
    // For a controller's `clipboard`; the clipboard must outlive it.
    ClipboardAccess access();

    // Writes that went through the worker (tests).
    int backgroundWrites() const { return backgroundWrites_; }

private:
    QCoro::Task<bool> write(QFuture<void> previous, QString text);

    std::shared_ptr<QPromise<void>> pending_;
    int backgroundWrites_ = 0;
};

} // namespace quillet
