#pragma once
// The process-wide context consulted while library elements are created,
// saved and loaded.

#include <cstdint>

class CElement;
class CLibrary;
class CTimeline;

// The operating system's id of the running process; start-up stores it once.
// It is the first part of every new element id.
extern std::int32_t g_processId;
// Advanced each time the document deletes its contents; the second part of
// every new element id, so ids of different documents of one run differ.
extern std::int32_t g_documentStamp;

// The format version of the bytes being read, the library that new and loaded
// elements belong to, and the timeline an SWF export is building. The context
// has no lock: one export at a time uses it, while the UI thread waits.
//
// A thread may lend itself a library of its own (SetThreadLibrary): while
// it is set, GetCurrentLibrary answers it on that thread alone, so an import
// on a worker never changes what the UI thread's element code sees.
class CSerializeContext {
public:
    // The context, created on first use with version 1.62 and an empty
    // library of its own; null when memory runs out.
    static CSerializeContext* Instance();
    // Destroys the context and the library its pointer holds; the next
    // Instance() makes a fresh one.
    static void FreeInstance();

    CSerializeContext(const CSerializeContext&) = delete;
    CSerializeContext& operator=(const CSerializeContext&) = delete;
    // Destroys whatever library currentLibrary points at. A caller that
    // redirected it must restore the previous pointer first.
    virtual ~CSerializeContext();

    // -1 when the context's version is lower than major.minor, 0 when equal,
    // 1 when higher; major orders before minor.
    int CompareVersion(std::uint8_t major, std::uint8_t minor) const;
    // Sets the element's id to (process id, document stamp, 0).
    static void StampElement(CElement* element);

    // The library new and loaded elements of the calling thread belong to:
    // the thread's own library when one is set, else currentLibrary.
    CLibrary* GetCurrentLibrary() const;
    // The calling thread's own library (null: none) and its replacement;
    // the setter answers the one it replaces. Not owned.
    static CLibrary* GetThreadLibrary();
    static CLibrary* SetThreadLibrary(CLibrary* library);

    // Format version of the bytes being read: 1.5, 1.61, 1.62 or 2.60.
    std::uint8_t majorVersion = 1;
    std::uint8_t minorVersion = 62;
    // The library new and loaded elements belong to on threads without a
    // library of their own; owned by the context when it is the context's own.
    CLibrary* currentLibrary = nullptr;
    // The timeline an SWF export is building; null otherwise. Not owned.
    CTimeline* exportTimeline = nullptr;
    // Stays null in this program. Not owned.
    void* objectRoot = nullptr;

private:
    CSerializeContext();
};
