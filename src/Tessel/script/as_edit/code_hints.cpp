#include "Tessel/script/as_edit/code_hints.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>

namespace {
// Bounds that keep a pathological text from running the matcher for long.
constexpr std::uint32_t kMatchLimit = 1'000'000;
constexpr std::uint32_t kDepthLimit = 10'000;
}  // namespace

struct CRegex::Impl {
    pcre2_code* code = nullptr;
    pcre2_match_context* context = nullptr;
    pcre2_match_data* data = nullptr;
    pcre2_jit_stack* stack = nullptr;
    std::uint32_t groups = 0;
};

CRegex::CRegex(std::string_view pattern, unsigned options) : m_impl(std::make_unique<Impl>()) {
    std::uint32_t flags = 0;
    if (options & kCaseless) flags |= PCRE2_CASELESS;
    if (options & kDotAll) flags |= PCRE2_DOTALL;
    int error = 0;
    PCRE2_SIZE offset = 0;
    m_impl->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), flags, &error, &offset,
                                 nullptr);
    if (!m_impl->code) throw std::runtime_error("bad pattern: " + std::string(pattern));
    // Compiled to machine code where the platform allows; the interpreter
    // runs otherwise. Both keep the match limit.
    const bool jit = pcre2_jit_compile(m_impl->code, PCRE2_JIT_COMPLETE) == 0;
    m_impl->context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(m_impl->context, kMatchLimit);
    pcre2_set_depth_limit(m_impl->context, kDepthLimit);
    if (jit) {
        m_impl->stack = pcre2_jit_stack_create(32 * 1024, 512 * 1024, nullptr);
        if (m_impl->stack) pcre2_jit_stack_assign(m_impl->context, nullptr, m_impl->stack);
    }
    m_impl->data = pcre2_match_data_create_from_pattern(m_impl->code, nullptr);
    pcre2_pattern_info(m_impl->code, PCRE2_INFO_CAPTURECOUNT, &m_impl->groups);
    if (!m_impl->context || !m_impl->data) throw std::runtime_error("out of memory for a pattern");
}

CRegex::~CRegex() {
    pcre2_match_data_free(m_impl->data);
    pcre2_jit_stack_free(m_impl->stack);
    pcre2_match_context_free(m_impl->context);
    pcre2_code_free(m_impl->code);
}

bool CRegex::Search(std::string_view subject, std::size_t start, std::vector<std::string>& groups,
                    std::size_t& end) const {
    groups.clear();
    if (start > subject.size()) return false;
    // The match data is reused: patterns are matched on the user-interface
    // thread only.
    pcre2_match_data* data = m_impl->data;
    const int result = pcre2_match(m_impl->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start, 0,
                                   data, m_impl->context);
    bool matched = false;
    if (result > 0) {
        const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(data);
        const std::uint32_t count = m_impl->groups;
        for (std::uint32_t i = 0; i <= count; ++i) {
            if (static_cast<int>(i) < result && vector[2 * i] != PCRE2_UNSET) {
                groups.emplace_back(subject.substr(vector[2 * i], vector[2 * i + 1] - vector[2 * i]));
            } else {
                groups.emplace_back();
            }
        }
        end = vector[1];
        // An empty match moves on by one so a caller's loop always advances.
        if (end == vector[0]) ++end;
        matched = true;
    }
    return matched;
}

std::string HintTypeClassName(std::string_view type) {
    std::string name;
    for (const char c : type) {
        if (c == ':' || c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        name += c;
    }
    return name;
}

void ParseHintMembers(std::string_view text, CodeHintFunctionMap& functions, CodeHintVarMap& variables) {
    static const CRegex function("function[ \\t\\r\\n]+([a-zA-Z_][a-zA-Z0-9_]*)[ \\t\\r\\n]*\\((.*?)\\)[ \\t]*",
                                 CRegex::kCaseless | CRegex::kDotAll);
    static const CRegex comment("^//[ \\t]*(.*)", CRegex::kNone);
    static const CRegex parameter("(.+?)[ \\t\\r\\n]*(,|$)", CRegex::kNone);
    static const CRegex variable(
        "var[ \\t\\r\\n]+([a-zA-Z_][a-zA-Z0-9_]*)[ \\t\\r\\n]*(\\:[ \\t\\r\\n]*[a-zA-Z_][a-zA-Z0-9_]*|)",
        CRegex::kCaseless | CRegex::kDotAll);
    std::vector<std::string> groups;
    std::size_t position = 0;
    std::size_t end = 0;
    while (function.Search(text, position, groups, end)) {
        auto record = std::make_unique<CCodeHintFunction>();
        record->name = groups[1];
        const std::string params = groups[2];
        std::vector<std::string> inner;
        std::size_t innerEnd = 0;
        if (comment.Search(text.substr(end), 0, inner, innerEnd)) {
            std::string line = inner[1];
            // "." does not cross a line break, so the comment is one line.
            while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ' || line.back() == '\t')) {
                line.pop_back();
            }
            record->comment = line;
        }
        std::size_t at = 0;
        for (;;) {
            while (at < params.size() && (params[at] == ' ' || params[at] == '\t' || params[at] == '\r' || params[at] == '\n')) ++at;
            if (at >= params.size() || !parameter.Search(params, at, inner, innerEnd)) break;
            auto param = std::make_unique<CCodeHintParam>();
            param->name = inner[1];
            record->params.push_back(std::move(param));
            at = innerEnd;
        }
        functions[record->name] = std::move(record);
        position = end;
    }
    position = 0;
    while (variable.Search(text, position, groups, end)) {
        auto record = std::make_unique<CCodeHintVar>();
        record->name = groups[1];
        record->type = groups[2];
        variables[record->name] = std::move(record);
        position = end;
    }
}

bool CCodeHintFile::Parse(std::string_view text) {
    static const CRegex classPattern("class[ \\t\\r\\n]+([a-zA-Z_][a-zA-Z0-9_]*)[ \\t\\r\\n]*{.*}",
                                     CRegex::kCaseless | CRegex::kDotAll);
    name.clear();
    functions.clear();
    std::vector<std::string> groups;
    std::size_t end = 0;
    if (!classPattern.Search(text, 0, groups, end)) return false;
    name = groups[1];
    ParseHintMembers(text, functions, variables);
    return true;
}

bool CCodeHintFile::Load(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) return false;
    if (size > kMaxFileSize) {
        std::cerr << "code hints: skipping " << path << " (larger than " << kMaxFileSize << " bytes)\n";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string text(static_cast<std::size_t>(size), '\0');
    if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) return false;
    return Parse(text);
}

const CCodeHintFunction* CCodeHintFile::FindFunction(const std::string& key) const {
    const auto found = functions.find(key);
    return found == functions.end() ? nullptr : found->second.get();
}

const CCodeHintVar* CCodeHintFile::FindVar(const std::string& key) const {
    const auto found = variables.find(key);
    return found == variables.end() ? nullptr : found->second.get();
}

void CCodeHintTable::Add(std::unique_ptr<CCodeHintFile> file) {
    if (!file) return;
    const std::string key = file->name;
    classes[key] = std::move(file);
}

const CCodeHintFile* CCodeHintTable::FindClass(const std::string& name) const {
    const auto found = classes.find(name);
    return found == classes.end() ? nullptr : found->second.get();
}

const CCodeHintFunction* CCodeHintTable::FindFunction(const std::string& name) const {
    const auto found = functions.find(name);
    return found == functions.end() ? nullptr : found->second.get();
}

const CCodeHintVar* CCodeHintTable::FindVar(const std::string& name) const {
    const auto found = variables.find(name);
    return found == variables.end() ? nullptr : found->second.get();
}

void CCodeHintTable::ParseScript(std::string_view text) {
    functions.clear();
    ParseHintMembers(text, functions, variables);
}

void CCodeHintTable::Clear() {
    classes.clear();
    functions.clear();
    variables.clear();
}

CCodeHintTable& GetProgramCodeHints() {
    static CCodeHintTable table;
    return table;
}

int LoadCodeHintFolder(const std::string& folder) {
    std::error_code error;
    std::vector<std::filesystem::path> files;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() == ".as") files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    int loaded = 0;
    for (const auto& path : files) {
        auto file = std::make_unique<CCodeHintFile>();
        if (!file->Load(path.string())) continue;
        GetProgramCodeHints().Add(std::move(file));
        ++loaded;
    }
    return loaded;
}
