#pragma once
// The wizard's texts in the user's language, without the windows' headers.

#include <string>

namespace drummel {

// A text of the context "Drummel" in the user's language: the wizard's
// catalogue beside the module is taken on first use. The text itself when
// the catalogue has no translation of it.
std::string TranslateWizardText(const char* text);

}  // namespace drummel
