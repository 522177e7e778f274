/*
 * Holds the values behind the picture size fields and the AVI choices, and turns them into a
 * CAviSettings. The CAviSetupModel constructor fills its state from the profile, edits then change
 * it, and Accept checks the sizes before saving the choices and returning them. The codec,
 * channel, sample rate and bit rate are held as indexes. The setters and the constructor keep
 * these within their lists, because Accept and GetAboutText index without checking.
 */
#include "Tessel/export/avi_settings.h"

#include <algorithm>
#include <iterator>

#include "platform/profile.h"
#include "platform/string_table.h"

namespace {

constexpr const char* kSection = "Export AVI";
constexpr unsigned kUncompressedText = 512;
constexpr int kDefaultChannel = 1;
constexpr int kDefaultSampleRate = 2;
constexpr int kDefaultBitRateIndex = 4;  // 128 kbit/s

// Multiplies in 64 bits before dividing, so the product cannot overflow an int. With a 550 by 400
// reference, a width of 300 gives 300 * 400 / 550 = 218. A zero reference returns the value
// unscaled instead of dividing by zero.
int Proportional(int value, int numerator, int denominator) {
    if (denominator == 0) return value;
    return static_cast<int>(static_cast<long long>(value) * numerator / denominator);
}

bool InRange(int value) { return value >= kMinBitmapExportSize && value <= kMaxBitmapExportSize; }

// Takes the lowest byte first, so 0x64697663 reads "cvid". Bytes outside printable ASCII become
// '?', which keeps the text at four characters.
std::string FourCCText(std::uint32_t code) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>(code >> (8 * i) & 0xFF);
        text += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return text;
}

}  // namespace

CExportSizeModel::CExportSizeModel(int referenceWidth, int referenceHeight, bool constrain)
    : m_referenceWidth(referenceWidth), m_referenceHeight(referenceHeight), m_width(referenceWidth),
      m_height(referenceHeight), m_constrain(constrain) {}

void CExportSizeModel::EditWidth(int width) {
    m_width = width;
    m_widthChanged = true;
}

void CExportSizeModel::EditHeight(int height) {
    m_height = height;
    m_heightChanged = true;
}

// Scales by the reference ratio, not the current one, so truncation does not build up over edits.
// The mark matters too: after 300 gave 218, passing through the height field without typing must
// not turn the width into 218 * 550 / 400 = 299.
void CExportSizeModel::LeaveWidth() {
    if (m_widthChanged && m_constrain) m_height = Proportional(m_width, m_referenceHeight, m_referenceWidth);
}

void CExportSizeModel::LeaveHeight() {
    if (m_heightChanged && m_constrain) m_width = Proportional(m_height, m_referenceWidth, m_referenceHeight);
}

void CExportSizeModel::ToggleConstrain() {
    m_constrain = !m_constrain;
    if (m_constrain) m_height = Proportional(m_width, m_referenceHeight, m_referenceWidth);
}

// Restores only the sizes; the constrain choice and the change marks stay as they are.
void CExportSizeModel::Reset() {
    m_width = m_referenceWidth;
    m_height = m_referenceHeight;
}

std::string CExportSizeModel::Validate() const {
    if (InRange(m_width) && InRange(m_height)) return {};
    return FormatText("Please enter an integer between %d and %d.", kMinBitmapExportSize, kMaxBitmapExportSize);
}

CAviSetupModel::CAviSetupModel(int movieWidth, int movieHeight)
    : m_size(movieWidth, movieHeight, GetAppProfile().GetProfileInt(kSection, "Constrain", 1) != 0) {
    CProfile& profile = GetAppProfile();
    const auto saved = static_cast<std::uint32_t>(profile.GetProfileInt(kSection, "FourCC", 0));
    // Code 0 has to stay at index 0, since CanShowAbout treats every higher index as a real
    // encoder.
    m_codecs.push_back({0, LoadStringId(kUncompressedText)});
    for (CAviCodec& codec : ListAviCodecs(movieWidth, movieHeight)) m_codecs.push_back(std::move(codec));
    // A saved encoder that is not in the list for this picture size leaves the index at 0,
    // uncompressed.
    for (std::size_t i = 0; i < m_codecs.size(); ++i)
        if (m_codecs[i].fourCC == saved) m_codecIndex = static_cast<int>(i);
    m_enableSound = profile.GetProfileInt(kSection, "Enable Sound", 1) != 0;
    // Saved values outside the lists become the defaults.
    SetChannel(profile.GetProfileInt(kSection, "Channel", kDefaultChannel));
    SetSampleRate(profile.GetProfileInt(kSection, "Sample rate", kDefaultSampleRate));
    // The bit rate is stored as its value, unlike the channel and sample rate, which are stored as
    // indexes. A saved 112 is found at index 3; a saved 100 is not in the table and becomes index
    // 4, which is 128.
    const int savedRate = profile.GetProfileInt(kSection, "Bit rate", kBitRates[kDefaultBitRateIndex]);
    const auto* rate = std::find(std::begin(kBitRates), std::end(kBitRates), savedRate);
    m_bitRateIndex = rate == std::end(kBitRates) ? kDefaultBitRateIndex : static_cast<int>(rate - kBitRates);
}

// An index outside the list keeps the current codec, whereas the sound setters below fall back to
// their defaults.
void CAviSetupModel::SelectCodec(int index) {
    if (index >= 0 && index < static_cast<int>(m_codecs.size())) m_codecIndex = index;
}

std::string CAviSetupModel::GetAboutText() const {
    if (!CanShowAbout()) return {};
    const CAviCodec& codec = m_codecs[static_cast<std::size_t>(m_codecIndex)];
    return codec.description + " (" + FourCCText(codec.fourCC) + ")";
}

void CAviSetupModel::SetChannel(int index) { m_channel = index >= 0 && index <= 1 ? index : kDefaultChannel; }

void CAviSetupModel::SetSampleRate(int index) {
    m_sampleRate = index >= 0 && index < static_cast<int>(std::size(kSampleRates)) ? index : kDefaultSampleRate;
}

void CAviSetupModel::SetBitRateIndex(int index) {
    m_bitRateIndex = index >= 0 && index < static_cast<int>(std::size(kBitRates)) ? index : kDefaultBitRateIndex;
}

std::optional<CAviSettings> CAviSetupModel::Accept(std::string& message) {
    message = m_size.Validate();
    if (!message.empty()) return std::nullopt;
    CAviSettings settings;
    settings.width = m_size.GetWidth();
    settings.height = m_size.GetHeight();
    settings.compressor = m_codecs[static_cast<std::size_t>(m_codecIndex)].fourCC;
    settings.enableSound = m_enableSound;
    settings.channel = m_channel;
    settings.sampleRate = m_sampleRate;
    settings.bitRate = kBitRates[m_bitRateIndex];
    CProfile& profile = GetAppProfile();
    // The code goes through int here and back to 32 unsigned bits in the constructor, so it
    // compares equal to the listed codes. The sizes are not saved: each dialog starts from the
    // movie's size.
    profile.WriteProfileInt(kSection, "FourCC", static_cast<int>(settings.compressor));
    profile.WriteProfileInt(kSection, "Constrain", m_size.IsConstrained() ? 1 : 0);
    profile.WriteProfileInt(kSection, "Enable Sound", settings.enableSound ? 1 : 0);
    profile.WriteProfileInt(kSection, "Channel", settings.channel);
    profile.WriteProfileInt(kSection, "Sample rate", settings.sampleRate);
    profile.WriteProfileInt(kSection, "Bit rate", settings.bitRate);
    return settings;
}
