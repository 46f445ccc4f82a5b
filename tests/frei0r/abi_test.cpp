// Covers: frei0r/frei0r_abi.h (our declarations against the system's frei0r.h).
// Our frei0r declarations against the system's header: a host built with
// that header must read our records and call our functions as we mean them.
#include "abi_facts.h"

#include <gtest/gtest.h>

namespace frei0rtest {
namespace {

class AbiAgainstSystemHeader : public ::testing::Test {
protected:
    const AbiFacts system = systemAbiFacts();
    const AbiFacts ours = ourAbiFacts();
};

TEST_F(AbiAgainstSystemHeader, ConstantsMatch) {
    EXPECT_EQ(ours.apiVersion, system.apiVersion);
    EXPECT_EQ(ours.pluginTypes, system.pluginTypes);
    EXPECT_EQ(ours.colorModels, system.colorModels);
    EXPECT_EQ(ours.paramTypes, system.paramTypes);
}

TEST_F(AbiAgainstSystemHeader, RecordsHaveTheSameLayout) {
    EXPECT_EQ(ours.pluginInfo, system.pluginInfo) << "plugin info";
    EXPECT_EQ(ours.paramInfo, system.paramInfo) << "parameter info";
    EXPECT_EQ(ours.color, system.color) << "colour";
    EXPECT_EQ(ours.position, system.position) << "position";
}

TEST_F(AbiAgainstSystemHeader, ValueTypesAndFunctionsHaveTheSameShape) {
    for (std::size_t i = 0; i < ours.valueTypes.size(); ++i) {
        EXPECT_EQ(ours.valueTypes[i], system.valueTypes[i]) << "value type " << i;
    }
    for (std::size_t i = 0; i < ours.functions.size(); ++i) {
        EXPECT_EQ(ours.functions[i], system.functions[i]) << "function " << i;
    }
    EXPECT_EQ(system.functions[8], "v(pv,f8,pcu4,pu4,)");
}

} // namespace
} // namespace frei0rtest
