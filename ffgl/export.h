// Marks the library's two entry points as exported; everything else stays hidden.
#pragma once

#if defined(_WIN32)
#define FFGL_EXPORT __declspec(dllexport)
#else
#define FFGL_EXPORT __attribute__((visibility("default")))
#endif
