#pragma once

// Every action handle, for code that reaches several actions.

#include "veltrin/providers/actions/backup_action.h"
#include "veltrin/providers/actions/clash_providers_action.h"
#include "veltrin/providers/actions/common_action.h"
#include "veltrin/providers/actions/core_action.h"
#include "veltrin/providers/actions/geo_resource_action.h"
#include "veltrin/providers/actions/icon_sets_action.h"
#include "veltrin/providers/actions/managed_settings_action.h"
#include "veltrin/providers/actions/profile_headers_action.h"
#include "veltrin/providers/actions/profile_settings_action.h"
#include "veltrin/providers/actions/profiles_action.h"
#include "veltrin/providers/actions/proxies_action.h"
#include "veltrin/providers/actions/resources_action.h"
#include "veltrin/providers/actions/scripts_action.h"
#include "veltrin/providers/actions/settings_action.h"
#include "veltrin/providers/actions/setup_action.h"
#include "veltrin/providers/actions/store_action.h"
#include "veltrin/providers/actions/system_action.h"
#include "veltrin/providers/actions/theme_action.h"
#include "veltrin/providers/actions/updating_action.h"
