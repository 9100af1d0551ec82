// What one filter run needs, worked out once by Start and handed to every
// step by const reference: nothing below Start asks the host again.
#pragma once
#include <cstdint>
#include <string>

#include "common/result_codes.h"
#include "convert/pixel_format.h"
#include "hostapi/filter_record.h"
#include "plugin/host_record.h"
#include "plugin/run_progress.h"
#include "plugin/strip_geometry.h"
#include "workspace/working_folder.h"

struct RunPlan {
    lumivane::EPixelFormat format = lumivane::EPixelFormat::None;
    ImageExtent extent;
    uint32_t planes = 0;      // host planes moved: 3 for RGB, 1 for gray
    uint32_t stripWidth = 0;  // pixels per strip
    RunFiles files;
};

// False for a document the plug-in cannot carry, or when the run's paths
// in `folder` do not fit.
bool MakeRunPlan(const hostapi::FilterRecord* record, const std::string& folder, RunPlan& plan);

// The export's and the import's walk: every strip of the plan in order
// (ForEachStrip), the progress moved after each strip `step` carried.
template <typename Step>
int16_t WalkPlanStrips(const RunPlan& plan, CRunProgress& progress, Step step) {
    const StripWalk walk = {plan.extent.height, plan.extent.width, plan.stripWidth, plan.planes};
    return ForEachStrip(walk, [&](const PlaneRect& strip) {
        const int16_t code = step(strip);
        if (code == result::kSuccess) progress.Advance(StripPixels(strip));
        return code;
    });
}
