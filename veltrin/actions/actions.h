#pragma once

// Every action handle, for code that reaches several actions.

#include "veltrin/actions/backup_action.h"
#include "veltrin/actions/clash_providers_action.h"
#include "veltrin/actions/common_action.h"
#include "veltrin/actions/core_action.h"
#include "veltrin/actions/geo_resource_action.h"
#include "veltrin/actions/icon_sets_action.h"
#include "veltrin/actions/managed_settings_action.h"
#include "veltrin/actions/profile_headers_action.h"
#include "veltrin/actions/profile_settings_action.h"
#include "veltrin/actions/profiles_action.h"
#include "veltrin/actions/proxies_action.h"
#include "veltrin/actions/resources_action.h"
#include "veltrin/actions/scripts_action.h"
#include "veltrin/actions/settings_action.h"
#include "veltrin/actions/setup_action.h"
#include "veltrin/actions/store_action.h"
#include "veltrin/actions/system_action.h"
#include "veltrin/actions/theme_action.h"
#include "veltrin/actions/updating_action.h"
