#pragma once

#include "veltrin/models/json_fwd.h"

#include <nlohmann/json.hpp>
