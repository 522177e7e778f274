/*
 * Keeps the pages shown as a stack: with 1, 2, 3 recorded, going back from 3 removes 3 and 2 and
 * returns 2.
 */
#include "Drummel/page_history.h"

namespace drummel {

void PageHistory::PushPage(int active) {
    if (!m_entries.empty() && m_entries.back() == active) return;
    m_entries.push_back(active);
}

int PageHistory::GoBack(int active) {
    if (m_entries.empty()) return -1;
    int removed = m_entries.back();
    m_entries.pop_back();
    if (removed == active && !m_entries.empty()) {
        removed = m_entries.back();
        m_entries.pop_back();
    }
    return removed;
}

}  // namespace drummel
