#pragma once
// PLUGINFRAMEWORK_API marks what the framework library exports; the library builds with hidden
// visibility, so everything else stays private to it.

#if defined(__GNUC__) || defined(__clang__)
#define PLUGINFRAMEWORK_API __attribute__((visibility("default")))
#else
#define PLUGINFRAMEWORK_API
#endif
