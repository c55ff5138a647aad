#pragma once
// The attachment list dialog (order, delete, information, rename), reached
// through a dialog the library side registers. Its list holds one entry per
// document in display order: number the attachment index, key the name,
// value the title; on OK it holds the chosen order and titles.
#include <functional>

#include "platform/types.h"

class TDicAry;

using AppendFileDialog = std::function<bool(qrx::Hwnd owner, TDicAry& list, bool appVersionMode)>;
// Installs the dialog (an empty one removes it) and answers the one replaced.
AppendFileDialog SetAppendFileDialog(AppendFileDialog dialog);
// Without a registered dialog nothing can be chosen: false.
bool ExecuteAppendFileDlg(qrx::Hwnd owner, TDicAry& list, bool appVersionMode);
