// A library that is only its resources (Tests/Plugins/Platform/Strings.rc, compiled by the
// Windows route of plugin_add_resources); one export, so that it is an ordinary DLL.
extern "C" __declspec(dllexport) int ResourceLibraryValue() { return 14; }
