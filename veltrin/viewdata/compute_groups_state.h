#pragma once

// The whole input of the worker that turns the core's proxy table into the
// proxy groups the screens show. Plain data only: copied whole into the
// worker.

#include "veltrin/enum/enums.h"
#include "veltrin/payloads/proxies_data.h"
#include "veltrin/records/record.h"

namespace veltrin {

// Test URL -> proxy name -> the last delay recorded for that pair.
using DelayMap = OrderedMap<OrderedMap<std::optional<qint64>>>;

#define VELTRIN_COMPUTE_GROUPS_STATE_FIELDS(F, R)                                                                      \
    R(ProxiesData, proxiesData)                                                                                        \
    R(ProxiesSortType, sortType)                                                                                       \
    F(DelayMap, delayMap, {})                                                                                          \
    F(OrderedMap<QString>, selectedMap, {})                                                                            \
    R(QString, defaultTestUrl)

// `selectedMap`: group name -> the proxy the current profile picked in it;
// `defaultTestUrl` stands for groups that carry no test URL.
class ComputeGroupsState {
    VELTRIN_RECORD(ComputeGroupsState, VELTRIN_COMPUTE_GROUPS_STATE_FIELDS)
};

} // namespace veltrin
