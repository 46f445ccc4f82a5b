// Counts of a live run: frames drawn and dropped, the plugin's host-thread
// time per frame and the analysis results that reached the drawing, over
// the whole run and over the last second, for the overlay and the summary.
#pragma once

#include <deque>
#include <iosfwd>
#include <string>
#include <vector>

namespace host {

class LiveStats {
public:
    // A frame drawn at `seconds` (run time) costing the plugin processMillis.
    void drawn(double seconds, double processMillis);
    // Output frames that were due but skipped to keep up.
    void dropped(long long frames) { dropped_ += frames; }
    // A frame whose person mask differs from the frame before.
    void analysisResult(double seconds);
    // Whether the last mask recovered shows the performer. A still's
    // results repeat one mask once it settles, so they cannot be told apart
    // from outside the plugin; the lines say so instead of "0 per second".
    void maskShown(bool performer) { performerShown_ = performer; }
    void setStill(bool still) { still_ = still; }
    bool settledStill() const { return still_ && performerShown_; }

    long long framesDrawn() const { return static_cast<long long>(processMillis_.size()); }
    long long framesDropped() const { return dropped_; }
    long long analysisResults() const { return results_; }
    const std::vector<double>& processMillis() const { return processMillis_; }

    // Over the second before `seconds`: frames drawn, the median plugin time
    // and the analysis results.
    double recentFps(double seconds) const;
    double recentMedianMillis(double seconds) const;
    double recentResultsPerSecond(double seconds) const;

    // The stats overlay's lines at `seconds`.
    std::vector<std::string> overlayLines(double seconds, double bpm) const;

private:
    void forget(double seconds) const;

    std::vector<double> processMillis_;
    long long dropped_ = 0;
    long long results_ = 0;
    bool still_ = false;
    bool performerShown_ = false;
    // The last second's frames (time, millis) and result times.
    mutable std::deque<std::pair<double, double>> recentFrames_;
    mutable std::deque<double> recentResults_;
};

// The closing lines of a live run of `seconds`: frames shown and dropped,
// the plugin's time per frame, and the analysis results received over the
// measuredSeconds the analysis was watched (none: not measured).
void printLiveStats(const LiveStats& stats, double seconds, double measuredSeconds,
                    std::ostream& out);

} // namespace host
