#pragma once
// The component runtime: per-thread initialisation, the task allocator, and
// creation of classes by CLSID or ProgID.
//
// A class is found first among the class objects registered in this process
// (CoRegisterClassObject), then through the registry: the default value of
// HKCR\CLSID\{clsid}\InprocServer32 names an in-process server, a shared
// library loaded with dlopen that exports DllGetClassObject and
// DllCanUnloadNow (inproc_server.h). Only in-process servers exist; the
// apartment model is not enforced and objects are called on the thread that
// calls them. The server a class's registration names is read once and kept
// in memory while the registry stays as it was (RegistryGeneration): a
// change this process makes, or another process's change that any read of
// the registry has since found, makes the next creation read it again. A
// class not yet looked up is always read from the registry.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/com/unknown.h"

inline constexpr DWORD COINIT_MULTITHREADED = 0x0;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
inline constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
inline constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
inline constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER |
                                    CLSCTX_REMOTE_SERVER;

inline constexpr DWORD REGCLS_SINGLEUSE = 0;
inline constexpr DWORD REGCLS_MULTIPLEUSE = 1;

// S_OK the first time on a thread, S_FALSE after; RPC_E_CHANGED_MODE when
// the thread was initialised in the other model. Each successful call is
// balanced by CoUninitialize.
HRESULT CoInitializeEx(void* reserved, DWORD model);
HRESULT CoInitialize(void* reserved);
void CoUninitialize();
bool IsComInitialized();

// Blocks that cross interfaces; CoTaskMemAlloc(0) gives a valid block.
void* CoTaskMemAlloc(std::size_t bytes);
void* CoTaskMemRealloc(void* block, std::size_t bytes);
void CoTaskMemFree(void* block);

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* serverInfo, REFIID riid, void** object);
// CO_E_NOTINITIALIZED on a thread without CoInitialize; REGDB_E_CLASSNOTREG
// for a class without an in-process server; CO_E_DLLNOTFOUND when the
// library does not load; CO_E_ERRORINDLL when it lacks DllGetClassObject.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object);
// Makes `factory` the class object of `clsid` in this process until revoked.
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD context, DWORD flags, DWORD* cookie);
HRESULT CoRevokeClassObject(DWORD cookie);
// Unloads every loaded server whose DllCanUnloadNow answers S_OK.
void CoFreeUnusedLibraries();
// Number of in-process server libraries currently loaded.
std::size_t CoLoadedLibraryCount();

// HKCR\<progid>\CLSID, following CurVer when the key has no CLSID of its
// own. CO_E_CLASSSTRING when the ProgID is not registered.
HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid);
HRESULT CLSIDFromProgID(std::string_view progId, CLSID* clsid);
// HKCR\CLSID\{clsid}\ProgID as a task-allocator string.
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId);
// Registry form with braces; CO_E_CLASSSTRING when malformed.
HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid);
// Registry form as a task-allocator string.
HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text);
// Writes the registry form and its terminator into `buffer`; returns the
// units written (39) or 0 when `size` is too small.
int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int size);

// The full path of the shared library (or program) that holds `address`.
std::string GetModulePath(const void* address);
