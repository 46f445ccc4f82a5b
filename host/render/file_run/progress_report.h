// Progress of a render: a bar redrawn in place on a terminal, otherwise a
// plain line at every tenth of the way (every 100 frames when the total is
// unknown), so logs stay readable.
#pragma once

#include <iosfwd>
#include <string>

namespace host {

class ProgressReport {
public:
    // total 0: unknown.
    ProgressReport(std::ostream& out, bool terminal, long long total)
        : out_(out), terminal_(terminal), total_(total) {}

    void update(long long done, double elapsedSeconds);
    // Ends the bar's line.
    void finish(long long done, double elapsedSeconds);
    // Ends a bar left mid-line by a run that stopped, so that what is
    // printed next starts on a line of its own.
    void abandon();

    // "[#####.....]  60/120 frames  29.8 fps  2.0 s left" (the bar only when
    // asked and the total is known).
    static std::string describe(long long done, long long total, double elapsedSeconds,
                                bool withBar);

private:
    std::ostream& out_;
    bool terminal_;
    long long total_;
    long long lastStep_ = 0;
    double lastDraw_ = -1.0;
    bool drawn_ = false;
};

} // namespace host
