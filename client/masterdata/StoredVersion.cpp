/*
 * Recovers from a refused save or delete by reading the refusals a dataset kept from its last
 * apply, fetching the stored row for display, and replaying the operator's input on fresh rows.
 * The key as fetched names the record, since the operator may have retyped the key field. Input is
 * collected as field and value pairs, which survive the reload that discards the pending changes.
 */
#include "StoredVersion.h"

#include "ClientDataSet.h"
#include "Field.h"

namespace StoredVersion {

bool conflicted(const ClientDataSet &set)
{
    for (const ClientDataSet::Refusal &refusal : set.lastRefusals())
        if (refusal.conflict)
            return true;
    return false;
}

QString firstRefusal(const ClientDataSet &set)
{
    const QList<ClientDataSet::Refusal> refusals = set.lastRefusals();
    return refusals.isEmpty() ? QString() : refusals.first().message;
}

QVariant fetchedKey(const ClientDataSet &set, const RecordIdentity &identity)
{
    Field *key = set.fieldByName(identity.keyField);
    // A record fetched as "K01" and retyped to "K02" still gives "K01"; without a valid original
    // the current value is used.
    const QVariant original = set.originalValue(key->index());
    return original.isValid() ? original : key->value();
}

QString nameOf(const ClientDataSet &set, const RecordIdentity &identity)
{
    return QStringLiteral("%1“%2”").arg(identity.noun, fetchedKey(set, identity).toString());
}

std::optional<QStringList> storedLines(const ClientDataSet &set, const RecordIdentity &identity, const QVariant &key)
{
    ClientDataSet stored;
    stored.setRemoteServer(set.remoteServer());
    stored.setProviderName(QStringLiteral("DataSetProviderhz"));
    stored.setCommandText(QStringLiteral("select * from %1 where %2=:code").arg(identity.table, identity.keyField));
    stored.setParam(QStringLiteral("code"), key);
    stored.open();
    // No row means the record is gone, which callers can tell apart from a row that yields no
    // lines.
    if (stored.isEmpty())
        return std::nullopt;
    QStringList lines;
    for (const auto &[field, caption] : identity.captions)
        if (Field *f = stored.findField(field))
            lines.append(QStringLiteral("%1：%2").arg(caption, f->asString()));
    return lines;
}

TypedValues typedValues(const ClientDataSet &set, bool all)
{
    TypedValues typed;
    for (int i = 0; i < set.fieldCount(); ++i) {
        Field *field = set.field(i);
        // Nested datasets are not single values and cannot be written back by setValue, so they
        // are left out.
        if (field->dataType() == FieldType::Nested)
            continue;
        const QVariant value = field->value();
        const bool isNew = set.state() == DataSetState::Insert;
        if (all || isNew || value != set.originalValue(i))
            typed.append({field->fieldName(), value});
    }
    return typed;
}

bool rebase(ClientDataSet &set, const RecordIdentity &identity, const QVariant &key)
{
    // Both lists must be taken before cancel and cancelUpdates, which throw the typed values away.
    // Which one is needed is known only after the reload.
    const TypedValues changed = typedValues(set, false);
    const TypedValues everything = typedValues(set, true);
    if (set.state() == DataSetState::Edit || set.state() == DataSetState::Insert)
        set.cancel();
    set.cancelUpdates();
    set.refresh();
    const bool found = set.locate(identity.keyField, key);
    if (found)
        set.edit();
    else
        set.append();
    // If only the name was changed, only the name is written, so another user's new values in the
    // other fields survive. A new record has nothing beneath it and needs them all.
    for (const auto &[field, value] : found ? changed : everything)
        set.fieldByName(field)->setValue(value);
    return found;
}

} // namespace StoredVersion
