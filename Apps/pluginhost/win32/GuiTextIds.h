#pragma once
// The ids of the desktop host's own words: pluginhost.rc (English, in the executable) and
// pluginhostDEU.rc (the German satellite) hold a text for each.

#define IDS_GUI_LOAD 1001
#define IDS_GUI_START 1002
#define IDS_GUI_STOP 1003
#define IDS_GUI_UNLOAD 1004
#define IDS_GUI_LOADED 1005
#define IDS_GUI_RUNNING 1006
#define IDS_GUI_NOTHING_LOADED 1007
#define IDS_GUI_CAPTION 1008
#define IDS_GUI_NO_CAPTION 1009
#define IDS_GUI_PROGRESS 1010
#define IDS_GUI_LAST_ERROR 1011
#define IDS_GUI_NO_ERROR 1012
#define IDS_GUI_NOT_LOADED 1013
#define IDS_GUI_RESTART_GRANTED 1014
#define IDS_GUI_SHUTDOWN_GRANTED 1015
#define IDS_GUI_LIST 1016
