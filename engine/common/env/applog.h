#pragma once
// The engine's message box, debug log and operation log.
#include <functional>
#include <string>

#include "platform/types.h"

// Every message box of the engine: caption "NORVEL" or "NORVEL : subtitle".
int AppMessageBox(qrx::Hwnd owner, const char* text, const char* subtitle, unsigned style);
// The caption of the engine's boxes ("NORVEL", with " : " and the subtitle).
std::string AppMessageCaption(const char* subtitle);
const char* GetAppName();  // "QrxView"

void ReadDbgLogSetting();
void WriteDbgLog(const char* text);
void WriteDbgLogInts(int a, int b, int c);
bool IsDbgLogOn();
// Told of every debug-log line, whether or not the log file is on (the
// package inspector reports the reader's reasons this way); null to stop.
void SetDbgLogListener(std::function<void(const char* text)> listener);
const std::string& DbgLogPath();

void InitOpeLog();
void WriteOpeLog(const char* text);
bool IsOpeLogOn();
const std::string& OpeLogFileName();

// Walks up from the host view to the top window, showing each parent, then
// enables or disables the top window.
int EnableTopWindowTraced(bool enable);

// Whether the open document allows editing (the package reader answers it;
// true until one registers).
void SetEditingAllowedQuery(std::function<bool()> query);
