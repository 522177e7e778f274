#pragma once
// The plug-in interfaces by which the program and the effect, path and
// template-wizard libraries meet, and the two component categories through
// which plug-ins announce themselves.
//
// Contract for both sides: every interface here except ITSL_PropertyPage is
// dual (slots 0-2 IUnknown, 3-6 IDispatch, methods from slot 7 in the order
// declared). Strings cross as BSTRs; an [out] BSTR is allocated by the callee
// and freed by the caller with SysFreeString. Arrays cross as one block of
// the task allocator, allocated by the callee and freed by the caller with
// CoTaskMemFree. An [out] interface pointer is AddRef'd for the receiver; an
// [in] pointer stays the caller's, and a callee that keeps it AddRefs it.
// A negative HRESULT is a failure.

#include "platform/com/unknown.h"

// Interfaces of the object-model server, passed through here by pointer.
struct ITSL_Parameters;
struct ITSL_Application;

struct RECT {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
};
using LPCRECT = const RECT*;

struct SIZE {
    LONG cx = 0;
    LONG cy = 0;
};

// The native parent window of a settings page: the host's widget, handed
// through unchanged.
using HWND = void*;

// Component category of effects: HKCR\CLSID\{category}\{effect CLSID}, whose
// default value is the effect's kind (a DWORD, see TSL_EffectKind).
inline constexpr CATID TSL_EffectCategory = MakeGuid("{D35026DC-C7E9-4193-B680-7E18FCDDE09B}");
// Component category of template wizards: HKCR\CLSID\{category}\{wizard
// CLSID} with the library path as default value and the values "Name",
// "Description" (strings), "Priority" (DWORD, smaller first) and "Bitmap"
// (a file beside the library).
inline constexpr CATID TSL_TemplateCategory = MakeGuid("{E23DBDE5-A854-4a37-8A92-FA43F524F1D3}");
// The wizard subkey the host leaves out when it lists wizards.
inline constexpr CLSID TSL_TemplateCategorySkippedWizard = MakeGuid("{A1651D65-D36C-4C3B-BB9C-C3D2417C4B6A}");

// Kinds of an installed effect, the category entry's default value. Any
// other value, and a missing one, counts as an emphasis effect.
enum TSL_EffectKind : DWORD {
    TSL_EffectKindEntrance = 0,
    TSL_EffectKindEmphasis = 1,
    TSL_EffectKindExit = 2,
    TSL_EffectKindPath = 3,         // implements ITSL_PathSource
    TSL_EffectKindDrawnPath = 4,    // as 3; listed after a separator
};

// The interface through which every effect is created and run.
struct ITSL_EffectGenerator : IDispatch {
    static constexpr IID iid = MakeGuid("{9FE11283-C06A-4445-9F13-0840B02AFE4C}");
    using Base = IDispatch;
    // Slot 7: the CLSIDs of the effect's settings pages as one task-allocator
    // block of count × 16 bytes; a count of 0 may come with a null block.
    virtual HRESULT GetPages(CLSID** pages, LONG* count) = 0;
    // Slot 8: rewrites the objects of `timeline` in the frames start to
    // start + length - 1 (from 0), appending frames where it is shorter.
    // E_INVALIDARG for a null timeline or a length below 1; E_FAIL when the
    // work fails (with error information the host may show).
    virtual HRESULT Generate(IUnknown* timeline, LONG start, LONG length, ITSL_Parameters* effectParameters,
                             ITSL_Parameters* clipParameters) = 0;
};

// The description of an effect, queried from the generator object.
struct ITSL_EffectInfo : IDispatch {
    static constexpr IID iid = MakeGuid("{77B77814-2320-4F8D-A034-D03A666EBAB6}");
    using Base = IDispatch;
    virtual HRESULT GetName(BSTR* name) = 0;                 // slot 7
    virtual HRESULT GetDescription(BSTR* description) = 0;   // slot 8
    virtual HRESULT GetModulePath(BSTR* path) = 0;           // slot 9: the library that holds the effect
    virtual HRESULT GetBitmapId(LONG* id) = 0;               // slot 10: 16 × 16 icon; low 16 bits used
    // Slot 11: non-zero asks the host to open the settings when the effect is
    // picked, and to add nothing when they are cancelled.
    virtual HRESULT GetFlag(LONG* flag) = 0;
    // Slot 12: suggested length in frames for an object animated as `parts`
    // parts; the host takes a result below 1 as 1.
    virtual HRESULT GetDefaultLength(LONG parts, LONG* frames) = 0;
};

// Motion-path classes (kinds 3 and 4), beside ITSL_EffectGenerator.
struct ITSL_PathSource : IDispatch {
    static constexpr IID iid = MakeGuid("{F5A1466C-DC88-4A0F-BF36-EC3E4EB9FDC0}");
    using Base = IDispatch;
    // Slot 7: 0 when the class supplies a finished path through GetPath;
    // otherwise the user draws it (drawing tool 20 for 2, 17 for 3, else 10).
    virtual HRESULT GetPathKind(LONG* kind) = 0;
    // Slot 8: the path object (an ITSL_Path); E_NOTIMPL for drawn paths.
    virtual HRESULT GetPath(IUnknown** path) = 0;
};

// A wizard that builds a new document through the automation object.
struct ITSL_TemplateWizard : IDispatch {
    static constexpr IID iid = MakeGuid("{E82A2F87-E24C-4AC4-B85C-DFF9E3E4EE43}");
    using Base = IDispatch;
    // Slot 7: runs modally; 0 or above keeps the new document, a negative
    // result means cancelled or failed.
    virtual HRESULT Run(ITSL_Application* application) = 0;
};

// A settings page shown in the host's sheet; IUnknown-based, methods from
// slot 3.
struct ITSL_PropertyPage : IUnknown {
    static constexpr IID iid = MakeGuid("{7A08FB5B-DD8B-4017-B8EF-D059A8ABEED7}");
    using Base = IUnknown;
    // Slot 3: the tab text, allocated with CoTaskMemAlloc, freed by the host.
    virtual HRESULT GetTitle(LPOLESTR* title) = 0;
    virtual HRESULT GetSize(SIZE* size) = 0;                    // slot 4
    // Slot 5: the parameter object the page edits; the page keeps it
    // (AddRef) until the next call or its destruction. Null is allowed.
    virtual HRESULT SetParameters(IUnknown* parameters) = 0;
    virtual HRESULT Create(HWND parent, LPCRECT rect) = 0;      // slot 6
    virtual HRESULT Activate(BOOL active) = 0;                  // slot 7
    virtual HRESULT Enable(BOOL enable) = 0;                    // slot 8
    virtual HRESULT Show(BOOL show) = 0;                        // slot 9
    virtual HRESULT SetFocus() = 0;                             // slot 10
    virtual HRESULT Move(LPCRECT rect) = 0;                     // slot 11
    virtual HRESULT Apply() = 0;                                // slot 12
};

inline constexpr IID IID_ITSL_EffectGenerator = ITSL_EffectGenerator::iid;
inline constexpr IID IID_ITSL_EffectInfo = ITSL_EffectInfo::iid;
inline constexpr IID IID_ITSL_PathSource = ITSL_PathSource::iid;
inline constexpr IID IID_ITSL_TemplateWizard = ITSL_TemplateWizard::iid;
inline constexpr IID IID_ITSL_PropertyPage = ITSL_PropertyPage::iid;
