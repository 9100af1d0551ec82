/*
 * Fills a RunPlan from the host record: the pixel format decides whether the run can go on at all,
 * and the run's files are named last.
 */
#include "plugin/run_plan.h"

#include "convert/convert_buffer.h"
#include "convert/exchange_header.h"

using lumivane::EPixelFormat;

bool MakeRunPlan(const hostapi::FilterRecord* record, const std::string& folder, RunPlan& plan) {
    plan = RunPlan();
    plan.format = GetPixelFormat(record);
    if (plan.format == EPixelFormat::None) return false;
    plan.extent = GetImageExtent(record);
    plan.planes = GetChannelCount(plan.format);
    plan.stripWidth = kMaxStripPixels;
    return MakeRunFiles(folder, GetExchangeExtension(plan.format), plan.files);
}
