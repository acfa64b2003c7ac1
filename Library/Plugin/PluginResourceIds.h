#ifndef PLUGINFRAMEWORK_PLUGIN_RESOURCE_IDS_H
#define PLUGINFRAMEWORK_PLUGIN_RESOURCE_IDS_H
/* The resources that discovery reads from a plug-in library: its name (which must not be empty),
   description and caption text, and its icon. Plain definitions, so that a plug-in's .rc script
   and C or C++ sources include the same file. */

#define IDS_PLUGIN_NAME 1001
#define IDS_PLUGIN_DESCRIPTION 1002
#define IDS_PLUGIN_CAPTION 1003
#define IDI_PLUGIN 999

#endif
