#pragma once
// Effect-settings files (extension "zvd"): a compound file holding one
// instance's effects and common parameters (stream "info") and a movie that
// shows them (stream "demo"), to be applied to other objects.
//
// "info": "ComboEffect" and a zero byte; u16 version 1; u32 effect span and
// u32 number of parts of the source instance; its common parameters as an
// object; u32 effect count; per effect its CLSID, u32 start relative to the
// source's first effect, u32 length and its parameters as an object.
// "demo": u32 byte count and the bytes of an SWF movie. Integers are
// little-endian.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/com/unknown.h"

class CCommand;
class CInstance;

inline constexpr char kEffectSettingsMagic[12] = "ComboEffect";
inline constexpr std::uint16_t kEffectSettingsVersion = 1;
// The composite type of applying settings.
inline constexpr std::int32_t kApplyEffectSettingsCommandType = 112;

// Writes the instance's effects and a demonstration movie of them into a
// new file at path (replacing one that is there). E_UNEXPECTED without
// effects or with an effect span below 1; E_FAIL when the effects cannot be
// built or the movie cannot be written; a storage error as it comes. On any
// failure no file is left behind.
HRESULT SaveEffectSettings(CInstance& instance, const std::filesystem::path& path);

// Applies a settings file to the instance as one undo step through the stage
// editor's command manager: its common parameters replace the instance's,
// and its effects are appended, scaled by the instance's parts over the
// saved parts and shifted past the instance's existing effects.
// E_UNEXPECTED for a file without the magic, of another version or saying 0
// parts; E_FAIL for an effect that is not installed, damaged data or a
// refused command; nothing is applied then.
HRESULT ApplyEffectSettings(CInstance& instance, const std::filesystem::path& path);

// The reading half of ApplyEffectSettings: the step that applies the file,
// not run yet; null on failure.
HRESULT ReadEffectSettingsCommand(CInstance& instance, const std::filesystem::path& path,
                                  std::unique_ptr<CCommand>& command);

// Writes the demonstration movie of a settings file to a new file.
HRESULT ExtractDemoMovie(const std::filesystem::path& settings, const std::filesystem::path& output);
