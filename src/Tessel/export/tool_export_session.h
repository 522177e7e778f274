#pragma once
// For the build-time writers that make documents and export them (the
// shipped content, the banner templates): while a session stands, what the
// export reports goes to the standard error, a question (scripts with
// errors: go on?) is answered no, documents are written in the current
// format and effects are built by the effect builder. All of it is undone
// when the session goes.

#include <cstdio>
#include <string>

#include "Tessel/effects/build.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/elements/serialize_context.h"
#include "Tessel/publish/compile/output_pane.h"

class CToolExportSession : public IMessageSink, public IQuestionSink, public IOutputPane {
public:
    CToolExportSession() {
        SetMessageSink(this);
        SetOutputPane(this);
        CSerializeContext::Instance()->majorVersion = 2;
        CSerializeContext::Instance()->minorVersion = 60;
        InstallEffectBuilder();
    }
    ~CToolExportSession() override {
        SetEffectBuildHook(nullptr);
        SetOutputPane(nullptr);
        SetMessageSink(nullptr);
        CSerializeContext::FreeInstance();
    }
    CToolExportSession(const CToolExportSession&) = delete;
    CToolExportSession& operator=(const CToolExportSession&) = delete;

    void ShowMessage(const std::string& text, MessageBoxType) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    bool AskYesNo(const std::string& text, MessageBoxType, bool) override {
        std::fprintf(stderr, "%s\n", text.c_str());
        return false;
    }
    void ShowBar(int) override {}
    void ClearAll() override {}
    void Print(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
};
