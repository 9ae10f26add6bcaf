/*
 * Serialises a Delta as nested CBOR maps and arrays, appended to a std::string. appendDelta writes
 * the outer map, and Encoder::changes writes the change list, calling itself for the lines under a
 * header. Lengths are definite, so a map's count goes out before its entries and must match the
 * keys written after it.
 */
#include "Delta.h"

#include "CborWriter.h"

#include <algorithm>
#include <string>

constexpr auto &kKindNames = DeltaChange::kKindNames;

namespace {
// The change log as canonical CBOR: definite lengths, the keys in the order they are
// listed here.
class Encoder {
public:
    std::string bytes;

    void head(cbor::Major major, quint64 value) { cbor::appendHead(bytes, major, value); }
    void key(const char *ascii) { cbor::appendText(bytes, QByteArrayView(ascii)); }
    void text(QStringView value) { cbor::appendText(bytes, value); }
    void values(const QVariantList &list)
    {
        head(cbor::Array, quint64(list.size()));
        for (const QVariant &v : list)
            cbor::appendCell(bytes, v);
    }
    void names(const QStringList &list)
    {
        head(cbor::Array, quint64(list.size()));
        for (const QString &name : list)
            text(name);
    }
    void changes(const QList<DeltaChange> &list)
    {
        using Kind = DeltaChange::Kind;
        head(cbor::Array, quint64(list.size()));
        for (const DeltaChange &change : list) {
            const bool hasOld = change.kind != Kind::Insert;
            const bool hasNew = change.kind == Kind::Insert || change.kind == Kind::Modify;
            const bool hasDetails = change.listsLines();
            head(cbor::Map, 2 + quint64(hasOld) + quint64(hasNew) + quint64(hasDetails));
            key("id");
            cbor::appendInt(bytes, change.id);
            key("kind");
            // The enum value is the index, so Kind and kKindNames must keep the same order.
            key(kKindNames[int(change.kind)]);
            if (hasOld) {
                key("old");
                values(change.oldValues);
            }
            if (hasNew) {
                key("new");
                values(change.newValues);
            }
            if (hasDetails) {
                key("details");
                // With linesListed set and no lines, this writes an empty array.
                changes(change.details);
            }
        }
    }
};
} // namespace

void appendDelta(std::string &out, const Delta &delta)
{
    Encoder encoder;
    // Borrows the caller's buffer without copying it, so new bytes follow those already there; the
    // swap at the end hands it back.
    encoder.bytes.swap(out);
    // Roughly what a line of an invoice takes, so the buffer grows seldom.
    qsizetype lines = delta.changes.size();
    for (const DeltaChange &change : delta.changes)
        lines += change.details.size();
    // Ten changes without lines, 5 root fields and 8 line fields reserve 64 + 10 * (24 + 12 * 8) =
    // 1264 bytes beyond the present content.
    encoder.bytes.reserve(encoder.bytes.size() + std::size_t(64 + lines * (24 + 12 * std::max(delta.fields.size(), delta.detailFields.size()))));
    const bool hasDetail = !delta.detailField.isEmpty();
    encoder.head(cbor::Map, hasDetail ? 4 : 2);
    encoder.key("fields");
    encoder.names(delta.fields);
    if (hasDetail) {
        encoder.key("detailField");
        encoder.text(delta.detailField);
        encoder.key("detailFields");
        encoder.names(delta.detailFields);
    }
    encoder.key("changes");
    encoder.changes(delta.changes);
    encoder.bytes.swap(out);
}

QByteArray encodeDelta(const Delta &delta)
{
    std::string bytes;
    appendDelta(bytes, delta);
    return cbor::toByteArray(bytes);
}
