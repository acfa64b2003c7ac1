#pragma once
// Test libraries are built with hidden visibility; only what a test looks up is exported.
#define PLUGIN_TEST_EXPORT extern "C" __attribute__((visibility("default")))
