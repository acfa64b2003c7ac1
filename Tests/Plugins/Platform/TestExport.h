#pragma once
// Test libraries are built with hidden visibility; only what a test looks up is exported.
#ifdef _WIN32
#define PLUGIN_TEST_EXPORT extern "C" __declspec(dllexport)
#else
#define PLUGIN_TEST_EXPORT extern "C" __attribute__((visibility("default")))
#endif
