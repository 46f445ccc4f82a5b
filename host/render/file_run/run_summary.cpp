/*
 * Turns the figures of a finished render into a few lines of plain text on a stream. printSummary
 * writes them in a fixed order and leaves out or rewords the parts whose optional values are
 * empty. Fractional numbers are formatted to text first, so the stream's own precision setting
 * does not change them.
 */
#include "host/render/file_run/run_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>

namespace host {
namespace {

// format must take exactly one double. Text longer than 31 characters is cut, not written past the
// buffer.
std::string number(double value, const char* format) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

// Takes a copy because sorting reorders the values; the caller's list keeps its frame order.
double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    // Ten values at 0.95 give ceil(9.5) = 10, the largest; at 0.5 they give the fifth smallest.
    // Fraction 0 gives rank 0, which is raised to 1 so that the index below cannot wrap.
    const auto rank = static_cast<std::size_t>(
        std::ceil(std::clamp(fraction, 0.0, 1.0) * static_cast<double>(values.size())));
    return values[std::max<std::size_t>(rank, 1) - 1];
}

std::string frameCount(long long frames) {
    return std::to_string(frames) + (frames == 1 ? " frame" : " frames");
}

void printSummary(const RunSummary& summary, std::ostream& out) {
    out << "wrote " << frameCount(summary.frames) << " of " << summary.width << "x"
        << summary.height << " at " << number(summary.fps, "%g") << " fps to "
        << summary.destination;
    if (!summary.encoding.empty()) {
        out << " (" << summary.encoding << ")";
    }
    out << '\n';
    out << "host thread per frame (plugMain code 17): median "
        << number(percentile(summary.processMillis, 0.5), "%.2f") << " ms, 95th percentile "
        << number(percentile(summary.processMillis, 0.95), "%.2f") << " ms\n";
    // Tests whether a count exists, not its value: a count of 0 is still printed as 0.
    if (summary.maskChanges) {
        out << "analysis results received: " << *summary.maskChanges
            << " (frames whose recovered person mask changed)\n";
    } else {
        out << "analysis results received: not observed (the plugin is seen only through "
               "plugMain; add --mask-out DIR to count them)\n";
    }
    if (summary.fellBehindFps) {
        out << "note: drawing kept up only " << number(*summary.fellBehindFps, "%.1f") << " fps of "
            << number(summary.fps, "%g")
            << "; the plugin's own clock ran ahead of the video, so its random flips look "
               "faster (the beat follows the video)\n";
    }
    if (summary.pluginLog.empty()) {
        out << "plugin log: nothing\n";
    }
    for (const std::string& line : summary.pluginLog) {
        out << "plugin log: " << line << '\n';
    }
}

} // namespace host
