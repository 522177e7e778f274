#pragma once
// The code-hint database: which classes exist, the functions (parameters and
// a one-line comment) and variables (with a type) of each, read from hint
// files written in ActionScript, and the functions and variables a script
// declares itself. Built with regular expressions over a small PCRE2
// wrapper run with match and depth limits, so no text can hang the editor.
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A compiled pattern. Matches report group texts; a pattern that runs into
// its limits counts as not matching.
class CRegex {
public:
    enum Options : unsigned { kNone = 0, kCaseless = 1, kDotAll = 2 };
    CRegex(std::string_view pattern, unsigned options);
    ~CRegex();
    CRegex(const CRegex&) = delete;
    CRegex& operator=(const CRegex&) = delete;
    // Searches `subject` from `start`; on a match fills `groups` (group 0 is
    // the whole match, an unset group is empty), `end` (just behind it) and,
    // when asked, `begin` (where it starts).
    bool Search(std::string_view subject, std::size_t start, std::vector<std::string>& groups, std::size_t& end,
                std::size_t* begin = nullptr) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

struct CCodeHintParam {
    std::string name;  // as written, type included ("x:Number")
    std::string text2;
    unsigned char flags = 0;
};

struct CCodeHintFunction {
    std::string name;
    std::string text2;
    std::string comment;
    std::vector<std::unique_ptr<CCodeHintParam>> params;
};

struct CCodeHintVar {
    std::string name;
    // As written after the name, from the colon on (": Number"); empty
    // without one. Temporary records hold a bare class name.
    std::string type;
};

using CodeHintFunctionMap = std::map<std::string, std::unique_ptr<CCodeHintFunction>>;
using CodeHintVarMap = std::map<std::string, std::unique_ptr<CCodeHintVar>>;

// The class a variable's type text names: the colon and blanks removed.
std::string HintTypeClassName(std::string_view type);

// Parses the functions and variables of `text` into the maps.
void ParseHintMembers(std::string_view text, CodeHintFunctionMap& functions, CodeHintVarMap& variables);

class CCodeHintFile {
public:
    // Hint files larger than this are skipped.
    static constexpr std::size_t kMaxFileSize = 4u << 20;
    // Reads and parses a file; false when it cannot be read, is too large or
    // holds no class.
    bool Load(const std::string& path);
    // Parses a text already in memory.
    bool Parse(std::string_view text);
    const CCodeHintFunction* FindFunction(const std::string& name) const;
    const CCodeHintVar* FindVar(const std::string& name) const;

    std::string name;
    CodeHintFunctionMap functions;
    CodeHintVarMap variables;
};

class CCodeHintTable {
public:
    CCodeHintTable();
    ~CCodeHintTable();
    CCodeHintTable(const CCodeHintTable&) = delete;
    CCodeHintTable& operator=(const CCodeHintTable&) = delete;
    // Inserts the file under its name; an older file of that name goes.
    void Add(std::unique_ptr<CCodeHintFile> file);
    const CCodeHintFile* FindClass(const std::string& name) const;
    const CCodeHintFunction* FindFunction(const std::string& name) const;
    const CCodeHintVar* FindVar(const std::string& name) const;
    // The script's own declarations: functions are replaced, variables are
    // added or replaced (removed declarations stay).
    void ParseScript(std::string_view text);
    // Notes that `removed` bytes at byte `position` of the script were
    // replaced by `inserted` bytes since the last parse.
    void NoteScriptEdit(std::size_t position, std::size_t removed, std::size_t inserted);
    // The same tables as ParseScript(text) for the text after the noted
    // edits, matching again only from the last declaration before the edits
    // to the first one behind them that lines up with the last parse. A
    // text whose length does not follow the notes is parsed whole.
    void UpdateScript(std::string_view text);
    bool Empty() const { return classes.empty(); }
    void Clear();

    std::map<std::string, std::unique_ptr<CCodeHintFile>> classes;
    CodeHintFunctionMap functions;
    CodeHintVarMap variables;

private:
    struct ScriptMatches;
    void Rematch(std::string_view text, std::size_t changedFrom, std::size_t changedToNew, std::ptrdiff_t shift);
    std::unique_ptr<ScriptMatches> m_script;
};

// The program-wide table, filled at start-up.
CCodeHintTable& GetProgramCodeHints();
// Loads every "*.as" file of the folder into the program-wide table;
// returns how many loaded. Files over the size limit are skipped with a
// warning on the error stream.
int LoadCodeHintFolder(const std::string& folder);
