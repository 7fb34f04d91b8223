// The QML modules the suite's windows import, linked statically (once for
// the whole suite).
#include "orbelith/qml_plugins.h"
