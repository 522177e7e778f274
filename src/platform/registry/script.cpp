/*
 * Runs registration scripts, which describe keys and values in nested braces, and writes such a
 * script for a COM class. Parser first cuts the whole script into tokens, filling in the %NAME%
 * replacements, and then reads them by recursive descent into ScriptRoot and ScriptKey trees.
 * Register or Unregister then walks those trees and changes a RegistryTree, so a syntax error is
 * found before the first change. RunRegistryScript tries the script on an empty scratch tree and
 * then applies it to the real contents through RegistryEdit.
 */
#include "platform/registry/script.h"

#include <cctype>
#include <charconv>
#include <memory>
#include <optional>

#include "platform/com/object.h"
#include "platform/registry/registry.h"

namespace {

// The quoted flag separates plain text from syntax: a quoted 'val', 'Delete' or '}' is a name or
// data, while the bare word is a keyword or symbol. line is where the token starts, for error
// messages.
struct Token {
    std::string text;
    bool quoted = false;
    std::size_t line = 0;
};

// isDword tells which of the two members counts; the other keeps its initial value.
struct ScriptValue {
    bool isDword = false;
    std::string text;
    DWORD number = 0;
};

// One key of the script with its modifiers. defaultValue is empty when the script has no "=" after
// the name, in which case Register leaves an existing default value as it is.
struct ScriptKey {
    std::string name;
    bool noRemove = false;
    bool forceRemove = false;
    bool deleteKey = false;
    std::optional<ScriptValue> defaultValue;
    std::vector<std::pair<std::string, ScriptValue>> values;
    std::vector<ScriptKey> subkeys;
};

struct ScriptRoot {
    RegistryRoot root;
    std::vector<ScriptKey> keys;
};

// Bounds the recursion of the parser and, since their input comes from it, of Register and
// Unregister. Keys directly under a root have depth 1, so 64 levels pass and the 65th fails.
constexpr std::size_t kMaxNesting = 64;

bool SameIgnoringCase(std::string_view a, std::string_view b) { return CompareRegistryNames(a, b) == 0; }

class Parser {
public:
    Parser(std::string_view script, const RegistryReplacements& replacements)
        : script_(script), replacements_(replacements) {}

    // Each root name needs its own brace block, and a script may have several, even for the same
    // root. The root name must be bare; in quotes it is rejected.
    bool Parse(std::vector<ScriptRoot>& roots) {
        if (!Tokenize()) return false;
        while (pos_ < tokens_.size()) {
            const Token& t = tokens_[pos_++];
            ScriptRoot root;
            if (!t.quoted && (SameIgnoringCase(t.text, "HKCR") || SameIgnoringCase(t.text, "HKEY_CLASSES_ROOT")))
                root.root = RegistryRoot::ClassesRoot;
            else if (!t.quoted && (SameIgnoringCase(t.text, "HKCU") || SameIgnoringCase(t.text, "HKEY_CURRENT_USER")))
                root.root = RegistryRoot::CurrentUser;
            else
                return Fail(t.line, "unknown root '" + t.text + "'");
            if (!Expect("{")) return false;
            if (!ParseKeys(root.keys, 1)) return false;
            roots.push_back(std::move(root));
        }
        return true;
    }

    const std::string& Error() const { return error_; }

private:
    bool Fail(std::size_t line, std::string what) {
        // Keeps the first error, which is the one closest to the cause. Returning false lets
        // callers report and leave in one statement.
        if (error_.empty()) error_ = "line " + std::to_string(line) + ": " + std::move(what);
        return false;
    }
    // Past the last token this falls back to the line where tokenizing ended, so that a missing
    // brace is reported at the end of the script.
    std::size_t Line() const { return pos_ < tokens_.size() ? tokens_[pos_].line : line_; }
    bool IsSymbol(std::string_view s) const {
        return pos_ < tokens_.size() && !tokens_[pos_].quoted && tokens_[pos_].text == s;
    }
    bool Expect(std::string_view s) {
        if (!IsSymbol(s)) return Fail(Line(), "expected '" + std::string(s) + "'");
        ++pos_;
        return true;
    }

    // Keys up to and including the closing brace.
    bool ParseKeys(std::vector<ScriptKey>& keys, std::size_t depth) {
        while (true) {
            if (pos_ >= tokens_.size()) return Fail(Line(), "missing '}'");
            if (IsSymbol("}")) {
                ++pos_;
                return true;
            }
            if (!ParseOneKey(keys, depth)) return false;
        }
    }

    // The body of a key: subkeys and named values, through the closing brace.
    bool ParseBlock(ScriptKey& key, std::size_t depth) {
        std::vector<ScriptKey> subkeys;
        while (true) {
            if (pos_ >= tokens_.size()) return Fail(Line(), "missing '}'");
            // This check comes before the key case, so a bare val always starts a named value. A
            // subkey of that name has to be written in quotes.
            if (!tokens_[pos_].quoted && SameIgnoringCase(tokens_[pos_].text, "val")) {
                ++pos_;
                if (pos_ >= tokens_.size()) return Fail(Line(), "missing value name");
                const Token& name = tokens_[pos_++];
                if (name.text.size() > kRegistryMaxNameLength) return Fail(name.line, "value name too long");
                if (!Expect("=")) return false;
                ScriptValue v;
                if (!ParseValue(v)) return false;
                key.values.emplace_back(name.text, std::move(v));
                continue;
            }
            if (IsSymbol("}")) {
                ++pos_;
                break;
            }
            if (!ParseOneKey(subkeys, depth)) return false;
        }
        key.subkeys = std::move(subkeys);
        return true;
    }

    bool ParseOneKey(std::vector<ScriptKey>& keys, std::size_t depth) {
        if (depth > kMaxNesting) return Fail(Line(), "keys nested too deep");
        ScriptKey key;
        // Modifiers may come in any order and be combined; the first bare word that is not one of
        // them is taken as the key name. A quoted token ends the loop at once, so a key can be
        // called 'Delete'.
        while (pos_ < tokens_.size() && !tokens_[pos_].quoted) {
            const std::string& w = tokens_[pos_].text;
            if (SameIgnoringCase(w, "NoRemove")) key.noRemove = true;
            else if (SameIgnoringCase(w, "ForceRemove")) key.forceRemove = true;
            else if (SameIgnoringCase(w, "Delete")) key.deleteKey = true;
            else break;
            ++pos_;
        }
        if (pos_ >= tokens_.size()) return Fail(Line(), "missing key name");
        const Token& name = tokens_[pos_++];
        if (!name.quoted && (name.text == "{" || name.text == "}" || name.text == "="))
            return Fail(name.line, "missing key name");
        // A script key is one level of the tree, so a backslash is refused instead of being read
        // as a path. Deeper keys are written as nested blocks.
        if (name.text.empty() || name.text.size() > kRegistryMaxNameLength ||
            name.text.find('\\') != std::string::npos)
            return Fail(name.line, "bad key name '" + name.text + "'");
        key.name = name.text;
        if (IsSymbol("=")) {
            ++pos_;
            ScriptValue v;
            if (!ParseValue(v)) return false;
            key.defaultValue = std::move(v);
        }
        if (IsSymbol("{")) {
            ++pos_;
            // Only a nested block raises the depth; siblings in the same block share it.
            if (!ParseBlock(key, depth + 1)) return false;
        }
        keys.push_back(std::move(key));
        return true;
    }

    bool ParseValue(ScriptValue& v) {
        // A value takes two tokens, type and data, and both must be there before either is read.
        if (pos_ + 1 >= tokens_.size()) return Fail(Line(), "missing value");
        const Token& type = tokens_[pos_++];
        const Token& data = tokens_[pos_++];
        if (!type.quoted && SameIgnoringCase(type.text, "s")) {
            v.text = data.text;
            return true;
        }
        if (!type.quoted && SameIgnoringCase(type.text, "d")) {
            std::string_view digits = data.text;
            int base = 10;
            // A bare "0x" is too short for the prefix rule and is read as decimal, where the x
            // left over makes it fail. "0x10" loses its prefix and gives 16. The number may stand
            // in quotes or not.
            if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
                digits.remove_prefix(2);
                base = 16;
            }
            auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v.number, base);
            if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
                return Fail(data.line, "bad DWORD '" + data.text + "'");
            v.isDword = true;
            return true;
        }
        return Fail(type.line, "unsupported value type '" + type.text + "'");
    }

    // Replaces each %NAME% by the first entry whose name matches without regard to case, and turns
    // %% into a single percent sign. Inserted text is not scanned again, so percent signs inside a
    // replacement stay as they are. An unknown name is an error and is not left in the text.
    bool Substitute(std::string_view raw, std::size_t line, std::string& out) {
        out.clear();
        std::size_t i = 0;
        while (i < raw.size()) {
            if (raw[i] != '%') {
                out += raw[i++];
                continue;
            }
            std::size_t close = raw.find('%', i + 1);
            if (close == std::string_view::npos) return Fail(line, "unclosed '%'");
            std::string_view name = raw.substr(i + 1, close - i - 1);
            i = close + 1;
            if (name.empty()) {
                out += '%';
                continue;
            }
            bool found = false;
            for (const auto& [n, value] : replacements_) {
                if (SameIgnoringCase(n, name)) {
                    out += value;
                    found = true;
                    break;
                }
            }
            if (!found) return Fail(line, "no replacement for %" + std::string(name) + "%");
        }
        return true;
    }

    // Bare tokens end only at white space, which lets a GUID in braces be a single token but means
    // that the symbols {, } and = must have blanks around them.
    bool Tokenize() {
        std::size_t i = 0;
        line_ = 1;
        while (i < script_.size()) {
            char c = script_[i];
            if (c == '\n') {
                ++line_;
                ++i;
                continue;
            }
            if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++i;
                continue;
            }
            Token t;
            t.line = line_;
            std::string raw;
            if (c == '\'') {
                t.quoted = true;
                ++i;
                bool closed = false;
                while (i < script_.size()) {
                    char d = script_[i++];
                    if (d == '\'') {
                        // Two single quotes inside a quoted token stand for one: 'it''s' gives
                        // it's.
                        if (i < script_.size() && script_[i] == '\'') {
                            raw += '\'';
                            ++i;
                            continue;
                        }
                        closed = true;
                        break;
                    }
                    // Quoted text may run over several lines, so they are counted here as well to
                    // keep later error lines right.
                    if (d == '\n') ++line_;
                    raw += d;
                }
                if (!closed) return Fail(t.line, "unclosed quote");
            } else {
                while (i < script_.size() && !std::isspace(static_cast<unsigned char>(script_[i]))) raw += script_[i++];
            }
            // Replacement happens after the token's bounds are known, so a module path with blanks
            // or quotes in it stays a single token and cannot end it early.
            if (!Substitute(raw, t.line, t.text)) return false;
            tokens_.push_back(std::move(t));
        }
        return true;
    }

    std::string_view script_;
    const RegistryReplacements& replacements_;
    std::vector<Token> tokens_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
    std::string error_;
};

RegistryData DataOf(const ScriptValue& v) {
    if (v.isDword) return v.number;
    return v.text;
}

// Merges the script's key into the tree: values and subkeys that the script does not mention
// survive. ForceRemove drops the old key first, so that only what the script says is left. Delete
// removes the key and ignores the rest of its entry.
void Register(RegistryKey& parent, const ScriptKey& key) {
    if (key.deleteKey) {
        parent.RemoveSubkey(key.name);
        return;
    }
    if (key.forceRemove) parent.RemoveSubkey(key.name);
    RegistryKey& k = parent.CreateSubkey(key.name);
    if (key.defaultValue) k.SetValue("", DataOf(*key.defaultValue));
    for (const auto& [name, value] : key.values) k.SetValue(name, DataOf(value));
    for (const ScriptKey& sub : key.subkeys) Register(k, sub);
}

// Undoes Register as far as the script can tell. A key that is absent needs no work, and a Delete
// key is skipped because registering created nothing for it.
void Unregister(RegistryKey& parent, const ScriptKey& key) {
    RegistryKey* k = parent.FindSubkey(key.name);
    if (!k || key.deleteKey) return;
    // ForceRemove takes the whole subtree, including subkeys the script does not name. NoRemove
    // wins when both are given.
    if (key.forceRemove && !key.noRemove) {
        parent.RemoveSubkey(key.name);
        return;
    }
    for (const ScriptKey& sub : key.subkeys) Unregister(*k, sub);
    for (const auto& [name, value] : key.values) k->RemoveValue(name);
    // The subkeys were handled first, so this key goes only if none remain; one added by someone
    // else keeps it. Values do not hold it back: the default value and any others disappear with
    // the key.
    if (!key.noRemove && k->Subkeys().empty()) parent.RemoveSubkey(key.name);
}

HRESULT ApplyScript(RegistryTree& tree, std::string_view script, const RegistryReplacements& replacements,
                    bool registering, std::string* error);

}  // namespace

HRESULT ApplyRegistryScript(RegistryTree& tree, std::string_view script, const RegistryReplacements& replacements,
                            bool registering, std::string* error) {
    return ComGuard([&] { return ApplyScript(tree, script, replacements, registering, error); });
}

namespace {

// On a syntax error the tree is still untouched, since changes start only after the parser has
// read everything. error is written on that path alone and may be null.
HRESULT ApplyScript(RegistryTree& tree, std::string_view script, const RegistryReplacements& replacements,
                    bool registering, std::string* error) {
    std::vector<ScriptRoot> roots;
    Parser parser(script, replacements);
    if (!parser.Parse(roots)) {
        if (error) *error = parser.Error();
        return DISP_E_EXCEPTION;
    }
    for (const ScriptRoot& root : roots)
        for (const ScriptKey& key : root.keys) {
            if (registering)
                Register(tree.Root(root.root), key);
            else
                Unregister(tree.Root(root.root), key);
        }
    return S_OK;
}

}  // namespace

HRESULT RunRegistryScript(std::string_view script, const RegistryReplacements& replacements, bool registering,
                          std::string* error) {
    // Read first, so that a bad script fails without touching the file.
    RegistryTree scratch;
    // The scratch run is also the one that fills in the error text. A later failure to read or
    // write the registry file shows only in the returned HRESULT.
    if (HRESULT hr = ApplyRegistryScript(scratch, script, replacements, registering, error); FAILED(hr)) return hr;
    return RegistryEdit(
        [&](RegistryTree& tree) { return ApplyRegistryScript(tree, script, replacements, registering, nullptr); });
}

// For the prefix "Demo" and the name "Clock" the ProgIDs are "Demo.Clock.1" and "Demo.Clock", and
// the description is "Clock Class". The result still contains %MODULE% and %APPID%, so whoever
// runs it must supply both replacements or the script fails.
std::string ServerClassRegistrationScript(const ServerClassRegistration& info) {
    const std::string name(info.name);
    const std::string clsid = GuidToString(info.clsid);
    const std::string description = name + " Class";
    const std::string progId = std::string(info.progIdPrefix) + "." + name;
    std::string script;
    script += "HKCR\n{\n";
    // The ProgID keys carry no modifier: on unregistering, their subkeys are removed first, and
    // the then childless keys follow.
    script += "\t'" + progId + ".1' = s '" + description + "'\n\t{\n\t\tCLSID = s '" + clsid + "'\n\t}\n";
    script += "\t'" + progId + "' = s '" + description + "'\n\t{\n\t\tCLSID = s '" + clsid + "'\n\t\tCurVer = s '" +
              progId + ".1'\n\t}\n";
    // CLSID is shared by all classes, so NoRemove keeps it on unregistering, while ForceRemove on
    // the class's own key clears out leftovers both ways.
    script += "\tNoRemove CLSID\n\t{\n";
    script += "\t\tForceRemove " + clsid + " = s '" + description + "'\n\t\t{\n";
    script += "\t\t\tProgID = s '" + progId + ".1'\n";
    script += "\t\t\tVersionIndependentProgID = s '" + progId + "'\n";
    script += "\t\t\tForceRemove Programmable\n";
    script += "\t\t\tInprocServer32 = s '%MODULE%'\n\t\t\t{\n\t\t\t\tval ThreadingModel = s 'Apartment'\n\t\t\t}\n";
    script += "\t\t\tval AppID = s '%APPID%'\n";
    script += "\t\t\tTypeLib = s '" + GuidToString(info.typeLibrary) + "'\n";
    script += "\t\t}\n";
    // The category key is also shared, hence NoRemove, and the class is listed below it with its
    // kind as a DWORD default value. A kind of 4 gives d '4', which ParseValue reads as decimal.
    if (info.category) {
        script += "\t\tNoRemove " + GuidToString(*info.category) + "\n\t\t{\n";
        script += "\t\t\tForceRemove " + clsid + " = d '" + std::to_string(info.kind) + "'\n\t\t}\n";
    }
    script += "\t}\n}\n";
    return script;
}
