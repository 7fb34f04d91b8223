#pragma once

// The window header's face of the window: whether it is pinned on top,
// maximized or full screen (set by whoever follows the native window) and
// the header's requests (pin, minimise, maximise or restore, close, drag),
// which that side carries out. The header never changes the window itself.

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace veltrin::shell {

class WindowCaption : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool pinned READ pinned WRITE setPinned NOTIFY stateChanged)
    Q_PROPERTY(bool maximized READ maximized WRITE setMaximized NOTIFY stateChanged)
    Q_PROPERTY(bool fullScreen READ fullScreen WRITE setFullScreen NOTIFY stateChanged)
public:
    explicit WindowCaption(QObject *parent = nullptr) : QObject(parent) {}

    bool pinned() const { return pinned_; }
    bool maximized() const { return maximized_; }
    bool fullScreen() const { return fullScreen_; }
    void setPinned(bool pinned) { set(pinned_, pinned); }
    void setMaximized(bool maximized) { set(maximized_, maximized); }
    void setFullScreen(bool fullScreen) { set(fullScreen_, fullScreen); }

signals:
    void stateChanged();
    void togglePin();
    void minimize();
    void toggleMaximized();
    void close();
    void startDragging();

private:
    void set(bool &field, bool value) {
        if (field == value)
            return;
        field = value;
        emit stateChanged();
    }

    bool pinned_ = false;
    bool maximized_ = false;
    bool fullScreen_ = false;
};

} // namespace veltrin::shell
