#pragma once

#include "veltrin/common/json_fwd.h"

#include <nlohmann/json.hpp>
