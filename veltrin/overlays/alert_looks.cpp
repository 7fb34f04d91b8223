#include "veltrin/overlays/alert_looks.h"
