#pragma once
// Identities of the test plug-in's classes, shared by the plug-in and the
// tests that load it.

#include "platform/com/guid.h"

inline constexpr CLSID kTestEffectClass = MakeGuid("{5C0F1E2A-7B3D-4E8F-9A61-2B4C6D8E0F11}");
inline constexpr CLSID kTestWizardClass = MakeGuid("{5C0F1E2A-7B3D-4E8F-9A61-2B4C6D8E0F12}");
inline constexpr CLSID kTestPageClass = MakeGuid("{5C0F1E2A-7B3D-4E8F-9A61-2B4C6D8E0F13}");
inline constexpr CLSID kTestAppId = MakeGuid("{5C0F1E2A-7B3D-4E8F-9A61-2B4C6D8E0F1F}");
inline constexpr const char* kTestEffectProgId = "TesselTest.Effect.1";
inline constexpr const char* kTestEffectIndependentProgId = "TesselTest.Effect";
// Generate fails with error information for this length.
inline constexpr long kTestFailingLength = 13;
