#pragma once
// How the wizard library reports its failures, and the small path helpers
// its parts share.
//
// Every failure of the wizard's own code is a WizardError carrying the
// text to show; the operation that shows it (the generation) or a
// catch-all that only keeps a page open catches it.

#include <stdexcept>
#include <string>

#include "platform/com/unknown.h"

namespace drummel {

class WizardError : public std::runtime_error {
public:
    WizardError(const std::string& text, HRESULT code) : std::runtime_error(text), m_code(code) {}
    HRESULT Code() const { return m_code; }

    // Throws the text with code 0.
    [[noreturn]] static void Throw(const std::string& text);
    // Throws the system text of the code, or "Unknow error type,id:%d".
    [[noreturn]] static void ThrowCode(HRESULT code);

private:
    HRESULT m_code;
};

// The text ThrowCode gives for a code.
std::string ErrorCodeText(HRESULT code);
// Throws for any code other than 0 (S_FALSE too); the code otherwise.
HRESULT CheckResult(HRESULT code);
// The pointer, or a WizardError with the text when it is null.
template <class T>
T* RequirePointer(T* pointer, const std::string& text) {
    if (!pointer) WizardError::Throw(text);
    return pointer;
}
// The value, or a WizardError with the text when it is zero.
template <class T>
T CheckValue(T value, const std::string& text) {
    if (!value) WizardError::Throw(text);
    return value;
}

// The folder of the wizard library file (the test program's folder when
// the library is linked into one); computed once.
std::string ModuleDirectory();
// The folder and the file name joined with one separator; an absolute file
// name stands alone. The folder defaults to ModuleDirectory().
std::string CombinePath(const std::string& fileName, const std::string& folder = ModuleDirectory());
// The text after the last separator; the whole text when there is none or
// it is the first character.
std::string FileNameOf(const std::string& path);
// The text before the last separator; the whole text when there is none or
// it is the first character.
std::string DirectoryOf(const std::string& path);
// The text up to and including the last dot, then the extension; without a
// dot (or with the dot first) the extension is appended without one.
std::string ReplaceExtension(const std::string& path, const std::string& extension);

}  // namespace drummel
