// Covers: frei0r/parameters.cpp, tests/frei0r/fixtures/no_parameters.cpp.
// The parameter plumbing with a table of its own, as the look's table will
// plug in: what a host reads about each parameter and how the values it
// sends are taken.
#include "frei0r/parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace frei0r {
namespace {

// Tests the parameter code directly, with no module loaded. describeParameter fills a host's
// ParamInfo from a table entry, while ParameterValues starts from the table's defaults and changes
// through set. The Bool sits between two Doubles and the three defaults differ, so a mixed-up
// index shows. The last test turns to the module's own table.
constexpr ParamSpec kTable[] = {
    {"Mix", ParamType::Double, "Cross-fade with the input", 1.0},
    {"Beat Flip", ParamType::Bool, "Flip on every beat", 0.0},
    {"Tile Size", ParamType::Double, "Edge of a tile", 0.3},
};

TEST(Frei0rParameters, DescribesEachEntryOfTheTable) {
    const int types[] = {f0r::kParamDouble, f0r::kParamBool, f0r::kParamDouble};
    for (int index = 0; index < 3; ++index) {
        f0r::ParamInfo info{};
        ASSERT_TRUE(describeParameter(kTable, index, info));
        EXPECT_STREQ(info.name, kTable[index].name);
        EXPECT_EQ(info.type, types[index]);
        EXPECT_STREQ(info.explanation, kTable[index].explanation);
    }
    // 3 is the first index past the table, and the largest int would overflow in a check that adds
    // to the index.
    for (const int index : {-1, 3, std::numeric_limits<int>::max()}) {
        f0r::ParamInfo info{"kept", 9, "kept"};
        EXPECT_FALSE(describeParameter(kTable, index, info)) << index;
        EXPECT_STREQ(info.name, "kept");
    }
}

TEST(Frei0rParameters, StartAtTheTableDefaults) {
    const ParameterValues values(kTable);
    ASSERT_EQ(values.values().size(), 3u);
    EXPECT_EQ(values.values()[0], 1.0);
    EXPECT_EQ(values.values()[1], 0.0);
    // Exact comparison works because the default is stored and read back without arithmetic.
    EXPECT_EQ(values.values()[2], 0.3);
}

// One value sent to a fresh set of defaults. A read of -7.0 means that get wrote nothing.
struct SetCase {
    const char* what;
    int index;
    double sent;
    double read; // what the parameter holds afterwards
};

void PrintTo(const SetCase& c, std::ostream* os) {
    *os << c.what << ": " << c.sent << " to parameter " << c.index;
}

class Frei0rParameterSet : public ::testing::TestWithParam<SetCase> {};

TEST_P(Frei0rParameterSet, TakesWhatItCanAndIgnoresTheRest) {
    const SetCase& c = GetParam();
    ParameterValues values(kTable);
    values.set(c.index, &c.sent);
    // Lies outside 0 to 1, so it cannot be mistaken for a stored value.
    double read = -7.0;
    values.get(c.index, &read);
    EXPECT_EQ(read, c.read);
}

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Doubles are clamped to 0 to 1, so 3.5 reads 1.0 and minus infinity reads 0.0. A Bool turns true
// from 0.5 on, and 0.49 is false. NaN leaves the default, 0.3 for entry 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, Frei0rParameterSet,
    ::testing::Values(
        SetCase{"DoubleInRange", 2, 0.75, 0.75}, SetCase{"DoubleAboveOneIsClamped", 2, 3.5, 1.0},
        SetCase{"DoubleBelowZeroIsClamped", 2, -0.5, 0.0},
        SetCase{"InfinityIsClamped", 0, -kInfinity, 0.0}, SetCase{"NanIsIgnored", 2, kNan, 0.3},
        SetCase{"BoolHalfIsTrue", 1, 0.5, 1.0}, SetCase{"BoolBelowHalfIsFalse", 1, 0.49, 0.0},
        SetCase{"BoolAboveOneIsTrue", 1, 7.0, 1.0}, SetCase{"BoolNanIsIgnored", 1, kNan, 0.0},
        // Neither set nor get touches anything for a bad index.
        SetCase{"IndexBelowTheTable", -1, 0.5, -7.0}, SetCase{"IndexPastTheTable", 3, 0.5, -7.0}),
    [](const ::testing::TestParamInfo<SetCase>& param) { return std::string(param.param.what); });

TEST(Frei0rParameters, NullValuesAndBadIndicesLeaveEveryValueAsItWas) {
    ParameterValues values(kTable);
    // Differs from all three defaults, so a value stored in the wrong place would show.
    const double sent = 0.9;
    values.set(0, nullptr);
    values.set(-1, &sent);
    values.set(3, &sent);
    values.get(0, nullptr);
    EXPECT_EQ(values.values()[0], 1.0);
    EXPECT_EQ(values.values()[1], 0.0);
    EXPECT_EQ(values.values()[2], 0.3);
}

TEST(Frei0rParameters, TheModuleHasNoneYet) {
    EXPECT_TRUE(moduleParameters().empty());
    // Also covers building values from an empty table.
    const ParameterValues values(moduleParameters());
    EXPECT_TRUE(values.values().empty());
}

} // namespace
} // namespace frei0r
