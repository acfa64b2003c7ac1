#pragma once
// Text from outside pluginhost (ids, names, descriptions, file names, the framework's and the
// parser's reasons) as a line may show it: control characters (C0, DEL, C1) and the marks that
// reorder text on screen (bidirectional embeddings, overrides, isolates and marks) become
// visible escapes, \xHH and \uHHHH, so a name can neither move the terminal's cursor, nor start
// a line of its own, nor make text read in another order. Everything else stays as it is.

#include "Platform/String.h"

CString VisibleText(const CString& text);
