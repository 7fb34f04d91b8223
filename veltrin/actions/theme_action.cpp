#include "veltrin/actions/theme_action.h"

#include "veltrin/common/scheduler.h"
#include "veltrin/state/interface_cells.h"

#include <QPointer>

namespace veltrin {

namespace {

ThemeAction::BrightnessSource &brightnessSource() {
    static ThemeAction::BrightnessSource source;
    return source;
}

} // namespace

void ThemeAction::setBrightnessSource(BrightnessSource source) { brightnessSource() = std::move(source); }

void ThemeAction::updateBrightness() {
    QPointer<ThemeAction> self(this);
    runAfterFrame([self] {
        if (!self || !brightnessSource())
            return;
        self->container().controller(systemBrightnessProvider)->setValue(brightnessSource()());
    });
}

void ThemeAction::updateViewSize(ViewSize size) {
    QPointer<ThemeAction> self(this);
    runAfterFrame([self, size = std::move(size)] {
        if (self)
            self->container().controller(viewSizeProvider)->setValue(size);
    });
}

} // namespace veltrin
