#pragma once
// Reading the whole result of a set fetched in packets straight through, without
// filling the set itself: a set of its own asks for the same statement, parameters
// and packets, and holds one packet at a time (export, print, the invoices of a list).
#include "ClientDataSet.h"

#include <memory>

namespace ResultReader {
// A closed set fetching what `set` fetches, a packet at a time; open it, read the rows
// it holds, then nextPacketOnly() until it returns false.
std::unique_ptr<ClientDataSet> readerOf(const ClientDataSet &set);
} // namespace ResultReader
