/*
 * Turns pixels moved into the host's 32-bit progress calls; the constructor fixes total, step and
 * shift, and MoveTo decides which moves reach the host.
 */
#include "plugin/run_progress.h"

namespace {
const uint64_t kSteps = 200;  // the finest change worth a call
const uint64_t kHostLimit = 0x7FFFFFFF;
}  // namespace

CRunProgress::CRunProgress(hostapi::ProgressProc progress, const ImageExtent& extent)
    : progress_(progress),
      total_(2 * static_cast<uint64_t>(extent.height) * static_cast<uint64_t>(extent.width)),
      step_(total_ / kSteps > 0 ? total_ / kSteps : 1) {
    while ((total_ >> shift_) > kHostLimit) ++shift_;
}

void CRunProgress::Advance(uint32_t pixels) { MoveTo(done_ + pixels); }

void CRunProgress::Finish() { MoveTo(total_); }

void CRunProgress::MoveTo(uint64_t done) {
    if (done > total_) done = total_;
    if (done < done_) return;  // never backwards
    done_ = done;
    if (progress_ == nullptr || total_ == 0) return;
    // The full bar is always reported once, whatever the step.
    const bool complete = done_ == total_ && shown_ != total_;
    if (reported_ && done_ - shown_ < step_ && !complete) return;
    shown_ = done_;
    reported_ = true;
    progress_(static_cast<int32_t>(shown_ >> shift_), static_cast<int32_t>(total_ >> shift_));
}
