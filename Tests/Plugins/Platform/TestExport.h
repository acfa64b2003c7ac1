#pragma once
// Test libraries are built with hidden visibility; only what a test looks up is exported.
// PLUGIN_TEST_IMPORT declares what a test library takes from another one.
#ifdef _WIN32
#define PLUGIN_TEST_EXPORT extern "C" __declspec(dllexport)
#define PLUGIN_TEST_IMPORT extern "C" __declspec(dllimport)
#else
#define PLUGIN_TEST_EXPORT extern "C" __attribute__((visibility("default")))
#define PLUGIN_TEST_IMPORT extern "C"
#endif
