// SPDX-License-Identifier: GPL-3.0-or-later
#include "response/ResponseOverlays.h"

#include <algorithm>

// Keeps a newest-first list in which the oldest entry leaves before a colour is chosen, so at most
// four of the five colours are taken and the search ends.
void ResponseOverlays::keep(KeptResponse response)
{
    if (m_kept.size() == Most)
        m_kept.pop_back();
    std::size_t color = 0;
    while (std::any_of(m_kept.begin(), m_kept.end(), [color](const KeptResponse& kept) { return kept.color == color; }))
        ++color;
    response.color = color;
    m_kept.insert(m_kept.begin(), std::move(response));
}

void ResponseOverlays::remove(std::size_t index)
{
    if (index < m_kept.size())
        m_kept.erase(m_kept.begin() + static_cast<long>(index));
}
