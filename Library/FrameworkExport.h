#pragma once
/* PLUGINFRAMEWORK_API marks what the framework library exports; the library builds with hidden
   visibility, so everything else stays private to it. On Windows the framework's own sources
   (PLUGINFRAMEWORK_BUILDING, set by its build) export and everyone else imports. C and C++
   (PluginHost.h and PluginFrameworkVersion.h include it). */

#if defined(_WIN32)
#if defined(PLUGINFRAMEWORK_BUILDING)
#define PLUGINFRAMEWORK_API __declspec(dllexport)
#else
#define PLUGINFRAMEWORK_API __declspec(dllimport)
#endif
#elif defined(__GNUC__) || defined(__clang__)
#define PLUGINFRAMEWORK_API __attribute__((visibility("default")))
#else
#define PLUGINFRAMEWORK_API
#endif

/* What a plug-in library exports: its undecorated factory (PluginSDK.h). */
#if defined(_WIN32)
#define PLUGINFRAMEWORK_PLUGIN_EXPORT __declspec(dllexport)
#elif defined(__GNUC__) || defined(__clang__)
#define PLUGINFRAMEWORK_PLUGIN_EXPORT __attribute__((visibility("default")))
#else
#define PLUGINFRAMEWORK_PLUGIN_EXPORT
#endif
