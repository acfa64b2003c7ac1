#pragma once
// Internal: runs discovery and the load of one plug-in for the manager, on the thread that calls
// Initialize or LoadPlugin. Not exported.

class PluginManager;

class PluginLoader {
public:
  PluginLoader() : mpManager(nullptr) {}
  ~PluginLoader() {}

private:
  // Set by the first step of discovery; read by the loader's operations.
  [[maybe_unused]] PluginManager* mpManager;
};
