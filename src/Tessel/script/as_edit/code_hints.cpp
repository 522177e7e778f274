/*
 * Builds lookup tables of declared classes, functions and variables from ActionScript text, with
 * PCRE2 patterns doing the matching. Hint files run from LoadCodeHintFolder through
 * CCodeHintFile::Load and Parse into the program-wide table, keyed by class name. The edited
 * script takes another way: ParseScript records where each declaration was matched, NoteScriptEdit
 * merges changed byte ranges, and UpdateScript rematches that range and shifts the matches behind
 * it. Edits must be noted before UpdateScript, because the notes and the text length are all it
 * has to judge what changed.
 */
#include "Tessel/script/as_edit/code_hints.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <unordered_map>

namespace {
// Bounds that keep a pathological text from running the matcher for long.
constexpr std::uint32_t kMatchLimit = 1'000'000;
// PCRE2 ignores the depth limit when it runs machine code; there kMatchLimit and the size of the
// JIT stack are the bounds.
constexpr std::uint32_t kDepthLimit = 10'000;
}  // namespace

// Keeps the PCRE2 types out of the header. The handles are owned here but released by ~CRegex, as
// the struct has no destructor of its own.
struct CRegex::Impl {
    pcre2_code* code = nullptr;
    pcre2_match_context* context = nullptr;
    pcre2_match_data* data = nullptr;
    pcre2_jit_stack* stack = nullptr;
    // Capture groups in the pattern, not counting group 0; a match therefore reports groups + 1
    // texts.
    std::uint32_t groups = 0;
};

// Compiles the pattern once and prepares the context, stack and match data that every Search
// reuses. A pattern that does not compile throws std::runtime_error, so a constructed object has
// usable handles.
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
        // The stack starts at 32 KiB and may grow to 512 KiB. If it cannot be made, none is
        // assigned and PCRE2 falls back on its small built-in one.
        m_impl->stack = pcre2_jit_stack_create(32 * 1024, 512 * 1024, nullptr);
        if (m_impl->stack) pcre2_jit_stack_assign(m_impl->context, nullptr, m_impl->stack);
    }
    m_impl->data = pcre2_match_data_create_from_pattern(m_impl->code, nullptr);
    pcre2_pattern_info(m_impl->code, PCRE2_INFO_CAPTURECOUNT, &m_impl->groups);
    if (!m_impl->context || !m_impl->data) throw std::runtime_error("out of memory for a pattern");
}

// The PCRE2 free functions accept null, so a pattern that got no JIT stack needs no test here.
CRegex::~CRegex() {
    pcre2_match_data_free(m_impl->data);
    pcre2_jit_stack_free(m_impl->stack);
    pcre2_match_context_free(m_impl->context);
    pcre2_code_free(m_impl->code);
}

// Runs one match and copies the captures out as strings. Without a match `groups` is empty while
// `end` and `begin` keep their old values, so callers must look at the result first.
bool CRegex::Search(std::string_view subject, std::size_t start, std::vector<std::string>& groups,
                    std::size_t& end, std::size_t* begin) const {
    groups.clear();
    // An empty match at the end of a 5-byte subject leaves `end` at 6. A loop that passes this
    // back as `start` stops here instead of giving PCRE2 an offset behind the text.
    if (start > subject.size()) return false;
    // The match data is reused: patterns are matched on the user-interface
    // thread only.
    pcre2_match_data* data = m_impl->data;
    const int result = pcre2_match(m_impl->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start, 0,
                                   data, m_impl->context);
    bool matched = false;
    // A positive result is the highest group that took part plus one. Negative codes cover no
    // match, a limit that was hit and errors alike, and all of them read as no match.
    if (result > 0) {
        const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(data);
        const std::uint32_t count = m_impl->groups;
        for (std::uint32_t i = 0; i <= count; ++i) {
            // Groups at or behind `result` took no part, and one before it may still be unset.
            // Both give an empty text, so after a match callers can index each group of the
            // pattern without a size test.
            if (static_cast<int>(i) < result && vector[2 * i] != PCRE2_UNSET) {
                groups.emplace_back(subject.substr(vector[2 * i], vector[2 * i + 1] - vector[2 * i]));
            } else {
                groups.emplace_back();
            }
        }
        end = vector[1];
        if (begin) *begin = vector[0];
        // An empty match moves on by one so a caller's loop always advances.
        if (end == vector[0]) ++end;
        matched = true;
    }
    return matched;
}

// Drops colons and blanks wherever they stand: ": Number" gives "Number", and an empty text stays
// empty.
std::string HintTypeClassName(std::string_view type) {
    std::string name;
    for (const char c : type) {
        if (c == ':' || c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        name += c;
    }
    return name;
}

namespace code_hint_scan {

// One declaration found in a text: where its match starts and ends, and how
// far the matcher looked to find it (exclusive). Text from `reach` on
// cannot change the match or its record.
template <class Record>
struct HintMatch {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t reach = 0;
    std::unique_ptr<Record> record;
};

// The same four characters as the blank class in the patterns. FindVariableDeclaration computes
// its reach with this test, so the two have to agree.
bool IsHintBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The next function declaration from `from`. The matcher reads the blanks
// and the character behind the ")" and, for the comment, the rest of that
// line (or the two characters that show there is none).
bool FindFunctionDeclaration(std::string_view text, std::size_t from, HintMatch<CCodeHintFunction>& found) {
    // The parameter text runs to the first ")", across line breaks. A name and a "(" right behind
    // it are required, so neither a function literal without a name nor "function get size()" is
    // found.
    static const CRegex function("function[ \\t\\r\\n]+([a-zA-Z_][a-zA-Z0-9_]*)[ \\t\\r\\n]*\\((.*?)\\)[ \\t]*",
                                 CRegex::kCaseless | CRegex::kDotAll);
    static const CRegex comment("^//[ \\t]*(.*)", CRegex::kNone);
    static const CRegex parameter("(.+?)[ \\t\\r\\n]*(,|$)", CRegex::kNone);
    std::vector<std::string> groups;
    std::size_t end = 0;
    std::size_t begin = 0;
    if (!function.Search(text, from, groups, end, &begin)) return false;
    auto record = std::make_unique<CCodeHintFunction>();
    record->name = groups[1];
    const std::string params = groups[2];
    std::vector<std::string> inner;
    std::size_t innerEnd = 0;
    std::size_t reach = end + 2;
    // The search runs on a substring because "^" matches at the beginning of a subject, not at a
    // start offset inside it.
    if (comment.Search(text.substr(end), 0, inner, innerEnd)) {
        std::string line = inner[1];
        // "." does not cross a line break, so the comment is one line.
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ' || line.back() == '\t')) {
            line.pop_back();
        }
        record->comment = line;
        // `innerEnd` counts from `end`, as the substring began there. The extra byte is the line
        // break that stopped the comment; an edit there could lengthen the comment.
        reach = end + innerEnd + 1;
    }
    std::size_t at = 0;
    for (;;) {
        while (at < params.size() && IsHintBlank(params[at])) ++at;
        // For "a:Number, b" the first round takes "a:Number" and continues behind the comma, the
        // second takes "b". An empty list or one of blanks gives no parameters.
        if (at >= params.size() || !parameter.Search(params, at, inner, innerEnd)) break;
        auto param = std::make_unique<CCodeHintParam>();
        param->name = inner[1];
        record->params.push_back(std::move(param));
        at = innerEnd;
    }
    found.start = begin;
    found.end = end;
    found.reach = reach;
    found.record = std::move(record);
    return true;
}

// The next variable declaration from `from`. The matcher reads one
// character behind the match and, when that is a colon that did not lead to
// a type, the blanks behind it and one more.
bool FindVariableDeclaration(std::string_view text, std::size_t from, HintMatch<CCodeHintVar>& found) {
    // The type group has an empty alternative, so "var x" matches with no type, while "var x :
    // Number" gives the type ": Number". Of "var a, b" only a is found, since each match needs the
    // word var.
    static const CRegex variable(
        "var[ \\t\\r\\n]+([a-zA-Z_][a-zA-Z0-9_]*)[ \\t\\r\\n]*(\\:[ \\t\\r\\n]*[a-zA-Z_][a-zA-Z0-9_]*|)",
        CRegex::kCaseless | CRegex::kDotAll);
    std::vector<std::string> groups;
    std::size_t end = 0;
    std::size_t begin = 0;
    if (!variable.Search(text, from, groups, end, &begin)) return false;
    auto record = std::make_unique<CCodeHintVar>();
    record->name = groups[1];
    record->type = groups[2];
    std::size_t reach = end + 1;
    // In "var x:  5" the match stops before the colon. The reach then covers the colon, both
    // blanks and the "5", because typing a letter in place of the "5" would give the variable a
    // type.
    if (end < text.size() && text[end] == ':') {
        std::size_t at = end + 1;
        while (at < text.size() && IsHintBlank(text[at])) ++at;
        reach = at + 1;
    }
    found.start = begin;
    found.end = end;
    found.reach = reach;
    found.record = std::move(record);
    return true;
}

// A deep copy, as the parameters are held by unique_ptr. The public table gets copies so that the
// match list keeps its own records for the next rematch.
std::unique_ptr<CCodeHintFunction> CopyRecord(const CCodeHintFunction& record) {
    auto copy = std::make_unique<CCodeHintFunction>();
    copy->name = record.name;
    copy->text2 = record.text2;
    copy->comment = record.comment;
    for (const auto& param : record.params) copy->params.push_back(std::make_unique<CCodeHintParam>(*param));
    return copy;
}

std::unique_ptr<CCodeHintVar> CopyRecord(const CCodeHintVar& record) { return std::make_unique<CCodeHintVar>(record); }

// The declarations of one kind in a script, in text order, with how often
// each name occurs and which record (the last of that name) the table
// shows.
template <class Record>
struct DeclarationList {
    struct Name {
        int count = 0;
        // Points at a record owned by an entry of `matches`. Moving entries within the vector
        // leaves the record where it is, so the pointer survives insertions before it.
        const Record* shown = nullptr;
    };
    std::vector<HintMatch<Record>> matches;
    std::unordered_map<std::string, Name> names;

    // Both are emptied together, since the names point into the records of the matches.
    void Reset() {
        matches.clear();
        names.clear();
    }

    // Matches again from the last declaration that the changed bytes
    // [changedFrom, changedToNew) cannot touch, until a match ends where one
    // of the last parse ended behind the change: from there on the search
    // runs as it did then, `shift` bytes later. `show` gets every name whose
    // last record changed, with null when the name is gone.
    template <class Find, class Show>
    void Rematch(std::string_view text, std::size_t changedFrom, std::size_t changedToNew, std::ptrdiff_t shift,
                 Find find, Show show) {
        // Counts the leading entries that stay. With an edit at byte 40, a match with reach 40 is
        // kept and one with reach 41 is matched again, as the reach is exclusive.
        std::size_t keep = 0;
        while (keep < matches.size() && matches[keep].reach <= changedFrom) ++keep;
        // The last parse also continued from this end, so both searches agree up to here.
        std::size_t position = keep ? matches[keep - 1].end : 0;
        std::vector<HintMatch<Record>> fresh;
        std::size_t resume = matches.size();
        for (;;) {
            HintMatch<Record> found;
            if (!find(text, position, found)) break;
            position = found.end;
            fresh.push_back(std::move(found));
            // A match that ends inside the changed range has no counterpart in the old text to
            // line up with.
            if (position < changedToNew) continue;
            // Where this end lay before the edit: with a shift of 3, a match that now ends at 53
            // is looked up as 50.
            const auto old = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(position) - shift);
            const auto at = std::lower_bound(matches.begin() + static_cast<std::ptrdiff_t>(keep), matches.end(), old,
                                             [](const HintMatch<Record>& match, std::size_t value) { return match.end < value; });
            if (at != matches.end() && at->end == old) {
                // The first old entry to keep, just behind the one that was found again. Without
                // such a meeting point `resume` stays at the list's end and all old entries from
                // `keep` on are replaced.
                resume = static_cast<std::size_t>(at - matches.begin()) + 1;
                break;
            }
        }
        std::vector<std::string> touched;
        // The dropped entries are uncounted and the fresh ones counted before anything is erased,
        // so a declaration that is merely found again ends with its old count.
        for (std::size_t i = keep; i < resume; ++i) {
            --names[matches[i].record->name].count;
            touched.push_back(matches[i].record->name);
        }
        std::unordered_map<std::string, int> freshCount;
        for (const auto& match : fresh) {
            ++names[match.record->name].count;
            ++freshCount[match.record->name];
            touched.push_back(match.record->name);
        }
        // Done before the erase, while `resume` still indexes the old list.
        for (std::size_t i = resume; i < matches.size(); ++i) {
            matches[i].start = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(matches[i].start) + shift);
            matches[i].end = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(matches[i].end) + shift);
            matches[i].reach = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(matches[i].reach) + shift);
        }
        const std::size_t added = fresh.size();
        matches.erase(matches.begin() + static_cast<std::ptrdiff_t>(keep), matches.begin() + static_cast<std::ptrdiff_t>(resume));
        matches.insert(matches.begin() + static_cast<std::ptrdiff_t>(keep), std::make_move_iterator(fresh.begin()),
                       std::make_move_iterator(fresh.end()));
        // One name may have been touched by several declarations; `show` is to run once for it at
        // most.
        std::sort(touched.begin(), touched.end());
        touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
        for (const std::string& name : touched) {
            const auto entry = names.find(name);
            if (entry->second.count <= 0) {
                names.erase(entry);
                show(name, nullptr);
                continue;
            }
            // All of the name's declarations among the new matches: the
            // last of them; otherwise the last in the whole list.
            const auto inFresh = freshCount.find(name);
            // With 2 declarations, both fresh, only the new entries are searched from the back.
            // With 3, of which 2 are fresh, the last one may stand behind them, so the whole list
            // is searched.
            const bool onlyFresh = inFresh != freshCount.end() && inFresh->second == entry->second.count;
            const std::size_t from = onlyFresh ? keep + added : matches.size();
            const std::size_t to = onlyFresh ? keep : 0;
            const Record* last = nullptr;
            for (std::size_t i = from; i > to && !last; --i) {
                if (matches[i - 1].record->name == name) last = matches[i - 1].record.get();
            }
            // Comparing pointers is enough: a declaration that was matched again has a new record,
            // made while the old one still existed, so a changed comment or parameter list reaches
            // the table too.
            if (last != entry->second.shown) {
                entry->second.shown = last;
                show(name, last);
            }
        }
    }
};

}  // namespace code_hint_scan

// Runs over the text twice, once for each kind. A later declaration of a name replaces an earlier
// one, and entries under other names that the maps already hold stay.
void ParseHintMembers(std::string_view text, CodeHintFunctionMap& functions, CodeHintVarMap& variables) {
    std::size_t position = 0;
    code_hint_scan::HintMatch<CCodeHintFunction> function;
    while (code_hint_scan::FindFunctionDeclaration(text, position, function)) {
        position = function.end;
        const std::string name = function.record->name;
        functions[name] = std::move(function.record);
    }
    position = 0;
    code_hint_scan::HintMatch<CCodeHintVar> variable;
    while (code_hint_scan::FindVariableDeclaration(text, position, variable)) {
        position = variable.end;
        const std::string name = variable.record->name;
        variables[name] = std::move(variable.record);
    }
}

// The first class gives the name. The pattern merely checks that a brace closes somewhere behind
// it; ParseHintMembers then reads the whole text, so members outside the braces are taken as well.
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

// Asks for the size before opening, so an oversized file costs no allocation. A read that delivers
// fewer bytes than that size counts as a failure.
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
    // The key is copied before the move, after which `file` is empty.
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

// The script's declarations as the last parse found them, and the edits
// noted since: bytes before `changedFrom` and the last `unchangedTail` bytes
// are as they were then.
struct CCodeHintTable::ScriptMatches {
    code_hint_scan::DeclarationList<CCodeHintFunction> functions;
    code_hint_scan::DeclarationList<CCodeHintVar> variables;
    bool parsed = false;
    // Length of the text at the last parse, while `length` follows the noted edits.
    std::size_t parsedLength = 0;
    std::size_t length = 0;
    // npos means that no edit has been noted since the last parse.
    std::size_t changedFrom = std::string_view::npos;
    std::size_t unchangedTail = 0;
};

// Defined here, as is the destructor, because the unique_ptr needs the complete ScriptMatches to
// create and delete it.
CCodeHintTable::CCodeHintTable() : m_script(std::make_unique<ScriptMatches>()) {}
CCodeHintTable::~CCodeHintTable() = default;

// With emptied lists there is nothing to keep or to line up with, so a changed range over the
// whole text makes Rematch a full parse.
void CCodeHintTable::ParseScript(std::string_view text) {
    functions.clear();
    m_script->functions.Reset();
    m_script->variables.Reset();
    Rematch(text, 0, text.size(), 0);
}

void CCodeHintTable::NoteScriptEdit(std::size_t position, std::size_t removed, std::size_t inserted) {
    ScriptMatches& script = *m_script;
    if (!script.parsed) return;
    // `removed` is compared with what is left behind `position`, so the sum of the two is never
    // formed and cannot overflow.
    if (position > script.length || removed > script.length - position) {
        // Notes that do not fit the text: the next update parses it whole.
        script.parsed = false;
        return;
    }
    // The two minima merge all edits into one range. In a 200-byte text, replacing one byte at 100
    // and then one at 20 gives changedFrom 20 and unchangedTail 99.
    script.changedFrom = std::min(script.changedFrom, position);
    script.unchangedTail = std::min(script.unchangedTail, script.length - position - removed);
    script.length = script.length - removed + inserted;
}

void CCodeHintTable::UpdateScript(std::string_view text) {
    ScriptMatches& script = *m_script;
    if (!script.parsed || text.size() != script.length) {
        ParseScript(text);
        return;
    }
    if (script.changedFrom == std::string_view::npos) return;
    // The end of the changed range in the old and in the new text. With lengths 200 and 205 and a
    // tail of 99 these are 101 and 106, which makes the shift 5.
    const std::size_t oldChangedTo = script.parsedLength - script.unchangedTail;
    const std::size_t newChangedTo = text.size() - script.unchangedTail;
    // Keeps the start at or before both ends, so that neither range is inverted.
    const std::size_t changedFrom = std::min({script.changedFrom, oldChangedTo, newChangedTo});
    Rematch(text, changedFrom, newChangedTo,
            static_cast<std::ptrdiff_t>(newChangedTo) - static_cast<std::ptrdiff_t>(oldChangedTo));
}

void CCodeHintTable::Rematch(std::string_view text, std::size_t changedFrom, std::size_t changedToNew,
                             std::ptrdiff_t shift) {
    // Matches both kinds over the same range, then makes this text the base for the next notes.
    // The callbacks carry changed names over into the public maps.
    ScriptMatches& script = *m_script;
    script.functions.Rematch(text, changedFrom, changedToNew, shift, code_hint_scan::FindFunctionDeclaration,
                             [this](const std::string& name, const CCodeHintFunction* record) {
                                 if (record) functions[name] = code_hint_scan::CopyRecord(*record);
                                 else functions.erase(name);
                             });
    // A variable whose declarations are gone keeps its last record.
    script.variables.Rematch(text, changedFrom, changedToNew, shift, code_hint_scan::FindVariableDeclaration,
                             [this](const std::string& name, const CCodeHintVar* record) {
                                 if (record) variables[name] = code_hint_scan::CopyRecord(*record);
                             });
    script.parsed = true;
    script.parsedLength = text.size();
    script.length = text.size();
    script.changedFrom = std::string_view::npos;
    script.unchangedTail = text.size();
}

void CCodeHintTable::Clear() {
    classes.clear();
    functions.clear();
    variables.clear();
    // The new object counts as unparsed, so the next UpdateScript parses the whole text.
    m_script = std::make_unique<ScriptMatches>();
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
    // Directory order differs between systems. Sorting settles which of two files with the same
    // class wins: the later path, as Add replaces the earlier entry.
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
