/*
 * Holds a list of owner and dataset pairs and closes a dataset when no pair needs it any longer.
 * claim() adds pairs; release() removes them and asks claimedByOthers() about each set it let go.
 * A pair whose dataset was deleted reads as null and is skipped until the next release(), by
 * whichever owner, drops it.
 */
#include "DataSetClaims.h"

#include "ClientDataSet.h"

#include <algorithm>

namespace {

// Whether `claimed` holds `set` open: the set itself, or a detail of it.
bool holds(const ClientDataSet *claimed, const ClientDataSet *set)
{
    // Climbs from the claimed set to its masters: a claim on a detail finds its master, but a
    // claim on a master does not find its detail.
    for (const ClientDataSet *s = claimed; s; s = s->masterDataSet())
        if (s == set)
            return true;
    return false;
}

} // namespace

void DataSetClaims::claim(const void *owner, const QList<ClientDataSet *> &sets)
{
    for (ClientDataSet *set : sets) {
        if (!set)
            continue;
        const bool already = std::any_of(m_claims.cbegin(), m_claims.cend(),
                                         [&](const Claim &c) { return c.owner == owner && c.set == set; });
        if (!already)
            m_claims.append({owner, set});
    }
}

QList<ClientDataSet *> DataSetClaims::claimedBy(const void *owner) const
{
    QList<ClientDataSet *> sets;
    for (const Claim &c : m_claims)
        if (c.owner == owner && c.set)
            sets.append(c.set.data());
    return sets;
}

bool DataSetClaims::claimedByOthers(const ClientDataSet *set, const void *except) const
{
    return std::any_of(m_claims.cbegin(), m_claims.cend(),
                       [&](const Claim &c) { return c.owner != except && c.set && holds(c.set, set); });
}

void DataSetClaims::release(const void *owner)
{
    // Taken before the pairs go, since claimedBy() reads the same list.
    const QList<ClientDataSet *> sets = claimedBy(owner);
    m_claims.removeIf([&](const Claim &c) { return c.owner == owner || !c.set; });
    for (ClientDataSet *set : sets)
        if (!claimedByOthers(set, owner))
            set->setActive(false);
}
