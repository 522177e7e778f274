#pragma once
// Error information of the calling thread: a callee sets it before returning
// a failure; a caller takes it when the object says (ISupportErrorInfo) that
// the failing interface reports errors this way.

#include <string_view>

#include "platform/com/unknown.h"

// Replaces the thread's error information (nullptr clears it); `reserved`
// must be 0.
HRESULT SetErrorInfo(DWORD reserved, IErrorInfo* info);
// Hands the thread's error information to the caller and clears it; S_FALSE
// with *info null when there is none.
HRESULT GetErrorInfo(DWORD reserved, IErrorInfo** info);
// A new, empty error object to fill through ICreateErrorInfo.
HRESULT CreateErrorInfo(ICreateErrorInfo** info);

// Sets the thread's error information to `description` (ANSI code page) for
// the interface `iid`, with `source` as its source, and returns `result`.
HRESULT ReportError(REFIID iid, std::string_view source, std::string_view description, HRESULT result);
