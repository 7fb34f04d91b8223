#include "veltrin/viewdata/app_state.h"

#include "veltrin/records/record_impl.h"

#include <QSysInfo>

namespace veltrin {

VELTRIN_ENUM_TABLE(Brightness)
VELTRIN_ENUM_TABLE(SystemUiOverlayStyle)

VELTRIN_RECORD_IMPL(ViewSize, VELTRIN_VIEW_SIZE_FIELDS)
VELTRIN_RECORD_IMPL(AppState, VELTRIN_APP_STATE_FIELDS)

AppState AppState::initial(Brightness brightness, qint64 version) {
    // The bounded lists' default values are made afresh for each record.
    return AppState({.brightness = brightness, .version = version});
}

qint64 operatingSystemVersion() {
    bool ok = false;
    const qint64 major = QSysInfo::kernelVersion().section(u'.', 0, 0).toLongLong(&ok);
    return ok && major > 0 ? major : 0;
}

} // namespace veltrin
