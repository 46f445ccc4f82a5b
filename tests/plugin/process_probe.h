// Supports: tests/plugin/endurance_test.cpp.
// What the endurance tests ask the operating system about this process:
// its threads, its resident memory, its heap, and whether a library is loaded.
#pragma once

namespace plugintest {

int threadCount();
long residentBytes();
// Bytes the C heap has handed out; 0 where the C library does not say.
long heapInUse();
// True while the library at this path is mapped into the process; takes no reference.
bool libraryIsLoaded(const char* path);

} // namespace plugintest
