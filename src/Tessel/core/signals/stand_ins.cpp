/*
 * Keeps a process-wide map from interface names to query functions and reports which queries
 * answer true. Registration and both listings share one mutex.
 */
#include "Tessel/core/signals/stand_ins.h"

#include <map>
#include <mutex>

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, StandInQuery> queries;
};

Registry& GetRegistry() {
    // Built on first call, because registrations from other files may run before a namespace-scope
    // object here would be constructed.
    static Registry registry;
    return registry;
}

}  // namespace

bool RegisterInstallable(const char* name, StandInQuery isStandIn) {
    if (!name || !isStandIn) return false;
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    // emplace leaves an existing entry alone, and the answer is still true.
    registry.queries.emplace(name, isStandIn);
    return true;
}

std::vector<std::string> ListInstallables() {
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    std::vector<std::string> names;
    for (const auto& entry : registry.queries) names.push_back(entry.first);
    return names;
}

std::vector<std::string> ListStandIns() {
    std::vector<std::pair<std::string, StandInQuery>> entries;
    {
        Registry& registry = GetRegistry();
        std::lock_guard lock(registry.mutex);
        // The copy keeps the map's sorted order; names registered during the queries are not
        // listed.
        entries.assign(registry.queries.begin(), registry.queries.end());
    }
    // Asked outside the lock: a query may reach code that registers.
    std::vector<std::string> names;
    for (const auto& [name, isStandIn] : entries)
        if (isStandIn()) names.push_back(name);
    return names;
}
