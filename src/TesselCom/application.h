#pragma once
// The program's automation object: the dual interface ITSL_Application
// through which a template wizard builds and changes the open document
// (scenes, placed objects, effects, sounds, movie properties, drawing and
// export). The program implements the class TSL_Application and creates it
// in its own process for the wizard it runs; nothing outside the process
// reaches it.
//
// Conventions: slots 0-2 IUnknown, 3-6 IDispatch, then the slots below in
// order; a property's get comes before its put. Positions of scenes,
// instances, effects and scene sounds count from 1; Background's index
// from 0. Movie and view sizes are pixels, view and stage points twips.
// Texts cross as BSTRs in and out (an [out] BSTR is the caller's to free)
// and are kept by the program in its narrow form. Colours are 0x00BBGGRR.

#include "TesselCom/tesselcom.h"

// A block of pixels Draw paints into: `width` × `height` 32-bit words
// 0xAARRGGBB, bottom row first, as the program's rasteriser keeps them.
struct TSL_PixelBuffer {
    DWORD* bits = nullptr;
    LONG width = 0;
    LONG height = 0;
};
// What Draw takes in place of a device context.
using HDC = TSL_PixelBuffer*;

// Type library "TesselLib" 1.0 ("Tessel 1.0 Type Library").
inline constexpr GUID LIBID_TesselLib = MakeGuid("{1F864945-2901-4006-9251-861A2BBABBB6}");
inline constexpr CLSID CLSID_TSL_Application = MakeGuid("{77A5CE55-910C-400D-B632-5F2BC6FC1F1D}");
// The application identifier of the program ("Tessel").
inline constexpr GUID APPID_Tessel = MakeGuid("{5FCF967D-A297-43D8-A10A-944D62989103}");
// Declared by the type library only: nothing implements or registers it.
inline constexpr CLSID CLSID_CTSL_SetBackground = MakeGuid("{64CD4111-EA88-4717-A54C-251DC3278263}");
inline constexpr IID DIID_ICTSL_SetBackground = MakeGuid("{CDC48029-929C-40C2-9C15-3A4563DDE9C8}");

struct ITSL_Application : IDispatch {
    static constexpr IID iid = MakeGuid("{87F96757-781C-4A12-A93F-09651218B592}");
    using Base = IDispatch;

    virtual HRESULT AddScene(LONG position, BSTR name) = 0;                                       // 7
    virtual HRESULT DeleteScene() = 0;                                                            // 8
    virtual HRESULT SetCurScene(LONG position) = 0;                                               // 9
    virtual HRESULT CreateInstance(ITSL_Object* object, ITSL_Matrix* matrix, ITSL_ColorTransform* cxform,
                                   LONG* position) = 0;                                           // 10
    virtual HRESULT Select(LONG position, VARIANT_BOOL append) = 0;                               // 11
    virtual HRESULT GetMovieSize(LONG* width, LONG* height) = 0;                                  // 12
    virtual HRESULT SetMovieSize(LONG width, LONG height) = 0;                                    // 13
    virtual HRESULT GetViewSize(LONG* width, LONG* height) = 0;                                   // 14
    // 15: both in and out.
    virtual HRESULT ViewToCanvas(LONG* x, LONG* y) = 0;
    virtual HRESULT CenterMovie() = 0;                                                            // 16
    virtual HRESULT AddEffect(LONG position, BSTR progId, LONG startTime, LONG length,
                              ITSL_Parameters* parameters) = 0;                                   // 17
    virtual HRESULT AddEffectByClsid(LONG position, GUID clsid, LONG startTime, LONG length,
                                     ITSL_Parameters* parameters) = 0;                            // 18
    virtual HRESULT LoadObjectFromFile(BSTR fileName, ITSL_Object** object) = 0;                  // 19
    virtual HRESULT Draw(ITSL_Object* object, HDC target, LONG x, LONG y, LONG cx, LONG cy, LONG time) = 0;  // 20
    virtual HRESULT ExportMovie(BSTR pathName, VARIANT_BOOL compressed) = 0;                      // 21
    virtual HRESULT Group() = 0;                                                                  // 22
    virtual HRESULT Ungroup() = 0;                                                                // 23
    virtual HRESULT BringForward() = 0;                                                           // 24
    virtual HRESULT BringToFront() = 0;                                                           // 25
    virtual HRESULT SendBackward() = 0;                                                           // 26
    virtual HRESULT SendToBack() = 0;                                                             // 27
    virtual HRESULT AddSceneSound(ITSL_Sound* sound, LONG startTime, LONG* position) = 0;         // 28
    virtual HRESULT DeleteSceneSound(LONG position) = 0;                                          // 29
    virtual HRESULT SetMovieSound(ITSL_Sound* sound, BSTR startScene, VARIANT_BOOL loop, LONG loopTimes) = 0;  // 30
    virtual HRESULT get_hWnd(LONG* window) = 0;                                                   // 31
    virtual HRESULT get_BgColor(LONG* color) = 0;                                                 // 32
    virtual HRESULT put_BgColor(LONG color) = 0;                                                  // 33
    virtual HRESULT get_FrameRate(double* rate) = 0;                                              // 34
    virtual HRESULT put_FrameRate(double rate) = 0;                                               // 35
    virtual HRESULT get_TotalScenes(LONG* count) = 0;                                             // 36
    virtual HRESULT get_EnterSceneActionScript(BSTR* script) = 0;                                 // 37
    virtual HRESULT put_EnterSceneActionScript(BSTR script) = 0;                                  // 38
    virtual HRESULT get_ExitSceneActionScript(BSTR* script) = 0;                                  // 39
    virtual HRESULT put_ExitSceneActionScript(BSTR script) = 0;                                   // 40
    virtual HRESULT get_InstanceActionScript(BSTR* script) = 0;                                   // 41
    virtual HRESULT put_InstanceActionScript(BSTR script) = 0;                                    // 42
    virtual HRESULT get_InstanceName(BSTR* name) = 0;                                             // 43
    virtual HRESULT put_InstanceName(BSTR name) = 0;                                              // 44
    virtual HRESULT get_SceneName(BSTR* name) = 0;                                                // 45
    virtual HRESULT put_SceneName(BSTR name) = 0;                                                 // 46
    virtual HRESULT get_EffectCommonParameters(ITSL_Parameters** parameters) = 0;                 // 47
    virtual HRESULT put_EffectCommonParameters(ITSL_Parameters* parameters) = 0;                  // 48
    virtual HRESULT get_InstanceMask(VARIANT_BOOL* mask) = 0;                                     // 49
    virtual HRESULT put_InstanceMask(VARIANT_BOOL mask) = 0;                                      // 50
    // 51: writes null; the program hands out no template parameters.
    virtual HRESULT get_TemplatePara(ITSL_TemplateParameters** parameters) = 0;
    virtual HRESULT put_TemplatePara(ITSL_TemplateParameters* parameters) = 0;                    // 52
    virtual HRESULT put_Background(int index) = 0;                                                 // 53
};

inline constexpr IID IID_ITSL_Application = ITSL_Application::iid;
