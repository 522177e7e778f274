/*
 * Turns the shared number edit's error codes into string-table texts, shows them as warnings, and
 * converts between a line width and a slider position. ErrorMessage only builds the text, while
 * ShowError displays the text it is given. The line width field goes through the real-number
 * parser and formatter in both directions, so slider and text agree on quarter steps.
 */
#include "Tessel/ui/controls/number_edit.h"

#include <algorithm>

#include "Tessel/model/commands/message_sink.h"
#include "platform/number_text.h"
#include "platform/string_table.h"

namespace {

constexpr unsigned kStringIntRangeCorrected = 115;
constexpr unsigned kStringNotANumber = 116;
constexpr unsigned kStringRealRangeCorrected = 117;
constexpr unsigned kStringRealRange = 118;
constexpr unsigned kStringIntRange = 119;

// The string-table text `id` formatted with the arguments; empty when the
// table has no such string.
template <class... Args>
QString TableText(unsigned id, const Args&... args) {
    const char* format = LoadStringText(id);
    return format ? QString::fromStdString(FormatText(format, args...)) : QString();
}

}  // namespace

CNumberEdit::CNumberEdit(QWidget* parent) : pagectl::CNumberEdit(parent, kProgramEditRules) {}

QString CNumberEdit::ErrorMessage(pagectl::NumberError error, const QString& text) const {
    using pagectl::NumberError;
    switch (error) {
        case NumberError::kIntRange: return TableText(kStringIntRange, Minimum(), Maximum());
        case NumberError::kIntRangeCorrected: return TableText(kStringIntRangeCorrected, Minimum(), Maximum());
        case NumberError::kRealRange: return TableText(kStringRealRange, RealMinimum(), RealMaximum());
        case NumberError::kRealRangeCorrected:
            return TableText(kStringRealRangeCorrected, RealMinimum(), RealMaximum());
        case NumberError::kNotANumber: {
            // This local owns the characters that c_str() points at until TableText has built its
            // own QString.
            const std::string trimmed = text.toStdString();
            return TableText(kStringNotANumber, trimmed.c_str());
        }
    }
    return {};
}

void CNumberEdit::ShowError(const QString& message) { ShowMessage(message.toStdString(), MessageBoxType::Warning); }

CLineWidthEdit::CLineWidthEdit(QWidget* parent) : CNumberEdit(parent) {}

int CLineWidthEdit::SliderPosInit() {
    bool ok = false;
    const double width = ParseRealText(pagectl::FieldRealText(text()).toStdString(), &ok);
    // The clamp comes before the cast because converting a double outside int's range is
    // undefined. A width of 0.75 gives 3, 0.3 gives 1.2 and is cut to 1, and -2 gives 0.
    return ok ? int(std::clamp(width * 4.0, 0.0, 1.0e9)) : 0;
}

int CLineWidthEdit::SliderPosChanged(int position) {
    // Two decimals hold a quarter step exactly: position 5 becomes 1.25.
    SetTextFromSlider(QString::fromStdString(FormatRealText(position * 0.25, 2, true)));
    return 1;
}
