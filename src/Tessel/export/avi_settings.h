#pragma once
// The logic of the bitmap exports' settings dialogs, without a window: the
// picture size with proportional sizing (shared by the GIF and AVI
// dialogs), and the AVI dialog's codec list, sound choices and profile
// values. The dialog windows show a model and forward their edits to it.
#include <optional>
#include <string>
#include <vector>

#include "Tessel/export/bitmap_export.h"
#include "Tessel/swf/avi/avi_writer.h"

// Width and height fields with the movie's size as the reference for Reset
// and for keeping proportions. Sizes are checked when the dialog is
// accepted, not while they are typed.
class CExportSizeModel {
public:
    CExportSizeModel(int referenceWidth, int referenceHeight, bool constrain);

    // Typing in a field marks it changed; gaining focus clears the mark.
    void EditWidth(int width);
    void EditHeight(int height);
    void FocusWidth() { m_widthChanged = false; }
    void FocusHeight() { m_heightChanged = false; }
    // Leaving a changed field while constrained sets the other one in
    // proportion (integer arithmetic, truncated).
    void LeaveWidth();
    void LeaveHeight();
    // Turning it on sets the height in proportion to the width.
    void ToggleConstrain();
    void Reset();

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    bool IsConstrained() const { return m_constrain; }
    // Empty when both sizes are in range; otherwise the message to show.
    std::string Validate() const;

private:
    int m_referenceWidth;
    int m_referenceHeight;
    int m_width;
    int m_height;
    bool m_constrain;
    bool m_widthChanged = false;
    bool m_heightChanged = false;
};

// The AVI settings: reads its choices from the profile section
// "Export AVI" and writes them back on Accept.
class CAviSetupModel {
public:
    static constexpr int kBitRates[] = {48, 64, 96, 112, 128, 160};
    static constexpr const char* kSampleRates[] = {"11025", "22050", "44100"};

    CAviSetupModel(int movieWidth, int movieHeight);

    CExportSizeModel& Size() { return m_size; }
    // "Uncompressed" (code 0) first, then the encoders that compress the
    // picture size the dialog opened with.
    const std::vector<CAviCodec>& GetCodecs() const { return m_codecs; }
    int GetCodecIndex() const { return m_codecIndex; }
    void SelectCodec(int index);
    // The encoders have no configuration dialog of their own.
    bool CanConfigure() const { return false; }
    bool CanShowAbout() const { return m_codecIndex > 0; }
    // The About box's text: the encoder's description and its code.
    std::string GetAboutText() const;

    bool IsSoundEnabled() const { return m_enableSound; }
    void EnableSound(bool on) { m_enableSound = on; }
    int GetChannel() const { return m_channel; }
    void SetChannel(int index);
    int GetSampleRate() const { return m_sampleRate; }
    void SetSampleRate(int index);
    // Index into kBitRates.
    int GetBitRateIndex() const { return m_bitRateIndex; }
    void SetBitRateIndex(int index);

    // Checks the sizes; with a message to show, nothing is written and the
    // dialog stays open. Otherwise writes the profile and returns the
    // settings.
    std::optional<CAviSettings> Accept(std::string& message);

private:
    CExportSizeModel m_size;
    std::vector<CAviCodec> m_codecs;
    int m_codecIndex = 0;
    bool m_enableSound = true;
    int m_channel = 1;
    int m_sampleRate = 2;
    int m_bitRateIndex = 4;
};
