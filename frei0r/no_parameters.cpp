// The parameter table of modules that draw without the look (the test
// renderers): none.
#include "frei0r/parameters.h"

namespace frei0r {

std::span<const ParamSpec> moduleParameters() {
    return {};
}

} // namespace frei0r
