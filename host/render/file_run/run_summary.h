// What a finished render reports: frames, the host-thread cost of each
// plugin frame, the analysis results seen and the plugin's own log lines.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace host {

// Nearest-rank percentile (fraction 0.5 is the median) of unsorted values;
// 0 for none.
double percentile(std::vector<double> values, double fraction);

// "1 frame", "120 frames".
std::string frameCount(long long frames);

struct RunSummary {
    long long frames = 0;
    int width = 0;
    int height = 0;
    double fps = 0.0;
    std::string destination;
    std::string encoding;              // e.g. "H.264 (libx264)"; empty for PNG
    std::vector<double> processMillis; // plugMain code 17, one per user frame
    // Frames whose recovered mask differs from the frame before; empty when
    // masks were not recovered.
    std::optional<long long> maskChanges;
    std::vector<std::string> pluginLog;
    // Frames per second actually reached when paced runs fell behind.
    std::optional<double> fellBehindFps;
};

void printSummary(const RunSummary& summary, std::ostream& out);

} // namespace host
