# The Windows build's own choices for the project's code (the samples, tools and tests included),
# which PluginPlatform's interface leaves to each user (it asks only for UNICODE): the CRT's wide
# names, no min/max macros, and casts of GetProcAddress results (the system's FARPROC is no
# void (*)()). The whole <windows.h> serves the project as any user's program gets it
# (Tests/Headers).
add_compile_definitions(_UNICODE NOMINMAX)
add_compile_options(-Wno-cast-function-type)
