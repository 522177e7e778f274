/*
 * Keeps the registry as two trees of named keys and converts them to text and back. The subkeys
 * and values of a key are vectors sorted by CompareRegistryNames; lookups, insertions and removals
 * all find their place by the same binary search, so the order must hold after every change.
 * RegistryTree splits a path into names and walks them down from a root. Serialize writes the
 * trees depth first, and Parse rebuilds them line by line through CreateSubkey and SetValue, which
 * sort again whatever order the text has. AppendQuoted and LineReader::Quoted are two halves of
 * one format and must change together.
 */
#include "platform/registry/registry_tree.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Finds the first item whose name is not less than the given one. That is either the item sought
// or the place where it has to be inserted, so callers must still check the name for equality.
// nameOf lets one search serve both keys held by pointer and values held in place.
template <class Item, class NameOf>
auto LowerBound(std::vector<Item>& items, std::string_view name, NameOf nameOf) {
    return std::lower_bound(items.begin(), items.end(), name, [&](const Item& item, std::string_view n) {
        return CompareRegistryNames(nameOf(item), n) < 0;
    });
}

const std::string& KeyName(const std::unique_ptr<RegistryKey>& k) { return k->Name(); }
const std::string& ValueName(const RegistryValue& v) { return v.name; }

constexpr std::string_view kHeader = "TavistoRegistry 1";

// Line breaks must be escaped because Parse cuts the text into lines before it looks at quotes; a
// raw one would split the item in two. Other control characters become two hex digits, so byte
// 0x1F is written as \x1F. Bytes from 0x80 up go out unchanged, which keeps UTF-8 text intact.
void AppendQuoted(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '"';
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (u < 0x20 || u == 0x7F) {
                out += "\\x";
                out += kHex[u >> 4];
                out += kHex[u & 15];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// A key without values still gets its line, or it would be lost when the file is read back. The
// path vector is shared by the whole recursion and holds views of names inside the tree; each push
// is undone after the call so that the next sibling starts from the same parent path.
void SerializeKey(const RegistryKey& key, std::string_view rootName, std::vector<std::string_view>& path,
                  std::string& out) {
    out += "key ";
    out += rootName;
    for (std::string_view part : path) {
        out += ' ';
        AppendQuoted(out, part);
    }
    out += '\n';
    for (const RegistryValue& v : key.Values()) {
        out += "value ";
        AppendQuoted(out, v.name);
        if (const auto* s = std::get_if<std::string>(&v.data)) {
            out += " s ";
            AppendQuoted(out, *s);
        } else {
            out += " d ";
            out += std::to_string(std::get<DWORD>(v.data));
        }
        out += '\n';
    }
    for (const auto& sub : key.Subkeys()) {
        path.push_back(sub->Name());
        SerializeKey(*sub, rootName, path, out);
        path.pop_back();
    }
}

// Reads the tokens of one line: bare words and quoted strings.
class LineReader {
public:
    explicit LineReader(std::string_view line) : line_(line) {}

    bool AtEnd() {
        SkipBlanks();
        return pos_ >= line_.size();
    }
    // A word also ends at a double quote, so a quoted string may follow it without a blank. The
    // result is a view into the line and is nullopt at the end of the line or in front of a quote.
    std::optional<std::string_view> Word() {
        SkipBlanks();
        std::size_t start = pos_;
        while (pos_ < line_.size() && line_[pos_] != ' ' && line_[pos_] != '\t' && line_[pos_] != '"') ++pos_;
        if (pos_ == start) return std::nullopt;
        return line_.substr(start, pos_ - start);
    }
    // Gives nullopt when no quote opens here, when the closing quote is missing, or for an unknown
    // escape. An empty string in quotes is a proper result, distinct from nullopt; the default
    // value's name depends on that.
    std::optional<std::string> Quoted() {
        SkipBlanks();
        if (pos_ >= line_.size() || line_[pos_] != '"') return std::nullopt;
        ++pos_;
        std::string out;
        while (pos_ < line_.size()) {
            char c = line_[pos_++];
            if (c == '"') return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= line_.size()) return std::nullopt;
            char e = line_[pos_++];
            switch (e) {
            case '\\': out += '\\'; break;
            case '"': out += '"'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'x': {
                // pos_ is at most the size of the line here, so the subtraction cannot wrap
                // around.
                if (line_.size() - pos_ < 2) return std::nullopt;
                unsigned v = 0;
                auto [end, ec] = std::from_chars(line_.data() + pos_, line_.data() + pos_ + 2, v, 16);
                // Both digits must be used up: for \x4G the conversion succeeds with 4, and only
                // the end pointer shows that G was not a digit.
                if (ec != std::errc() || end != line_.data() + pos_ + 2) return std::nullopt;
                out += static_cast<char>(v);
                pos_ += 2;
                break;
            }
            default: return std::nullopt;
            }
        }
        return std::nullopt;
    }

private:
    void SkipBlanks() {
        while (pos_ < line_.size() && (line_[pos_] == ' ' || line_[pos_] == '\t')) ++pos_;
    }
    std::string_view line_;
    std::size_t pos_ = 0;
};

// A key name must not be empty or hold a backslash, since SplitRegistryPath could then never
// produce it and the key would be out of reach. Value names are not part of paths, so they may
// hold backslashes, and the empty one is the default value.
bool ValidName(std::string_view name, bool isKey) {
    if (name.size() > kRegistryMaxNameLength) return false;
    if (isKey && (name.empty() || name.find('\\') != std::string_view::npos)) return false;
    return true;
}

}  // namespace

int CompareRegistryNames(std::string_view a, std::string_view b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        char x = Lower(a[i]), y = Lower(b[i]);
        // Bytes are compared as unsigned so that the order is the same whether char is signed or
        // not; non-ASCII bytes sort after ASCII ones.
        if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
    }
    // When one name begins with the other, the shorter comes first: "CLSID" sorts before "CLSID2".
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// The parts are views into path, so the caller must keep its text alive while using them. An empty
// path gives an empty list, which stands for the root, whereas "A\" fails because the part after
// the last backslash is empty.
std::optional<std::vector<std::string_view>> SplitRegistryPath(std::string_view path) {
    std::vector<std::string_view> parts;
    if (path.empty()) return parts;
    std::size_t start = 0;
    while (true) {
        std::size_t end = path.find('\\', start);
        std::string_view part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part.empty() || part.size() > kRegistryMaxNameLength) return std::nullopt;
        parts.push_back(part);
        if (parts.size() > kRegistryMaxDepth) return std::nullopt;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return parts;
}

// Subkeys are owned through unique_ptr, so each one is cloned, which recurses through the whole
// subtree. The source is already sorted, so appending keeps the order.
RegistryKey::RegistryKey(const RegistryKey& other) : name_(other.name_), values_(other.values_) {
    subkeys_.reserve(other.subkeys_.size());
    for (const auto& sub : other.subkeys_) subkeys_.push_back(std::make_unique<RegistryKey>(*sub));
}

RegistryKey& RegistryKey::operator=(const RegistryKey& other) {
    // The full copy is made before anything here is replaced, so a failed allocation leaves this
    // key unchanged, and other may even lie below this key. The temporary selects the move
    // assignment, so this does not call itself.
    if (this != &other) *this = RegistryKey(other);
    return *this;
}

RegistryKey* RegistryKey::FindSubkey(std::string_view name) const {
    // The cast only satisfies LowerBound, which takes a non-const vector; nothing is changed
    // through it.
    auto& keys = const_cast<std::vector<std::unique_ptr<RegistryKey>>&>(subkeys_);
    auto it = LowerBound(keys, name, KeyName);
    return it != keys.end() && CompareRegistryNames((*it)->Name(), name) == 0 ? it->get() : nullptr;
}

// The key objects live on the heap, so the returned reference stays valid when siblings are added
// or removed around it. Create and Parse rely on this while they walk down. An existing key keeps
// the case of its first name.
RegistryKey& RegistryKey::CreateSubkey(std::string_view name) {
    auto it = LowerBound(subkeys_, name, KeyName);
    if (it != subkeys_.end() && CompareRegistryNames((*it)->Name(), name) == 0) return **it;
    return **subkeys_.insert(it, std::make_unique<RegistryKey>(std::string(name)));
}

bool RegistryKey::RemoveSubkey(std::string_view name) {
    auto it = LowerBound(subkeys_, name, KeyName);
    if (it == subkeys_.end() || CompareRegistryNames((*it)->Name(), name) != 0) return false;
    subkeys_.erase(it);
    return true;
}

// The pointer leads into the vector itself, so adding or removing a value of this key can
// invalidate it.
const RegistryValue* RegistryKey::FindValue(std::string_view name) const {
    auto& values = const_cast<std::vector<RegistryValue>&>(values_);
    auto it = LowerBound(values, name, ValueName);
    return it != values.end() && CompareRegistryNames(it->name, name) == 0 ? &*it : nullptr;
}

// Replacing a value may change its type as well, from string to DWORD or back; the stored name
// keeps its old case.
void RegistryKey::SetValue(std::string_view name, RegistryData data) {
    auto it = LowerBound(values_, name, ValueName);
    if (it != values_.end() && CompareRegistryNames(it->name, name) == 0)
        it->data = std::move(data);
    else
        values_.insert(it, RegistryValue{std::string(name), std::move(data)});
}

bool RegistryKey::RemoveValue(std::string_view name) {
    auto it = LowerBound(values_, name, ValueName);
    if (it == values_.end() || CompareRegistryNames(it->name, name) != 0) return false;
    values_.erase(it);
    return true;
}

RegistryTree::RegistryTree() : classes_("HKEY_CLASSES_ROOT"), user_("HKEY_CURRENT_USER") {}

RegistryKey* RegistryTree::Find(RegistryRoot root, std::string_view path) {
    // as_const selects the const overload, which does the walk; without it this function would
    // call itself without end.
    return const_cast<RegistryKey*>(std::as_const(*this).Find(root, path));
}

const RegistryKey* RegistryTree::Find(RegistryRoot root, std::string_view path) const {
    auto parts = SplitRegistryPath(path);
    if (!parts) return nullptr;
    const RegistryKey* key = &Root(root);
    for (std::string_view part : *parts) {
        key = key->FindSubkey(part);
        if (!key) return nullptr;
    }
    return key;
}

// The whole path is checked before the walk begins, so a malformed one creates no keys at all.
RegistryKey* RegistryTree::Create(RegistryRoot root, std::string_view path) {
    auto parts = SplitRegistryPath(path);
    if (!parts) return nullptr;
    RegistryKey* key = &Root(root);
    for (std::string_view part : *parts) key = &key->CreateSubkey(part);
    return key;
}

// Walks to the parent, because a key can only be erased from its parent's list. For "A\B\C" the
// loop passes A and B, and C is removed from B. The empty path is refused, as a root has no
// parent.
bool RegistryTree::RemoveTree(RegistryRoot root, std::string_view path) {
    auto parts = SplitRegistryPath(path);
    if (!parts || parts->empty()) return false;
    RegistryKey* parent = &Root(root);
    for (std::size_t i = 0; i + 1 < parts->size(); ++i) {
        parent = parent->FindSubkey((*parts)[i]);
        if (!parent) return false;
    }
    return parent->RemoveSubkey(parts->back());
}

std::string RegistryTree::Serialize() const {
    std::string out(kHeader);
    out += '\n';
    std::vector<std::string_view> path;
    SerializeKey(classes_, "HKCR", path, out);
    SerializeKey(user_, "HKCU", path, out);
    return out;
}

// Builds a separate tree and returns it only when every line was read, so a damaged file yields no
// partial contents. When a name occurs twice, CreateSubkey merges the keys and SetValue lets the
// later value win.
std::optional<RegistryTree> RegistryTree::Parse(std::string_view text, std::string* error) {
    RegistryTree tree;
    RegistryKey* current = nullptr;
    std::size_t lineNumber = 0;
    auto fail = [&](std::string_view what) -> std::optional<RegistryTree> {
        if (error) *error = "line " + std::to_string(lineNumber) + ": " + std::string(what);
        return std::nullopt;
    };
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? text.size() : end + 1;
        ++lineNumber;
        // Lets a file with CRLF line ends read the same as one with plain line feeds.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (lineNumber == 1) {
            if (line != kHeader) return fail("not a registry file");
            continue;
        }
        LineReader reader(line);
        if (reader.AtEnd()) continue;
        auto word = reader.Word();
        if (!word) return fail("expected key or value");
        if (*word == "key") {
            auto rootName = reader.Word();
            if (!rootName || (*rootName != "HKCR" && *rootName != "HKCU")) return fail("unknown root");
            // Each key line starts again at the root and creates missing keys on the way, so its
            // parents need no lines of their own. A line with only the root name makes the root
            // current, which is how values of the root itself are read.
            current = &tree.Root(*rootName == "HKCR" ? RegistryRoot::ClassesRoot : RegistryRoot::CurrentUser);
            std::size_t depth = 0;
            while (!reader.AtEnd()) {
                auto part = reader.Quoted();
                if (!part || !ValidName(*part, true)) return fail("bad key name");
                if (++depth > kRegistryMaxDepth) return fail("key path too deep");
                current = &current->CreateSubkey(*part);
            }
        } else if (*word == "value") {
            if (!current) return fail("value outside a key");
            auto name = reader.Quoted();
            if (!name || !ValidName(*name, false)) return fail("bad value name");
            auto type = reader.Word();
            if (type && *type == "s") {
                auto data = reader.Quoted();
                if (!data) return fail("bad string value");
                current->SetValue(*name, std::move(*data));
            } else if (type && *type == "d") {
                auto digits = reader.Word();
                DWORD v = 0;
                if (!digits) return fail("bad DWORD value");
                auto [ptr, ec] = std::from_chars(digits->data(), digits->data() + digits->size(), v);
                // The whole word must be a number that fits: 4294967295 is accepted, 4294967296 is
                // out of range, and 12x leaves a character unread.
                if (ec != std::errc() || ptr != digits->data() + digits->size()) return fail("bad DWORD value");
                current->SetValue(*name, v);
            } else {
                return fail("unknown value type");
            }
            if (!reader.AtEnd()) return fail("text after the value");
        } else {
            return fail("expected key or value");
        }
    }
    // Empty text never enters the loop, so the header check there cannot catch it; an empty file
    // counts as damaged, not as an empty registry.
    if (lineNumber == 0) return fail("not a registry file");
    return tree;
}
