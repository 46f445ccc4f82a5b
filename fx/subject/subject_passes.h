#pragma once

namespace fx {

// Fragment bodies of the analysis passes (assembled with passSource).
extern const char* const kSubjectDownGlsl;
// The refine: a table of per-cell tap values, then the filter reading it.
// The table has kRefineCellMargin cells beyond the mask on every side.
inline constexpr int kRefineCellMargin = 2;
extern const char* const kSubjectRefineCellsGlsl;
extern const char* const kSubjectRefineGlsl;
extern const char* const kSubjectAlphaGlsl;

} // namespace fx
