// Outside libraries the DEVMODE merge consults: the tint-block and
// UI-control plug-ins and the job-control library.
#pragma once

#include "device/job_control.h"
#include "settings/context.h"

// 1 when printer data "PluginIDCount"/"PluginID%d" lists the tint-block
// UI plug-in.
int PlugIsTintBlockEnabled(DrvContext* ctx);
// 1 when the tint-block UI plug-in is registered with an install path;
// the path (ANSI, at most 260 bytes) goes to `path` when given.
int PlugFindTintBlockPath(DrvContext* ctx, char* path);
// Lets every "UIControl" plug-in take over copy guard or watermark.
void PlugApplyUiControls(DrvContext* ctx);
