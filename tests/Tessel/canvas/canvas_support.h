/*
 * Stands in for the windows and message boxes that canvas commands open, so that tests run without
 * a user. A test sets the answer fields, runs a command, and then compares the recorded strings
 * with what it expects. Take hands the record over and empties it, so a later check sees just what
 * came after. The answers are not used up and stay in force until the test changes them.
 */
#pragma once
// Recording canvas windows and a message sink for the canvas command tests.
#include <optional>
#include <string>
#include <vector>

#include "Tessel/canvas/canvas_commands.h"
#include "Tessel/effects/build.h"
#include "Tessel/model/commands/message_sink.h"

namespace canvas_test {

// Answers the dialogs from scripted values and records what was asked.
class RecordingCanvasWindows : public ICanvasWindows {
public:
    std::vector<std::string> calls;
    // The input box: each typed text is offered to the validator in turn;
    // the first it accepts is the answer (none: Cancel).
    std::vector<std::string> typed;
    // Texts the validator turned down, in the order tried; Take leaves them in place.
    std::vector<std::string> refusedTexts;
    bool yesNoAnswer = true;
    bool checkAnswer = false;
    std::optional<int> backgroundMode;  // none: Cancel
    // Keeps -2 until the background position is first asked for.
    int initialMode = -2;
    // Empty means Cancel.
    std::string settingsFile;

    bool OpenDocument(const std::string& path) override {
        calls.push_back("open " + path);
        return true;
    }
    bool StartProgram(const std::vector<std::string>& arguments) override {
        std::string call = "start";
        // Brackets keep arguments with blanks apart: "a b" and "c" give "start [a b] [c]".
        for (const std::string& argument : arguments) call += " [" + argument + "]";
        calls.push_back(call);
        return true;
    }
    std::optional<std::string> AskText(const std::string& caption, const std::string& prompt,
                                       const std::string& initial,
                                       const std::function<bool(const std::string&)>& validate) override {
        calls.push_back("ask " + caption + " | " + prompt + " | " + initial);
        // Each call starts again at the first text. With "" and "x" typed and a validator that
        // refuses blanks, "" is noted as refused and "x" is returned.
        for (const std::string& text : typed) {
            if (!validate || validate(text)) return text;
            refusedTexts.push_back(text);
        }
        return std::nullopt;
    }
    bool AskYesNoWithCheck(const std::string& text, const std::string& checkText, bool& checked) override {
        calls.push_back("yesno " + text + " | " + checkText);
        // Written even when the answer is No.
        checked = checkAnswer;
        return yesNoAnswer;
    }
    bool ChooseBackgroundPosition(int initial, int& mode) override {
        initialMode = initial;
        calls.push_back("position " + std::to_string(initial));
        // On Cancel the caller's mode is left untouched, though the question is already recorded.
        if (!backgroundMode) return false;
        mode = *backgroundMode;
        return true;
    }
    bool ChooseEffectSettingsFile(std::string& path) override {
        calls.push_back("choose settings");
        if (settingsFile.empty()) return false;
        path = settingsFile;
        return true;
    }
    // Cancels without leaving a trace in calls, as does the next one.
    bool ChooseButtonText(const std::vector<std::string>&, std::string&) override { return false; }
    bool EditButtonText(const std::string&, std::string&, int&) override { return false; }
    void ShowCopyEffectsPressed(bool pressed) override { calls.push_back(pressed ? "pressed" : "released"); }
    void SelectEffect() override { calls.push_back("select effect"); }
    bool CanSelectEffect() override { return true; }

    std::vector<std::string> Take() { return std::exchange(calls, {}); }
};

// Records the messages shown and the questions asked; answers from a script.
class RecordingMessages : public IMessageSink, public IQuestionSink {
public:
    std::vector<std::string> shown;
    bool answer = true;
    void ShowMessage(const std::string& text, MessageBoxType) override { shown.push_back(text); }
    bool AskYesNo(const std::string& text, MessageBoxType, bool) override {
        // The "? " prefix marks questions, which share one list with messages so that their order
        // can be checked.
        shown.push_back("? " + text);
        return answer;
    }
    std::vector<std::string> Take() { return std::exchange(shown, {}); }
};

}  // namespace canvas_test
