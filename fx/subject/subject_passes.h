#pragma once

namespace fx {

// Fragment bodies of the analysis passes (assembled with passSource).
extern const char* const kSubjectDownGlsl;
extern const char* const kSubjectRefineGlsl;
extern const char* const kSubjectAlphaGlsl;

} // namespace fx
