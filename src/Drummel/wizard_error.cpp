/*
 * Reports the wizard library's failures as exceptions that carry the text to show, and supplies
 * the path helpers its parts use. ThrowCode and CheckResult turn a result code into such a text
 * through ErrorCodeText. CombinePath takes its default folder from ModuleDirectory, which finds
 * the library's own file through Anchor's address. The helpers that cut and join paths work on the
 * text alone, with "/" as the one separator.
 */
#include "Drummel/wizard_error.h"

#include "platform/com/hresult_text.h"
#include "platform/com/runtime.h"
#include "platform/string_table.h"

namespace drummel {

namespace {

constexpr char kSeparator = '/';

void Anchor() {}

}  // namespace

void WizardError::Throw(const std::string& text) { throw WizardError(text, 0); }

void WizardError::ThrowCode(HRESULT code) { throw WizardError(ErrorCodeText(code), code); }

std::string ErrorCodeText(HRESULT code) {
    if (auto text = FindHresultText(code)) return *text;
    return FormatText("Unknow error type,id:%d", static_cast<int>(code));
}

HRESULT CheckResult(HRESULT code) {
    if (code != 0) WizardError::ThrowCode(code);
    return code;
}

std::string ModuleDirectory() {
    static const std::string folder = DirectoryOf(GetModulePath(reinterpret_cast<const void*>(&Anchor)));
    return folder;
}

std::string CombinePath(const std::string& fileName, const std::string& folder) {
    if (!fileName.empty() && fileName.front() == kSeparator) return fileName;
    if (folder.empty()) return fileName;
    if (folder.back() == kSeparator) return folder + fileName;
    return folder + kSeparator + fileName;
}

std::string FileNameOf(const std::string& path) {
    const std::size_t slash = path.rfind(kSeparator);
    if (slash == std::string::npos || slash == 0) return path;
    return path.substr(slash + 1);
}

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind(kSeparator);
    if (slash == std::string::npos || slash == 0) return path;
    return path.substr(0, slash);
}

std::string ReplaceExtension(const std::string& path, const std::string& extension) {
    const std::size_t dot = path.rfind('.');
    // "bar.xml" with "zvb" becomes "bar.zvb": the dot is kept, so the extension is passed without
    // one.
    if (dot == std::string::npos || dot == 0) return path + extension;
    return path.substr(0, dot + 1) + extension;
}

}  // namespace drummel
