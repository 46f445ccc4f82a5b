/*
 * Looks up plugin parameters by name and turns the text a user types into the index and float that
 * a host sends. One table holds pairs that must resolve, another holds pairs that must be refused
 * with a message listing what is valid. Both go through makeCatalog, which builds a new catalog
 * for each case. The remaining tests cover names that differ only in case and entries that outlive
 * their catalog.
 */
#include "host/parameter_catalog.h"

#include <gtest/gtest.h>
#include <ostream>

namespace host {
namespace {

// The shape of the plugin's list as a host sees it, enough to exercise
// every kind of value.
ParameterCatalog makeCatalog() {
    // The indices have gaps on purpose: Tile Color is the third entry but has index 7, so code
    // that returns the position in the list instead of the declared index fails.
    return ParameterCatalog({
        {0, "Tile Size", ffgl::kParamStandard, {}},
        {4, "Beat Flip", ffgl::kParamBoolean, {}},
        {7, "Tile Color", ffgl::kParamOption, {"Red", "Blue", "Black", "Yellow", "Green"}},
        {10, "Mix", ffgl::kParamStandard, {}},
        {11, "Person", ffgl::kParamOption, {"Auto", "AI Person", "Input Alpha", "Whole Frame"}},
        {13, "Trigger", ffgl::kParamEvent, {}},
        {14, "Caption", ffgl::kParamText, {}},
    });
}

// The expected value is what the host sends: the element number for an option, 1 or 0 for a
// boolean.
struct ResolveCase {
    const char* name;
    const char* value;
    ParameterSetting expected;
};

void PrintTo(const ResolveCase& c, std::ostream* os) {
    *os << '"' << c.name << '=' << c.value << "\" -> index " << c.expected.index << ", "
        << c.expected.value;
}

class ResolveTest : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveTest, GivesIndexAndHostValue) {
    std::string error;
    // The catalog is a temporary that is gone after this statement; the setting is checked
    // afterwards by its index and value alone.
    const auto setting = makeCatalog().resolve(GetParam().name, GetParam().value, error);
    ASSERT_TRUE(setting) << error;
    EXPECT_EQ(setting->index, GetParam().expected.index);
    EXPECT_FLOAT_EQ(setting->value, GetParam().expected.value);
}

// An option is accepted by its label in any case, so "green" gives 4, or by its element number, so
// "3" gives 3. A boolean takes on, off, true, false, 1 and 0, and an event takes "on" as 1.
// Numbers may leave out the leading zero, as in ".5".
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveTest,
    ::testing::Values(
        ResolveCase{"Tile Color", "Blue", {7, 1.0f}}, ResolveCase{"Tile Color", "green", {7, 4.0f}},
        ResolveCase{"tile color", "Red", {7, 0.0f}}, ResolveCase{"Tile Color", "3", {7, 3.0f}},
        ResolveCase{"Person", "AI Person", {11, 1.0f}},
        ResolveCase{"Person", "Whole Frame", {11, 3.0f}}, ResolveCase{"Beat Flip", "on", {4, 1.0f}},
        ResolveCase{"Beat Flip", "OFF", {4, 0.0f}}, ResolveCase{"Beat Flip", "true", {4, 1.0f}},
        ResolveCase{"Beat Flip", "false", {4, 0.0f}}, ResolveCase{"Beat Flip", "1", {4, 1.0f}},
        ResolveCase{"Beat Flip", "0", {4, 0.0f}}, ResolveCase{"Trigger", "on", {13, 1.0f}},
        ResolveCase{"Tile Size", "0.3", {0, 0.3f}}, ResolveCase{"Mix", "0", {10, 0.0f}},
        ResolveCase{"Mix", "1", {10, 1.0f}}, ResolveCase{"Mix", ".5", {10, 0.5f}}));

// messageParts are pieces that must all occur in the error, so the wording around them may change
// without breaking a case.
struct RejectCase {
    const char* name;
    const char* value;
    std::vector<const char*> messageParts;
};

void PrintTo(const RejectCase& c, std::ostream* os) {
    *os << '"' << c.name << '=' << c.value << '"';
}

class RejectTest : public ::testing::TestWithParam<RejectCase> {};

TEST_P(RejectTest, ExplainsWhatIsValidOnOneLine) {
    std::string error;
    EXPECT_FALSE(makeCatalog().resolve(GetParam().name, GetParam().value, error));
    for (const char* part : GetParam().messageParts) {
        EXPECT_NE(error.find(part), std::string::npos)
            << "missing \"" << part << "\" in: " << error;
    }
    // The message has to fit on one line even when it lists several names or labels.
    EXPECT_EQ(error.find('\n'), std::string::npos);
}

// "5" is one past the last of five colours, and "1.5" lies in range but names no element. "nan"
// parses as a number and compares false with both limits, so a test for below 0 or above 1 would
// let it pass. "0.5x" shows that the whole text must be a number. Caption is a text parameter and
// has no float to send, so any value for it is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, RejectTest,
    ::testing::Values(
        RejectCase{"Tile Colour",
                   "Blue",
                   {"unknown parameter \"Tile Colour\"", "Tile Size, Beat Flip, Tile Color, Mix"}},
        RejectCase{"Tile Color", "Purple", {"\"Purple\"", "Red, Blue, Black, Yellow, Green"}},
        RejectCase{"Tile Color", "5", {"Red, Blue"}},
        RejectCase{"Tile Color", "1.5", {"Red, Blue"}},
        RejectCase{"Tile Color", "-1", {"Red, Blue"}},
        RejectCase{"Beat Flip", "yes", {"on, off, true, false, 1, 0"}},
        RejectCase{"Mix", "1.5", {"a number from 0 to 1"}},
        RejectCase{"Mix", "-0.1", {"a number from 0 to 1"}},
        RejectCase{"Mix", "half", {"a number from 0 to 1"}},
        RejectCase{"Mix", "0.5x", {"a number from 0 to 1"}},
        RejectCase{"Mix", "nan", {"a number from 0 to 1"}},
        RejectCase{"Caption", "hello", {"\"Caption\""}}));

// Ignoring case, "Gain" would match index 0 first, so the exact comparison has to win over the
// whole list. "GAIN" matches neither exactly and gets the first entry that differs only in case.
TEST(ParameterCatalog, ExactNameWinsOverOneDifferingInCase) {
    const ParameterCatalog catalog(
        {{0, "gain", ffgl::kParamStandard, {}}, {1, "Gain", ffgl::kParamStandard, {}}});
    ASSERT_NE(catalog.find("Gain"), nullptr);
    EXPECT_EQ(catalog.find("Gain")->index, 1u);
    EXPECT_EQ(catalog.find("GAIN")->index, 0u);
    EXPECT_EQ(catalog.find("Loss"), nullptr);
}

// Entries are descriptions as the plugin's tables write them, viewing texts
// the entry keeps: a copy stays whole after its catalog is gone.
TEST(ParameterCatalog, EntriesDescribeTheirParameterAfterTheCatalogIsGone) {
    std::vector<ParameterInfo> kept;
    {
        const ParameterCatalog catalog = makeCatalog();
        // Copies the entries, since the catalog is const. If a copy still pointed at the texts of
        // the original, the names read below would dangle once the block ends.
        kept = catalog.parameters();
    }
    ASSERT_EQ(kept.size(), 7u);
    // 2 is the position in the list, not the host index, which is 7 for this entry.
    const fx::ParamDesc& color = kept[2].desc;
    EXPECT_STREQ(color.name, "Tile Color");
    EXPECT_EQ(color.kind, fx::ParamKind::Option);
    ASSERT_EQ(color.options.size(), 5u);
    EXPECT_STREQ(color.options[0], "Red");
    EXPECT_STREQ(color.options[4], "Green");
    EXPECT_EQ(kept[1].desc.kind, fx::ParamKind::Boolean);
    EXPECT_EQ(kept[5].desc.kind, fx::ParamKind::Event);
    EXPECT_STREQ(kept[6].desc.name, "Caption");
    EXPECT_EQ(kept[6].type, ffgl::kParamText) << "the module's code tells text apart";
}

} // namespace
} // namespace host
