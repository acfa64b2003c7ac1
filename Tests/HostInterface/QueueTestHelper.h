#ifndef PLUGINFRAMEWORK_QUEUETESTHELPER_H
#define PLUGINFRAMEWORK_QUEUETESTHELPER_H
/* What NotesAndQueueTest needs beyond TestHost.h: a second thread and a flag it shares, a
   clock, and the framework's text for a refused start or stop. Any thread. */

#include "PluginHost.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TestHostThread TestHostThread;

/* Runs run(context) on a new thread; null when none could be started. */
TestHostThread* TestHost_StartThread(void (*run)(void* context), void* context);
/* Waits for the thread to end and releases it. */
void TestHost_JoinThread(TestHostThread* thread);

/* An int that two threads share. */
typedef struct TestHostFlag TestHostFlag;
TestHostFlag* TestHost_NewFlag(void);
void TestHost_SetFlag(TestHostFlag* flag, int value);
int TestHost_GetFlag(TestHostFlag* flag);
void TestHost_FreeFlag(TestHostFlag* flag);

/* Milliseconds on a steady clock, for what the test prints (it asserts no time). */
double TestHost_NowMs(void);

/* 1 when text is the framework's refusal of a start or stop for the plug-in named name, as the
   interface gives them (ASCII names only). */
int TestHost_IsQueueFullText(const PluginHostChar* text, const PluginHostChar* name);

#ifdef __cplusplus
}
#endif

#endif
