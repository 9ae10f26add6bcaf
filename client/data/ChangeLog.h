#pragma once
// Turning a store's pending changes into a delta, and taking the server's answer
// back into the store.
#include "Delta.h"
#include "RecordStore.h"

#include <QSet>

namespace changelog {
// Every pending change of the store, headers in the order they were first changed,
// each header's line changes nested under it. A deleted header lists the lines it was
// fetched with as unchanged lines (an empty list when it was fetched with none): the
// server deletes those with it, and refuses when the stored lines differ.
Delta build(const RecordStore &store);
// One stored header as it was fetched, with the lines it was fetched with, as an
// unchanged change: what a request that acts on the invoice shown (an audit) sends,
// so the server can tell whether the stored invoice is still that one. The lines are
// listed even when there are none.
Delta shown(const RecordStore &store, const Record &header);
// After a committed apply: every change whose id is not in `refused` is now stored,
// so inserts and modifications become the records' original values and deletions
// leave the store. Refused changes stay pending, untouched.
void acceptStored(RecordStore &store, const QSet<qint64> &refused);
// Drops every pending change: inserts vanish, modifications and deletions revert.
void cancelAll(RecordSet &set);
// Records and lines with a pending change of their own.
int count(const RecordSet &set);
} // namespace changelog
