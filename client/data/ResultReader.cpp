/*
 * Copies what decides the fetch (provider, connection, statement, parameters and packet settings)
 * into a new set and returns it unopened, with no rows taken over from the source.
 */
#include "ResultReader.h"

namespace ResultReader {
std::unique_ptr<ClientDataSet> readerOf(const ClientDataSet &set)
{
    auto reader = std::make_unique<ClientDataSet>();
    reader->setProviderName(set.providerName());
    reader->setRemoteServer(set.remoteServer());
    reader->setCommandText(set.commandText());
    reader->params() = set.params();
    reader->setPacketRecords(set.packetRecords());
    reader->setPacketKey(set.packetKey());
    reader->setPacketKeyRepeats(set.packetKeyRepeats());
    return reader;
}
} // namespace ResultReader
