// The handlers of the layout and finishing status items (11, 14, 15, 18,
// 19, 68, 70, 71, 73, 79, 80) and of the header-and-footer and copy-protect
// items (47, 55), as the status rows name them. Conventions: api_tables.h.
#pragma once

#include "api/api_tables.h"

ApiStatusSetHandler ApiScaleSet, ApiScaleVerify, ApiNupSet, ApiNupVerify, ApiDuplexSet, ApiShiftMarginSet, ApiSortSet,
    ApiSortVerify, ApiEdgeCornerSet, ApiEdgeCornerVerify, ApiCropsSet, ApiCropsVerify, ApiCreepMarginSet,
    ApiCreepMarginVerify, ApiPageSeparationSet, ApiPageSeparationVerify, ApiFoldingSet, ApiFoldingVerify,
    ApiPerfectBindSet, ApiPerfectBindVerify;
ApiStatusGetHandler ApiScaleGet, ApiNupGet, ApiDuplexGet, ApiShiftMarginGet, ApiSortGet, ApiEdgeCornerGet, ApiCropsGet,
    ApiCreepMarginGet, ApiPageSeparationGet, ApiFoldingGet, ApiPerfectBindGet;

ApiStatusSetHandler ApiHeaderFooterSet, ApiHeaderFooterVerify, ApiCopyProtectSet, ApiCopyProtectVerify;
ApiStatusGetHandler ApiHeaderFooterGet, ApiCopyProtectGet;
