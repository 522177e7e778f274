#pragma once
// The navigation bar the wizard builds through the host's automation
// object: one scene holding a row or a column of copies of the template's
// button, each with the user's caption and a script that opens the user's
// link in the user's target.

#include <string>
#include <vector>

#include "TesselCom/application.h"

namespace drummel {

struct NavigationButton {
    std::string text;
    std::string link;
    std::string target;
};

// Where the generation reports to (the generation page): a step text, the
// outcome of a step, the number of steps, and an error to show the user.
class IGenerationLog {
public:
    virtual ~IGenerationLog() = default;
    virtual void LogLine(const std::string& text) = 0;
    virtual void Step(bool succeeded) = 0;
    virtual void SetRange(int steps) = 0;
    virtual void ShowError(const std::string& text) = 0;
};

struct GenerationRequest {
    std::string templatePath;
    std::vector<NavigationButton> buttons;
    int align = 0;  // 0 a row, any other value a column
};

// Builds the bar in the host's current document. True when it was built
// completely; false when an error ended it (shown through the log, the
// step marked failed) or when *cancel was set at a check (before the scene
// and after each button). What was made stays in the document.
bool GenerateNavigationBar(ITSL_Application* application, const GenerationRequest& request, IGenerationLog& log,
                           const int* cancel);

// A text as the content of an ActionScript string literal in double
// quotes: backslash, double quote, carriage return and line feed escaped,
// so that the string holds exactly the text.
std::string EscapeScriptString(const std::string& text);
// A text as HTML character data: the markup characters and quotes as
// entities, control characters (other than tab and line ends) as U+FFFD.
std::string EscapeHtml(const std::string& text);
// The event script of one button: on release, get the link in the target.
std::string ButtonEventText(const std::string& link, const std::string& target);
// Appends the statistics of a bar of `count` buttons to the HTML log.
void AppendSummary(std::string& log, int count);

}  // namespace drummel
