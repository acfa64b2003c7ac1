#pragma once
// PLATFORM_API marks what libPluginPlatform exports to hosts, the framework, plug-ins and samples.
// The library builds with hidden visibility, so everything else (Platform::Detail) stays inside.

#if defined(_WIN32)
#if defined(PLATFORM_BUILDING)
#define PLATFORM_API __declspec(dllexport)
#else
#define PLATFORM_API __declspec(dllimport)
#endif
#elif defined(__GNUC__) || defined(__clang__)
#define PLATFORM_API __attribute__((visibility("default")))
#else
#define PLATFORM_API
#endif
