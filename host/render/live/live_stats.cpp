/*
 * Gathers the timings of a live run and turns them into the overlay's lines and the closing
 * summary. Every drawn frame goes into a list for the whole run and into a queue covering the last
 * second; analysis results go into a counter and a queue of their own. Both queues are trimmed on
 * writing and on reading, so the times passed in must not run backwards.
 */
#include "host/render/live/live_stats.h"

#include "host/render/file_run/run_summary.h"

#include <cstdio>
#include <ostream>

namespace host {
namespace {

constexpr double kWindowSeconds = 1.0;

std::string number(double value, const char* format) {
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

// processMillis_ is not trimmed: its size is the count of drawn frames, and the closing
// percentiles need every entry.
void LiveStats::drawn(double seconds, double processMillis) {
    processMillis_.push_back(processMillis);
    recentFrames_.emplace_back(seconds, processMillis);
    forget(seconds);
}

void LiveStats::analysisResult(double seconds) {
    ++results_;
    recentResults_.push_back(seconds);
    forget(seconds);
}

// Trims from the front and stops at the first entry young enough, which relies on entries being in
// time order. An entry exactly one second old goes: at 5.0 a frame from 4.0 is removed and one
// from 4.01 stays. Const because the reading methods call it too; the queues are mutable.
void LiveStats::forget(double seconds) const {
    while (!recentFrames_.empty() && recentFrames_.front().first <= seconds - kWindowSeconds) {
        recentFrames_.pop_front();
    }
    while (!recentResults_.empty() && recentResults_.front() <= seconds - kWindowSeconds) {
        recentResults_.pop_front();
    }
}

// Divides by the full window even early in a run, so 30 frames in the first half second read as 30
// fps.
double LiveStats::recentFps(double seconds) const {
    forget(seconds);
    return static_cast<double>(recentFrames_.size()) / kWindowSeconds;
}

double LiveStats::recentMedianMillis(double seconds) const {
    forget(seconds);
    std::vector<double> millis;
    for (const auto& frame : recentFrames_) {
        millis.push_back(frame.second);
    }
    return percentile(std::move(millis), 0.5);
}

double LiveStats::recentResultsPerSecond(double seconds) const {
    forget(seconds);
    return static_cast<double>(recentResults_.size()) / kWindowSeconds;
}

// The settled wording replaces the rate only when the last second brought no result and the input
// is a still whose last mask showed the performer; otherwise a rate of 0 is printed as such.
std::vector<std::string> LiveStats::overlayLines(double seconds, double bpm) const {
    return {
        "drawn " + std::to_string(framesDrawn()) + "  dropped " + std::to_string(framesDropped()) +
            "  (" + number(recentFps(seconds), "%.0f") + " fps)",
        "plugin " + number(recentMedianMillis(seconds), "%.2f") + " ms per frame (host thread)",
        recentResultsPerSecond(seconds) == 0.0 && settledStill()
            ? std::string("analysis: mask settled (a still's results repeat it)")
            : "analysis " + number(recentResultsPerSecond(seconds), "%.0f") + " results per second",
        "tempo " + number(bpm, "%.1f") + " bpm",
    };
}

void printLiveStats(const LiveStats& stats, double seconds, double measuredSeconds,
                    std::ostream& out) {
    out << "frames drawn: " << stats.framesDrawn() << ", dropped: " << stats.framesDropped()
        << " in " << number(seconds, "%.1f") << " s\n";
    out << "host thread per frame (plugMain code 17): median "
        << number(percentile(stats.processMillis(), 0.5), "%.2f") << " ms, 95th percentile "
        << number(percentile(stats.processMillis(), 0.95), "%.2f") << " ms\n";
    // Also protects the division below. Leaving here skips the note about a settled still.
    if (!(measuredSeconds > 0.0)) {
        out << "analysis results received: not measured (they are counted while the stats "
               "show: key i)\n";
        return;
    }
    // The rate uses the watched time, not the run's length: 90 results in 30 s of watching give
    // 3.0 per second, however long the run was.
    out << "analysis results received: " << stats.analysisResults() << " in "
        << number(measuredSeconds, "%.1f") << " s with the stats shown ("
        << number(static_cast<double>(stats.analysisResults()) / measuredSeconds, "%.1f")
        << " per second; frames whose recovered person mask changed)\n";
    if (stats.settledStill()) {
        out << "analysis: the still's mask settled; its later results repeat it, which the "
               "plugin's drawing does not tell apart\n";
    }
}

} // namespace host
