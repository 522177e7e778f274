#pragma once
// The wizard's way back: the pages shown, in order, so that Back returns
// to the page the user came from whatever Next targets were used.

#include <vector>

namespace drummel {

class PageHistory {
public:
    // Records the active page unless it is already the last entry.
    void PushPage(int active);
    // The page Back goes to from the active page, or -1 (history empty).
    int GoBack(int active);
    const std::vector<int>& Entries() const { return m_entries; }

private:
    std::vector<int> m_entries;
};

}  // namespace drummel
