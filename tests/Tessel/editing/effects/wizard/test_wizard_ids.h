#pragma once
// The classes of the test template wizards.

#include "platform/com/guid.h"

// Builds a two-scene movie through the automation object; fails, naming the
// call, when a result code differs from the one the automation promises.
inline constexpr CLSID kTwoSceneWizard = MakeGuid("{3B9E6C20-5A41-4F7D-9C2E-7D10A8B4E001}");
// Adds a scene, then fails with error information.
inline constexpr CLSID kFailingWizard = MakeGuid("{3B9E6C20-5A41-4F7D-9C2E-7D10A8B4E002}");
inline constexpr CLSID kWizardAppId = MakeGuid("{3B9E6C20-5A41-4F7D-9C2E-7D10A8B4E0FF}");
// The failing wizard's error text.
inline constexpr const char* kFailingWizardText = "The test template cannot be built";
