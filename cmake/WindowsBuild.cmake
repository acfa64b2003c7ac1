# The Windows build's own choices for the project's code (the samples, tools and tests included),
# which PluginPlatform's interface leaves to each user (it asks only for UNICODE): the CRT's wide
# names, no min/max macros, and casts of GetProcAddress results (the system's FARPROC is no
# void (*)()). The lean <windows.h> stays until DiscoveryReport's outcome names no longer meet
# the macros of nb30.h; the public headers themselves do without it (Tests/Headers).
add_compile_definitions(_UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)
add_compile_options(-Wno-cast-function-type)
