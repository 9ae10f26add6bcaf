#pragma once
// Which open windows need which shared dataset. The datasets of the data module are
// single instances that several windows show at once, so no window closes one by
// itself: a window claims the sets it shows or needs while it is open and releases
// them when it closes, and a set is made inactive only when its last claim goes.
//
//     dm->claims().claim(this, {dm->ClientDataSetchfl, dm->ClientDataSetch});
//     ...
//     dm->claims().release(this); // closes what no other open window claims
//
// A claim of a nested detail (the invoice lines) holds its master open too, since
// closing the master closes its details. Opening stays with the window: claiming
// opens nothing.
#include <QList>
#include <QPointer>

class ClientDataSet;

class DataSetClaims {
public:
    // `owner` needs `sets` open until it releases them; a further claim of the same
    // owner adds to its sets.
    void claim(const void *owner, const QList<ClientDataSet *> &sets);
    // Drops every claim of `owner` and makes inactive each of its sets that no other
    // owner claims (directly or through one of its details).
    void release(const void *owner);
    // The sets `owner` claims, in the order it claimed them.
    QList<ClientDataSet *> claimedBy(const void *owner) const;
    // Whether an owner other than `except` claims the set or one of its details.
    bool claimedByOthers(const ClientDataSet *set, const void *except) const;

private:
    struct Claim {
        const void *owner;
        QPointer<ClientDataSet> set;
    };
    QList<Claim> m_claims;
};
