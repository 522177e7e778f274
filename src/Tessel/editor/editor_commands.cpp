#include "Tessel/editor/editor_commands.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {

struct Entry {
    void* object;
    EditorCommandHandler callback;
};

// Never destroyed: tools of the process-wide stage editor unregister
// while static objects are destroyed at exit, in no order we control.
std::map<int, std::vector<Entry>>& Handlers() {
    static auto* handlers = new std::map<int, std::vector<Entry>>;
    return *handlers;
}

}  // namespace

void RegisterCommandHandler(int id, void* object, EditorCommandHandler callback) {
    Handlers()[id].push_back({object, callback});
}

void UnregisterCommandHandler(int id, void* object) {
    auto it = Handlers().find(id);
    if (it == Handlers().end()) return;
    auto& list = it->second;
    auto entry = std::find_if(list.begin(), list.end(), [object](const Entry& e) { return e.object == object; });
    if (entry != list.end()) list.erase(entry);
}

std::intptr_t DispatchEditorCommand(void* sender, int id, std::intptr_t argument) {
    auto it = Handlers().find(id);
    if (it == Handlers().end()) return 0;
    // A copy: a handler may change the table while it runs. An entry
    // removed meanwhile (its tool destroyed) is not called any more.
    const std::vector<Entry> entries = it->second;
    std::intptr_t result = 0;
    try {
        for (const Entry& e : entries) {
            const auto& live = Handlers()[id];
            const bool present = std::any_of(live.begin(), live.end(), [&e](const Entry& l) {
                return l.object == e.object && l.callback == e.callback;
            });
            if (present && e.callback) result = e.callback(sender, e.object, id, argument);
        }
    } catch (...) {
        return 0;
    }
    return result;
}
