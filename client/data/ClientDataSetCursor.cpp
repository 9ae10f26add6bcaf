// The visible records of a ClientDataSet (filter and index order), the cursor,
// bookmarks, searching, and the row access grids use.
#include "ClientDataSetImpl.h"
#include "Error.h"
#include "FieldValue.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

// The one filter form the client uses: field='value' (a quote inside is doubled).
struct FilterTerm {
    // Column name without its optional square brackets; rebuildView resolves it against the
    // packet's columns and raises the error for an unknown one.
    QString field;
    // Text between the outer quotes, with doubled quotes already reduced to one; it is still text
    // here and gets the column's type in rebuildView.
    QString literal;
};

// Splits the expression with one anchored pattern, so anything after the closing quote except
// blanks is refused: [NOTE]='it''s' gives NOTE and it's, while a='1' and b='2' throws. An empty
// literal, a='', is accepted.
FilterTerm parseFilter(const QString &expression)
{
    static const QRegularExpression form(
        QStringLiteral(R"(^\s*\[?([^\s=\[\]']+)\]?\s*=\s*'((?:[^']|'')*)'\s*$)"));
    const QRegularExpressionMatch m = form.match(expression);
    if (!m.hasMatch())
        throw AppError(QStringLiteral("Unsupported filter expression: %1").arg(expression));
    return {m.captured(1), m.captured(2).replace(QStringLiteral("''"), QStringLiteral("'"))};
}

} // namespace

// A new record lives in pending, outside view, until it is posted, so during an insert the cursor
// index must not be used to find it. In edit state the result still holds the stored values; the
// typed ones are in buffer. Null when no row is visible.
Record *ClientDataSet::Impl::currentRecord() const
{
    if (state == DataSetState::Insert)
        return pending.get();
    return cursor >= 0 && cursor < int(view.size()) ? view[cursor] : nullptr;
}

// Linear search that compares addresses only and never reads the record. Gives -1 for null and for
// a record the filter hides.
int ClientDataSet::Impl::rowOf(const Record *record) const
{
    if (!record)
        return -1;
    const auto it = std::find(view.begin(), view.end(), record);
    return it == view.end() ? -1 : int(it - view.begin());
}

// Recomputes view from the record set: understand filter and index, skip hidden records, sort,
// then place the cursor on keep if it is still visible. It emits nothing and leaves bof, eof and
// the details alone, so callers follow up with those. An error from the filter or an index name is
// thrown before the old view is touched.
void ClientDataSet::Impl::rebuildView(Record *keep)
{
    const int oldCursor = cursor;

    int filterColumn = -1;
    FieldType filterType = FieldType::String;
    QVariant filterValue;
    QByteArray filterUtf8;
    if (filterActive()) {
        const FilterTerm term = parseFilter(filter);
        filterColumn = requireColumn(term.field);
        filterType = packetFields[filterColumn].type;
        // Converted once so that each row is compared in the column's own type; the UTF-8 copy
        // below serves text cells, which can then be compared without decoding.
        filterValue = fieldvalue::convert(term.literal, filterType);
        filterUtf8 = term.literal.toUtf8();
    }

    // A set fetched in packets shows its rows in key order, as the server sent them.
    QList<int> indexColumns;
    if (!packetMode())
        for (const QString &name : indexFieldNames.split(u';', Qt::SkipEmptyParts))
            indexColumns.append(requireColumn(name.trimmed()));

    // Only now, with filter and index understood, may the old view go.
    view.clear();
    // A detail has no set while its master has no current record; it then shows no rows.
    if (!set) {
        cursor = -1;
        return;
    }
    view.reserve(set->records.size());
    for (const auto &r : set->records) {
        // Deleted records stay in the set because the pending delete still has to reach the
        // server, but they no longer count as rows.
        if (r->status == RecordStatus::Deleted)
            continue;
        if (filterColumn >= 0) {
            const packed::CellView cell = r->values().cell(filterColumn);
            // Text cells must match the literal byte for byte, so case and trailing blanks matter.
            // Cells with another tag, and columns of other types, are decoded and go through
            // compareValues.
            if (cell.tag == packed::Text && filterType == FieldType::String) {
                if (cell.bytes != QByteArrayView(filterUtf8))
                    continue;
            } else if (compareValues(r->values().value(filterColumn, filterType), filterValue, filterType) != 0) {
                continue;
            }
        }
        view.push_back(r.get());
    }

    if (!indexColumns.isEmpty()) {
        // Decode each key once, then sort stably: equal keys keep natural order.
        struct Keyed {
            QVariantList key;
            Record *record;
        };
        std::vector<Keyed> keyed;
        keyed.reserve(view.size());
        for (Record *r : view) {
            QVariantList key;
            for (int c : std::as_const(indexColumns))
                key.append(r->values().value(c, packetFields[c].type));
            keyed.push_back({std::move(key), r});
        }
        std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed &a, const Keyed &b) {
            for (qsizetype i = 0; i < indexColumns.size(); ++i) {
                // The first differing column decides. Rows equal in all columns must yield false
                // both ways, which the sort requires and which lets it keep their natural order.
                const int c = compareValues(a.key[i], b.key[i], packetFields[indexColumns[i]].type);
                if (c != 0)
                    return c < 0;
            }
            return false;
        });
        for (std::size_t i = 0; i < keyed.size(); ++i)
            view[i] = keyed[i].record;
    }

    // If keep is null or no longer visible, the cursor stays at its old row number, limited to the
    // new size: row 4 in a view that shrank to 3 rows becomes row 2.
    const int kept = rowOf(keep);
    if (kept >= 0)
        cursor = kept;
    else if (view.empty())
        cursor = -1;
    else
        cursor = std::clamp(oldCursor, 0, int(view.size()) - 1);
}

// Out-of-range rows are clamped, not refused: with 5 rows, -1 becomes 0 and 98 becomes 4. The bof
// and eof flags are left to the caller. Details are followed only when emitMove is set.
void ClientDataSet::Impl::setCursor(int row, bool emitMove)
{
    const Record *before = currentRecord();
    cursor = view.empty() ? -1 : std::clamp(row, 0, int(view.size()) - 1);
    if (emitMove) {
        emit q->cursorMoved();
        // Reattaching resets a detail to its first line, so it is skipped when the cursor lands on
        // the record it was already on.
        if (currentRecord() != before)
            syncDetails();
    }
}

// Points the detail at the lines of its master's current record and starts it afresh on the first
// one. Any edit in progress here is thrown away without a post, so lines must be posted or
// cancelled beforehand; checkBrowseMode does that by handling details before their master.
void ClientDataSet::Impl::attachToMaster()
{
    if (!active || !master)
        return;
    ClientDataSet::Impl &m = *master->d;
    owner = m.active ? m.currentRecord() : nullptr;
    // A master record without a line list gets an empty one, so that a line added later has
    // somewhere to go.
    if (owner && !owner->lines && m.store && m.store->nestedColumn >= 0)
        owner->lines = std::make_unique<RecordSet>();
    set = owner ? owner->lines.get() : nullptr;
    state = DataSetState::Browse;
    buffer.clear();
    pending.reset();
    editing = nullptr;
    modified = false;
    rebuildView(nullptr);
    cursor = view.empty() ? -1 : 0;
    bof = true;
    eof = view.empty();
    emit q->dataSetChanged();
    emit q->cursorMoved();
}

void ClientDataSet::Impl::syncDetails()
{
    for (const auto &detail : std::as_const(details)) {
        if (detail && detail->d->active) {
            // attachToMaster falls back to browse without announcing it, so the state is compared
            // here and the signal sent for details that were being edited.
            const DataSetState before = detail->d->state;
            detail->d->attachToMaster();
            if (before != detail->d->state)
                emit detail->stateChanged(detail->d->state);
        }
    }
}

// ---------------------------------------------------------------- counting and moving

int ClientDataSet::recordCount() const
{
    d->checkActive();
    return int(d->view.size());
}

// The cursor is -1 without rows, which gives 0. Appending to 3 rows reports 4, although
// recordCount still says 3 until the post; visibleRowCount does include the new row.
int ClientDataSet::recNo() const
{
    if (!d->active)
        return 0;
    if (d->state == DataSetState::Insert)
        return d->insertRow + 1;
    return d->cursor + 1;
}

void ClientDataSet::setRecNo(int recNo)
{
    d->checkActive();
    d->checkBrowseMode();
    d->bof = d->eof = false;
    d->setCursor(recNo - 1);
}

void ClientDataSet::first()
{
    d->checkActive();
    d->checkBrowseMode();
    // The first argument gives the direction, the second asks for the far end of the result
    // instead of just the neighbouring packet.
    d->fillTowards(false, true);
    d->setCursor(0);
    d->bof = true;
    d->eof = d->view.empty();
}

void ClientDataSet::last()
{
    d->checkActive();
    d->checkBrowseMode();
    d->fillTowards(true, true);
    d->setCursor(int(d->view.size()) - 1);
    d->eof = true;
    d->bof = d->view.empty();
}

// Standing on the last row is not yet eof; only a call that finds no further row sets it. With 3
// rows and the cursor on the first, the third call sets eof, so a loop running until eof visits
// the last row too.
void ClientDataSet::next()
{
    d->checkActive();
    d->checkBrowseMode();
    d->fillTowards(true, false);
    if (d->cursor + 1 < int(d->view.size())) {
        d->bof = d->eof = false;
        d->setCursor(d->cursor + 1);
    } else {
        d->eof = true;
    }
}

void ClientDataSet::prior()
{
    d->checkActive();
    d->checkBrowseMode();
    d->fillTowards(false, false);
    // Read after fillTowards, because rows fetched in front would shift the cursor's index. An
    // empty set has cursor -1 and ends in the else branch.
    if (d->cursor > 0) {
        d->bof = d->eof = false;
        d->setCursor(d->cursor - 1);
    } else {
        d->bof = true;
    }
}

// A closed set reports both ends, so loops over it stop at once.
bool ClientDataSet::bof() const { return !d->active || d->bof; }
bool ClientDataSet::eof() const { return !d->active || d->eof; }

bool ClientDataSet::isEmpty() const
{
    return !d->active || (d->view.empty() && d->state != DataSetState::Insert);
}

// ---------------------------------------------------------------- bookmarks and search

ClientDataSet::Bookmark ClientDataSet::bookmark() const
{
    // The new record already has an id, but it is not in view and gotoBookmark could not find it,
    // so no bookmark is given out.
    if (!d->active || d->state == DataSetState::Insert)
        return 0;
    const Record *r = d->currentRecord();
    return r ? r->id : 0;
}

// Searches view, so a record hidden by the filter is invalid even though it is still held.
bool ClientDataSet::bookmarkValid(Bookmark bookmark) const
{
    if (!d->active || bookmark == 0)
        return false;
    return std::any_of(d->view.begin(), d->view.end(), [&](const Record *r) { return r->id == bookmark; });
}

void ClientDataSet::gotoBookmark(Bookmark bookmark)
{
    d->checkActive();
    // Posting may reorder or filter the rows, so the search starts only afterwards. If the record
    // is then not found, the post has still happened.
    d->checkBrowseMode();
    for (std::size_t i = 0; i < d->view.size(); ++i) {
        if (d->view[i]->id == bookmark) {
            d->bof = d->eof = false;
            d->setCursor(int(i));
            return;
        }
    }
    throw AppError(QStringLiteral("Record not found"));
}

bool ClientDataSet::findKey(const QVariantList &keyValues)
{
    d->checkActive();
    d->checkBrowseMode();
    const QStringList names = d->indexFieldNames.split(u';', Qt::SkipEmptyParts);
    if (names.isEmpty())
        throw AppError(QStringLiteral("No index currently active"));
    QList<int> columns;
    QVariantList keys;
    // Fewer values than index fields compare just the leading fields: index A;B with one value
    // looks at A alone. Surplus values are ignored, and an empty list matches the first row.
    for (qsizetype i = 0; i < names.size() && i < keyValues.size(); ++i) {
        const int c = d->requireColumn(names[i].trimmed());
        columns.append(c);
        keys.append(fieldvalue::convert(keyValues[i], d->packetFields[c].type));
    }
    for (std::size_t row = 0; row < d->view.size(); ++row) {
        bool match = true;
        for (qsizetype i = 0; i < columns.size() && match; ++i) {
            const FieldType type = d->packetFields[columns[i]].type;
            match = compareValues(d->view[row]->values().value(columns[i], type), keys[i], type) == 0;
        }
        if (match) {
            d->bof = d->eof = false;
            d->setCursor(int(row));
            return true;
        }
    }
    return false;
}

// Scans from the first visible row, not from the cursor, and only among the rows held. Without a
// match the cursor stays put, though a record being edited has been posted or cancelled by then.
bool ClientDataSet::locate(const QString &fieldName, const QVariant &value)
{
    d->checkActive();
    d->checkBrowseMode();
    const int c = d->requireColumn(fieldName);
    const FieldType type = d->packetFields[c].type;
    const QVariant key = fieldvalue::convert(value, type);
    for (std::size_t row = 0; row < d->view.size(); ++row) {
        if (compareValues(d->view[row]->values().value(c, type), key, type) == 0) {
            d->bof = d->eof = false;
            d->setCursor(int(row));
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- rows for grids

int ClientDataSet::visibleRowCount() const
{
    if (!d->active)
        return 0;
    return int(d->view.size()) + (d->state == DataSetState::Insert ? 1 : 0);
}

int ClientDataSet::currentRow() const
{
    if (!d->active)
        return -1;
    return d->state == DataSetState::Insert ? d->insertRow : d->cursor;
}

// A nested field's value is the number of its live lines, 0 when the record has no list.
static QVariant nestedCount(const Record *r)
{
    return r && r->lines ? QVariant(r->lines->liveCount()) : QVariant(0);
}

QVariant ClientDataSet::valueAt(int visibleRow, int fieldIndex) const
{
    if (!d->active || fieldIndex < 0 || fieldIndex >= d->fields.size() || visibleRow < 0)
        return QVariant();
    const int column = d->fieldColumn[fieldIndex];
    const FieldType type = d->packetFields[column].type;
    const bool inserting = d->state == DataSetState::Insert;
    if (inserting && visibleRow == d->insertRow)
        return type == FieldType::Nested ? nestedCount(d->pending.get()) : d->buffer.value(column);
    // Rows below the new one sit one place lower in view. With insertRow 2, visible row 1 is
    // view[1], row 2 is the buffer and row 3 is view[2].
    const int viewRow = inserting && visibleRow > d->insertRow ? visibleRow - 1 : visibleRow;
    if (viewRow >= int(d->view.size()))
        return QVariant();
    const Record *r = d->view[viewRow];
    if (type == FieldType::Nested)
        return nestedCount(r);
    if (d->state == DataSetState::Edit && r == d->editing)
        return d->buffer.value(column);
    return r->values().value(column, type);
}

void ClientDataSet::moveTo(int visibleRow)
{
    d->checkActive();
    if (visibleRow == currentRow())
        return;
    // Find the target record first: posting or cancelling a new row shifts rows.
    Record *target = nullptr;
    const bool inserting = d->state == DataSetState::Insert;
    const int viewRow = inserting && visibleRow > d->insertRow ? visibleRow - 1 : visibleRow;
    if (viewRow >= 0 && viewRow < int(d->view.size()))
        target = d->view[viewRow];
    d->checkBrowseMode();
    // The post may have hidden the target behind the filter; the cursor then stays where the post
    // left it. The same holds for a row number out of range, which still ends the edit.
    const int row = d->rowOf(target);
    if (row >= 0) {
        d->bof = d->eof = false;
        d->setCursor(row);
    }
}

QVariant ClientDataSet::currentValue(int fieldIndex) const
{
    if (!d->active || fieldIndex < 0 || fieldIndex >= d->fields.size())
        return QVariant();
    const int column = d->fieldColumn[fieldIndex];
    const FieldType type = d->packetFields[column].type;
    const Record *r = d->currentRecord();
    // Line counts come from the record even while editing, since lines are kept there and not in
    // buffer.
    if (type == FieldType::Nested)
        return nestedCount(r);
    if (d->state == DataSetState::Edit || d->state == DataSetState::Insert)
        return d->buffer.value(column);
    return r ? r->values().value(column, type) : QVariant();
}

QVariant ClientDataSet::originalValue(int fieldIndex) const
{
    if (!d->active || fieldIndex < 0 || fieldIndex >= d->fields.size())
        return QVariant();
    const int column = d->fieldColumn[fieldIndex];
    const FieldType type = d->packetFields[column].type;
    const Record *r = d->currentRecord();
    // An empty original marks a record the server has not stored yet, including one that is posted
    // but still pending.
    if (type == FieldType::Nested || d->state == DataSetState::Insert || !r || r->original.isEmpty())
        return QVariant();
    return r->original.value(column, type);
}

// Writes to the buffer alone; the record changes at post. A value that fails to convert throws
// before the buffer is touched.
void ClientDataSet::setCurrentValue(int fieldIndex, const QVariant &value)
{
    if (!d->active || (d->state != DataSetState::Edit && d->state != DataSetState::Insert))
        throw AppError(QStringLiteral("Dataset not in edit or insert mode"));
    if (fieldIndex < 0 || fieldIndex >= d->fields.size())
        throw AppError(QStringLiteral("Field index out of range"));
    const int column = d->fieldColumn[fieldIndex];
    const FieldDef &def = d->packetFields[column];
    if (def.type == FieldType::Nested)
        throw AppError(QStringLiteral("Field '%1' cannot be modified").arg(def.name));
    d->buffer[column] = fieldvalue::convert(value, def.type);
    // Set even when the value is the same as before. It decides whether checkBrowseMode posts the
    // record or drops the edit.
    d->modified = true;
    emit recordChanged(fieldIndex);
}
