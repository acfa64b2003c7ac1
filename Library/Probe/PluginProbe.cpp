// The framework's probe program: the child process in which discovery probes plug-in libraries
// (Library/Manager/ProbeChild.h). It lives beside the framework library, which finds it there.

#include "ProbeChild.h"

int main() { return PluginFrameworkProbeMain(); }
