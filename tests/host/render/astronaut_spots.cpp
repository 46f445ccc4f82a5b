/*
 * Checks fixed pixel positions of a 512x512 picture, either in a mask or in a rendered frame. Both
 * checks first assert the size, and a mismatch returns before any pixel is read, because the
 * positions are absolute. The spot's person flag then picks which of two conditions the pixel must
 * meet. Failures at spots do not stop the loop, so one run reports every bad spot with its label
 * and position.
 */
#include "astronaut_spots.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace host::testing {
namespace {

// The tones are grey (black or white); the tiles are plainly blue.
bool isTone(const std::uint8_t* p) {
    // Only the spread between channels counts, not the brightness: 200, 190, 180 has a spread of
    // 20 and passes, and so does a middle grey.
    return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) < 40;
}

bool isBlueTile(const std::uint8_t* p) {
    // The sums are computed as int, so they cannot wrap at 255. Blue must lead both other channels
    // by more than 100, which no pixel accepted by isTone can do.
    return p[2] > p[0] + 100 && p[2] > p[1] + 100;
}

std::string where(const Spot& spot, const std::string& label) {
    return label + ": " + spot.what + " at (" + std::to_string(spot.x) + ", " +
           std::to_string(spot.y) + ")";
}

} // namespace

const std::vector<Spot>& astronautSpots() {
    static const std::vector<Spot> spots = {
        {"face", 230, 120, true},     {"chin", 250, 180, true},     {"suit", 100, 380, true},
        {"suit", 330, 300, true},     {"flag", 20, 20, false},      {"flag", 15, 200, false},
        {"backdrop", 330, 40, false}, {"backdrop", 500, 150, false}};
    return spots;
}

void expectAstronautInMask(const Image& mask, const std::string& label) {
    ASSERT_EQ(mask.width, 512) << label;
    ASSERT_EQ(mask.height, 512) << label;
    for (const Spot& spot : astronautSpots()) {
        const int value = mask.pixel(spot.x, spot.y)[0];
        // Values from 41 to 199 fail at either kind of spot, so an undecided mask cannot pass.
        if (spot.person) {
            EXPECT_GE(value, 200) << where(spot, label);
        } else {
            EXPECT_LE(value, 40) << where(spot, label);
        }
    }
}

void expectAstronautShown(const Image& frame, const std::string& label) {
    ASSERT_EQ(frame.width, 512) << label;
    ASSERT_EQ(frame.height, 512) << label;
    for (const Spot& spot : astronautSpots()) {
        const std::uint8_t* p = frame.pixel(spot.x, spot.y);
        const std::string colour =
            " is " + std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
        if (spot.person) {
            EXPECT_TRUE(isTone(p)) << where(spot, label) << colour << ": no performer";
        } else {
            EXPECT_TRUE(isBlueTile(p)) << where(spot, label) << colour << ": not a tile";
        }
    }
}

} // namespace host::testing
