#include "Tessel/import/ai/ai_document.h"

#include <cstdio>
#include <new>
#include <string>

#include "Tessel/import/ai/ai_parse_state.h"
#include "Tessel/import/vector/vector_frame.h"

void CAiDocument::Load(const char* path) {
    std::FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (file == nullptr) throw CXMFException(XmfError::OpenSource);
    // The size first, so that a huge file is refused before it is read.
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    if (size > 0 && static_cast<uint64_t>(size) > kMaxAiFileSize) {
        std::fclose(file);
        throw CXMFException(XmfError::ReadSource);
    }
    std::rewind(file);
    std::string text;
    bool readFailed = false, tooLarge = false;
    try {
        char chunk[65536];
        size_t got = 0;
        while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
            if (text.size() + got > kMaxAiFileSize) {
                tooLarge = true;
                break;
            }
            text.append(chunk, got);
        }
        readFailed = std::ferror(file) != 0;
    } catch (const std::bad_alloc&) {
        std::fclose(file);
        throw CXMFException(XmfError::OutOfMemory);
    }
    std::fclose(file);
    if (tooLarge) throw CXMFException(XmfError::ReadSource);
    if (readFailed) throw CXMFException(XmfError::OpenSource);
    LoadText(text);
}

void CAiDocument::LoadText(std::string_view text) {
    if (text.size() > kMaxAiFileSize) throw CXMFException(XmfError::ReadSource);
    int failure = -1;
    try {
        AiParseState state(*this);
        state.stop = m_stop;
        state.scanner.SetInput(text);
        AiParse(state);
        failure = state.failure;
    } catch (const CXMFException& e) {
        failure = e.GetCode();
    } catch (const std::bad_alloc&) {
        failure = XmfError::OutOfMemory;
    } catch (...) {
        failure = XmfError::OpenSource;
    }
    if (failure >= 0) throw CXMFException(failure);
    m_loaded = true;
}

double* CAiDocument::GetBounds(double out[4]) const {
    for (int i = 0; i < 4; ++i) out[i] = bounds[i];
    return out;
}

void CAiDocument::SetVersions(CParseString postScript, CParseString epsf) {
    postScriptVersion = std::move(postScript);
    epsfVersion = std::move(epsf);
}

void CAiDocument::SetBounds(const std::array<AiToken, 4>& numbers) {
    for (int i = 0; i < 4; ++i) {
        intBounds[i] = static_cast<int32_t>(numbers[i].Int());
        bounds[i] = numbers[i].Real();
    }
}
