#include "ApplyEngine.h"
#include "OperatorText.h"
#include "ChangeSql.h"
#include "InvoiceReferences.h"

#include <QHash>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

namespace {

const QString kRequestSavepoint = QStringLiteral("apply_request");
const QString kChangeSavepoint = QStringLiteral("apply_change");
const QString kLineSavepoint = QStringLiteral("apply_line");

QString rowChangedMessage()
{
    return QStringLiteral("记录已被其他用户修改或删除");
}

QString changedLinesMessage()
{
    return QStringLiteral("该销售单的明细已被其他用户修改，与您看到的不同");
}

// A change that did not go through; the request goes on with the next one.
struct ChangeFailed {
    QString message;
    bool conflict = false; // someone else changed or deleted what the change relies on
};

// Raised once the failures exceed the limit; the request stops and rolls back.
struct LimitReached {};

// One generated statement, compiled once per request and run for every change of its
// shape, with where each of its markers takes its value from: bound by position, so a
// line costs no marker names and no lookups.
struct Compiled {
    struct Binding {
        int position = 0;
        bool old = false; // the value as fetched, else the new one
        qsizetype column = 0;
        int row = 0;      // of a statement that inserts several rows
    };
    std::unique_ptr<Statement> statement;
    QList<Binding> bindings;
};

// Lines inserted one after another go to the database this many at a time at most,
// in statements of a power of two rows: a line costs no statement of its own, and a
// round trip to a database server is shared by many.
constexpr int kMaxInsertPower = 6;
constexpr int kMaxRowsPerInsert = 1 << kMaxInsertPower;

// The columns a change log names, spelled as the table spells them, with the statements
// built once: every line of a large invoice repeats them.
struct Shape {
    QString table;
    QStringList columns;
    QString insertSql;
    QString removeSql;
    std::unique_ptr<Compiled> insert;
    // Statements inserting 2, 4, 8 .. kMaxRowsPerInsert rows at once, by the power of two.
    std::unique_ptr<Compiled> insertRows[kMaxInsertPower + 1];
    std::unique_ptr<Compiled> remove;
    QHash<QList<qsizetype>, std::shared_ptr<Compiled>> updates; // by the columns a modify sets
};

QStringList tableColumns(Database &db, const QString &table)
{
    std::unique_ptr<Statement> probe;
    try {
        probe = db.prepare(db.dialect().columnProbe(table));
    } catch (const DatabaseError &e) {
        throw AppError(QStringLiteral("无法写回表 %1：%2").arg(table, e.message()));
    }
    QStringList names;
    for (const ColumnInfo &column : probe->columns())
        names.append(column.name);
    return names;
}

// Never splices a name the table does not have into a statement.
Shape resolveShape(Database &db, const QString &table, const QStringList &fields)
{
    if (fields.isEmpty())
        throw AppError(QStringLiteral("变更日志没有列出 %1 的字段").arg(table));
    const QStringList available = tableColumns(db, table);
    Shape shape;
    shape.table = table;
    for (const QString &field : fields) {
        qsizetype found = -1;
        for (qsizetype i = 0; i < available.size() && found < 0; ++i)
            if (available[i].compare(field, Qt::CaseInsensitive) == 0)
                found = i;
        if (found < 0)
            throw AppError(QStringLiteral("表 %1 中没有字段 %2，变更未保存").arg(table, field));
        if (shape.columns.contains(available[found], Qt::CaseInsensitive))
            throw AppError(QStringLiteral("变更日志中字段 %1 重复，变更未保存").arg(field));
        shape.columns.append(available[found]);
    }
    shape.insertSql = changesql::insert(table, shape.columns);
    shape.removeSql = changesql::remove(db.dialect(), table, shape.columns);
    return shape;
}

using ShapeCache = std::unordered_map<QString, std::unique_ptr<Shape>>;

// Past this many shapes the cache starts again: a client that keeps naming other
// field lists must not make a long-lived engine grow.
constexpr std::size_t kMaxCachedShapes = 64;

Shape &cachedShape(ShapeCache &cache, Database &db, const QString &table, const QStringList &fields)
{
    const QString key = table + QChar(0x1f) + fields.join(QChar(0x1f));
    std::unique_ptr<Shape> &slot = cache[key];
    if (!slot)
        slot = std::make_unique<Shape>(resolveShape(db, table, fields));
    return *slot;
}

void checkValueCounts(const DeltaChange &change, qsizetype count)
{
    using Kind = DeltaChange::Kind;
    const bool oldOk = change.kind == Kind::Insert || change.oldValues.size() == count;
    const bool newOk = (change.kind != Kind::Insert && change.kind != Kind::Modify)
                       || change.newValues.size() == count;
    if (!oldOk || !newOk)
        throw AppError(QStringLiteral("变更 %1 的取值个数与字段个数不符，变更未保存").arg(change.id));
}

bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    if (isNumber(a) && isNumber(b)) {
        const bool integral = a.typeId() != QMetaType::Double && a.typeId() != QMetaType::Float
                              && b.typeId() != QMetaType::Double && b.typeId() != QMetaType::Float;
        return integral ? a.toLongLong() == b.toLongLong() : a.toDouble() == b.toDouble();
    }
    return a.typeId() == b.typeId() && a == b;
}

// Two ways through the same changes. Straight: no savepoint per change, and the first
// failure ends the attempt (the caller rolls it back). Careful: every change in a
// savepoint of its own, failures recorded and passed over. Straight is what nearly every
// request needs, and it spares two statements per invoice line.
class ApplyRun {
public:
    ApplyRun(Database &db, ShapeCache &shapes, const ApplyTarget &target, int maxErrors)
        : m_db(db), m_shapes(shapes), m_target(target), m_maxErrors(maxErrors) {}

    void prepareShapes(const Delta &delta);
    // Straight: throws ChangeFailed or DatabaseError at the first failure.
    void applyStraight(const QList<DeltaChange> &changes);
    // Careful: records failures; stops once they exceed the limit.
    void applyCarefully(const QList<DeltaChange> &changes);
    const ApplyResult &result() const { return m_result; }

private:
    void applyRoot(const DeltaChange &change);
    void writeGroup(const DeltaChange &header, QSet<qint64> &failedLines);
    qint64 run(const QString &sql, const ParamList &params);
    Compiled &compile(std::unique_ptr<Compiled> &slot, const QString &sql, const Shape &shape);
    Compiled &updateFor(Shape &shape, const QList<qsizetype> &changed);
    qint64 run(Compiled &compiled, const DeltaChange &change);
    Compiled &insertRowsFor(Shape &shape, int power);
    // Inserts the lines [first, first + count) at once; count is a power of two.
    void insertRows(Shape &shape, const QList<DeltaChange> &lines, qsizetype first, int power);
    void runLocating(Compiled &compiled, const DeltaChange &change);
    void writeRow(Shape &shape, const DeltaChange &change);
    void applyLines(const DeltaChange &header, QSet<qint64> &failedLines);
    void carryToLines(const DeltaChange &header);
    bool storedLinesAreListed(const DeltaChange &header, const QVariant &key);
    qint64 count(const QString &sql, const ParamList &params);
    void fail(qint64 id, const QString &message, bool conflict = false);
    // The operator's text for a refusal of the database met while writing a group.
    QString refusalOf(const DatabaseError &error, const DeltaChange &header);
    void undo(const QString &savepoint);

    Database &m_db;
    ShapeCache &m_shapes;
    const ApplyTarget &m_target;
    const int m_maxErrors;
    Shape *m_root = nullptr;
    Shape *m_lines = nullptr;
    QHash<QString, std::shared_ptr<Statement>> m_statements; // by SQL text, for the rare statements
    ApplyResult m_result;
    bool m_careful = false;
};

void ApplyRun::prepareShapes(const Delta &delta)
{
    m_root = &cachedShape(m_shapes, m_db, m_target.table, delta.fields);
    bool hasLines = false;
    for (const DeltaChange &change : delta.changes) {
        checkValueCounts(change, m_root->columns.size());
        hasLines = hasLines || !change.details.isEmpty();
    }
    if (!hasLines)
        return;
    if (!m_target.acceptsLines())
        throw AppError(QStringLiteral("%1 不接收明细变更").arg(m_target.provider));
    if (!delta.detailField.isEmpty() && delta.detailField.compare(m_target.lines.field, Qt::CaseInsensitive) != 0)
        throw AppError(QStringLiteral("%1 没有明细字段 %2").arg(m_target.provider, delta.detailField));
    m_lines = &cachedShape(m_shapes, m_db, m_target.lines.table, delta.detailFields);
    for (const DeltaChange &change : delta.changes)
        for (const DeltaChange &line : change.details)
            checkValueCounts(line, m_lines->columns.size());
}

qint64 ApplyRun::run(const QString &sql, const ParamList &params)
{
    std::shared_ptr<Statement> &statement = m_statements[sql];
    if (!statement)
        statement = m_db.prepare(sql);
    statement->bind(params);
    while (statement->next()) {
    }
    const qint64 rows = statement->rowsAffected();
    statement->reset();
    return rows;
}

Compiled &ApplyRun::compile(std::unique_ptr<Compiled> &slot, const QString &sql, const Shape &shape)
{
    if (slot)
        return *slot;
    auto compiled = std::make_unique<Compiled>();
    compiled->statement = m_db.prepare(sql);
    for (qsizetype i = 0; i < shape.columns.size(); ++i) {
        if (const int position = compiled->statement->parameterIndex(changesql::newMarker(i)))
            compiled->bindings.append({position, false, i});
        if (const int position = compiled->statement->parameterIndex(changesql::oldMarker(i)))
            compiled->bindings.append({position, true, i});
    }
    slot = std::move(compiled);
    return *slot;
}

Compiled &ApplyRun::updateFor(Shape &shape, const QList<qsizetype> &changed)
{
    std::shared_ptr<Compiled> &entry = shape.updates[changed];
    if (!entry) {
        std::unique_ptr<Compiled> compiled;
        compile(compiled, changesql::update(m_db.dialect(), shape.table, shape.columns, changed), shape);
        entry = std::move(compiled);
    }
    return *entry;
}

qint64 ApplyRun::run(Compiled &compiled, const DeltaChange &change)
{
    Statement &statement = *compiled.statement;
    for (const Compiled::Binding &b : std::as_const(compiled.bindings))
        statement.bindAt(b.position, (b.old ? change.oldValues : change.newValues).at(b.column));
    while (statement.next()) {
    }
    const qint64 rows = statement.rowsAffected();
    statement.reset();
    return rows;
}

Compiled &ApplyRun::insertRowsFor(Shape &shape, int power)
{
    std::unique_ptr<Compiled> &slot = shape.insertRows[power];
    if (slot)
        return *slot;
    const int rows = 1 << power;
    auto compiled = std::make_unique<Compiled>();
    compiled->statement = m_db.prepare(changesql::insertRows(shape.table, shape.columns, rows));
    for (int r = 0; r < rows; ++r)
        for (qsizetype i = 0; i < shape.columns.size(); ++i)
            if (const int position = compiled->statement->parameterIndex(changesql::rowMarker(r, i)))
                compiled->bindings.append({position, false, i, r});
    slot = std::move(compiled);
    return *slot;
}

void ApplyRun::insertRows(Shape &shape, const QList<DeltaChange> &lines, qsizetype first, int power)
{
    Compiled &compiled = insertRowsFor(shape, power);
    Statement &statement = *compiled.statement;
    for (const Compiled::Binding &b : std::as_const(compiled.bindings))
        statement.bindAt(b.position, lines[first + b.row].newValues.at(b.column));
    while (statement.next()) {
    }
    statement.reset();
}

void ApplyRun::runLocating(Compiled &compiled, const DeltaChange &change)
{
    const qint64 rows = run(compiled, change);
    if (rows == 0)
        throw ChangeFailed{rowChangedMessage(), true};
    if (rows > 1)
        throw AppError(QStringLiteral("一条变更会影响 %1 条完全相同的记录，无法确定是哪一条；全部变更均未保存")
                           .arg(rows));
}

void ApplyRun::writeRow(Shape &shape, const DeltaChange &change)
{
    using Kind = DeltaChange::Kind;
    switch (change.kind) {
    case Kind::Unchanged:
        return;
    case Kind::Insert:
        run(compile(shape.insert, shape.insertSql, shape), change);
        return;
    case Kind::Modify: {
        QList<qsizetype> changed;
        for (qsizetype i = 0; i < shape.columns.size(); ++i) {
            if (!sameValue(change.oldValues[i], change.newValues[i]))
                changed.append(i);
        }
        if (!changed.isEmpty())
            runLocating(updateFor(shape, changed), change);
        return;
    }
    case Kind::Delete:
        runLocating(compile(shape.remove, shape.removeSql, shape), change);
        return;
    }
}

void ApplyRun::fail(qint64 id, const QString &message, bool conflict)
{
    m_result.errors.append({id, message, conflict});
    ++m_result.errorCount;
}

void ApplyRun::undo(const QString &savepoint)
{
    m_db.rollbackTo(savepoint);
    m_db.release(savepoint);
}

void ApplyRun::applyLines(const DeltaChange &header, QSet<qint64> &failedLines)
{
    if (!m_careful) {
        // Straight: runs of inserted lines go in statements of many rows; the first
        // failure ends the attempt anyway, so no line needs an answer of its own.
        const QList<DeltaChange> &lines = header.details;
        for (qsizetype i = 0; i < lines.size();) {
            qsizetype run = 0;
            while (i + run < lines.size() && run < kMaxRowsPerInsert && lines[i + run].kind == DeltaChange::Kind::Insert)
                ++run;
            if (run < 2) {
                writeRow(*m_lines, lines[i]);
                ++i;
                continue;
            }
            // The run in power-of-two pieces, largest first: few statements to keep.
            for (int power = kMaxInsertPower; power >= 0; --power) {
                if (run & (qsizetype(1) << power)) {
                    if (power == 0)
                        writeRow(*m_lines, lines[i]);
                    else
                        insertRows(*m_lines, lines, i, power);
                    i += qsizetype(1) << power;
                }
            }
        }
        return;
    }
    for (const DeltaChange &line : header.details) {
        m_db.savepoint(kLineSavepoint);
        QString failure;
        bool conflict = false;
        std::optional<DatabaseError> refusal;
        try {
            writeRow(*m_lines, line);
            m_db.release(kLineSavepoint);
            continue;
        } catch (const ChangeFailed &f) {
            failure = f.message;
            conflict = f.conflict;
        } catch (const DatabaseError &e) {
            if (!m_db.inTransaction())
                throw; // the database ended the transaction: no savepoint left to go back to
            refusal = e;
        }
        undo(kLineSavepoint);
        if (refusal)
            failure = refusalOf(*refusal, header);
        fail(line.id, failure, conflict);
        failedLines.insert(line.id);
        if (m_maxErrors >= 0 && m_result.errorCount > m_maxErrors)
            throw LimitReached{};
    }
}

qint64 ApplyRun::count(const QString &sql, const ParamList &params)
{
    std::shared_ptr<Statement> &statement = m_statements[sql];
    if (!statement)
        statement = m_db.prepare(sql);
    statement->bind(params);
    const qint64 rows = statement->next() ? statement->int64(0) : 0;
    statement->reset();
    return rows;
}

// A header delete that lists the invoice's lines (as its client showed them, values as
// fetched) deletes only that invoice: the stored lines must be exactly the listed ones,
// duplicates counted, and none at all when the list is empty. Lines saved, changed or
// deleted by someone else since make it a conflict.
bool ApplyRun::storedLinesAreListed(const DeltaChange &header, const QVariant &key)
{
    const QString &lines = m_target.lines.table;
    if (count(changesql::countByKey(lines, m_target.lines.linkColumn), {{QStringLiteral("v"), key}})
        != header.details.size())
        return false;
    if (header.details.isEmpty())
        return true; // none listed, none stored (and no line shape to match against)
    const QString matching = changesql::countMatching(m_db.dialect(), lines, m_lines->columns);
    QSet<qsizetype> counted;
    for (qsizetype i = 0; i < header.details.size(); ++i) {
        if (counted.contains(i))
            continue;
        const QVariantList &values = header.details[i].oldValues;
        qint64 listed = 0;
        for (qsizetype j = i; j < header.details.size(); ++j) {
            const QVariantList &other = header.details[j].oldValues;
            bool same = other.size() == values.size();
            for (qsizetype c = 0; same && c < values.size(); ++c)
                same = sameValue(values[c], other[c]);
            if (same) {
                counted.insert(j);
                ++listed;
            }
        }
        ParamList params;
        for (qsizetype c = 0; c < values.size(); ++c)
            params.append({changesql::oldMarker(c), values[c]});
        if (count(matching, params) != listed)
            return false;
    }
    return true;
}

// Deleting a header, or changing its number, must leave no line behind under the old
// number, although the change log holds only the header's change.
void ApplyRun::carryToLines(const DeltaChange &header)
{
    const bool deletes = header.kind == DeltaChange::Kind::Delete && m_target.cascadeDeletes;
    const bool updates = header.kind == DeltaChange::Kind::Modify && m_target.cascadeUpdates;
    if ((!deletes && !updates) || !m_target.acceptsLines())
        return;
    const QString &lines = m_target.lines.table;
    const QString &link = m_target.lines.linkColumn;
    const qsizetype keyIndex = m_root->columns.indexOf(link);
    if (keyIndex < 0)
        return;
    const QVariant oldKey = header.oldValues[keyIndex];
    if (deletes) {
        if (header.listsLines() && !storedLinesAreListed(header, oldKey))
            throw ChangeFailed{changedLinesMessage(), true};
        run(changesql::deleteByKey(lines, link), {{QStringLiteral("v"), oldKey}});
    } else {
        const QVariant newKey = header.newValues[keyIndex];
        if (!sameValue(oldKey, newKey))
            run(changesql::moveKey(lines, link), {{QStringLiteral("n"), newKey}, {QStringLiteral("v"), oldKey}});
    }
}

// A new header must exist before its lines; a deleted one loses its lines first.
void ApplyRun::writeGroup(const DeltaChange &header, QSet<qint64> &failedLines)
{
    if (header.kind == DeltaChange::Kind::Insert) {
        writeRow(*m_root, header);
        applyLines(header, failedLines);
    } else {
        applyLines(header, failedLines);
        writeRow(*m_root, header);
        carryToLines(header);
    }
}

void ApplyRun::applyStraight(const QList<DeltaChange> &changes)
{
    m_careful = false;
    QSet<qint64> unused;
    for (const DeltaChange &change : changes)
        writeGroup(change, unused);
}

void ApplyRun::applyCarefully(const QList<DeltaChange> &changes)
{
    m_careful = true;
    m_result = {};
    try {
        for (const DeltaChange &change : changes)
            applyRoot(change);
    } catch (const LimitReached &) {
    }
}

void ApplyRun::applyRoot(const DeltaChange &change)
{
    m_db.savepoint(kChangeSavepoint);
    QSet<qint64> failedLines;
    QString failure;
    bool conflict = false;
    std::optional<DatabaseError> refusal;
    try {
        writeGroup(change, failedLines);
        m_db.release(kChangeSavepoint);
        return;
    } catch (const ChangeFailed &f) {
        failure = f.message;
        conflict = f.conflict;
    } catch (const DatabaseError &e) {
        if (!m_db.inTransaction())
            throw;
        refusal = e;
    }
    // The header did not go through, so neither did any of its lines: report each, so
    // the client keeps them all in its change log.
    undo(kChangeSavepoint);
    if (refusal)
        failure = refusalOf(*refusal, change);
    fail(change.id, failure, conflict);
    for (const DeltaChange &line : change.details)
        if (!failedLines.contains(line.id))
            fail(line.id, QStringLiteral("所属单据未能保存，此行未写入"));
    if (m_maxErrors >= 0 && m_result.errorCount > m_maxErrors)
        throw LimitReached{};
}

QString ApplyRun::refusalOf(const DatabaseError &error, const DeltaChange &header)
{
    // An invoice refused for a code that names no stored row: name every such code
    // at once, read after the savepoint took the group back.
    if (m_target.acceptsLines()) {
        const QString missing =
            invoicerefs::missingCodes(m_db, m_root->columns, m_lines ? m_lines->columns : QStringList(), header);
        if (!missing.isEmpty())
            return missing;
    }
    return operatorMessage(error);
}

// Applies the changes straight, which is fastest; when that fails, undoes it with
// `undo` and applies them again one savepoint each, so that each refusal is named.
// Failures that end the whole transaction leave nothing to retry in: they propagate.
void applyStraightOrCarefully(ApplyRun &run, Database &db, const QList<DeltaChange> &changes,
                              const std::function<void()> &undo)
{
    try {
        run.applyStraight(changes);
        return;
    } catch (const ChangeFailed &) {
    } catch (const DatabaseError &) {
        if (!db.inTransaction())
            throw;
    }
    undo();
    run.applyCarefully(changes);
}

} // namespace

struct ApplyEngine::Shapes {
    ShapeCache cache;
};

ApplyEngine::ApplyEngine(Database &db) : m_db(db), m_shapes(std::make_unique<Shapes>()) {}

ApplyEngine::~ApplyEngine() = default;

ApplyResult ApplyEngine::apply(const ApplyTarget &target, const Delta &delta, int maxErrors,
                               const std::function<void()> &beforeEnd)
{
    if (delta.changes.isEmpty())
        return {};
    if (m_shapes->cache.size() > kMaxCachedShapes)
        m_shapes->cache.clear();
    ApplyRun run(m_db, m_shapes->cache, target, maxErrors);
    // The transaction is the request's own: a straight attempt that has to be undone
    // goes with its transaction, so no savepoint is needed around it.
    std::optional<Transaction> transaction(std::in_place, m_db);
    run.prepareShapes(delta);
    applyStraightOrCarefully(run, m_db, delta.changes, [&] {
        transaction->rollback();
        transaction.emplace(m_db);
    });
    ApplyResult result = run.result();
    result.committed = maxErrors < 0 || result.errorCount <= maxErrors;
    if (beforeEnd)
        beforeEnd();
    if (result.committed)
        transaction->commit();
    else
        transaction->rollback();
    return result;
}

ApplyResult ApplyEngine::applyWithin(const ApplyTarget &target, const Delta &delta, int maxErrors)
{
    if (delta.changes.isEmpty())
        return {};
    if (m_shapes->cache.size() > kMaxCachedShapes)
        m_shapes->cache.clear();
    ApplyRun run(m_db, m_shapes->cache, target, maxErrors);
    // The request savepoint keeps the transaction, and its write lock, across a
    // straight attempt that has to be undone, and takes back the whole request when it
    // is not to be committed.
    m_db.savepoint(kRequestSavepoint);
    try {
        run.prepareShapes(delta);
        applyStraightOrCarefully(run, m_db, delta.changes, [&] { m_db.rollbackTo(kRequestSavepoint); });
    } catch (...) {
        // Nothing of a request that failed as a whole stays behind; when the database
        // has already ended the transaction there is nothing left to take back.
        if (m_db.inTransaction()) {
            try {
                m_db.rollbackTo(kRequestSavepoint);
                m_db.release(kRequestSavepoint);
            } catch (const DatabaseError &) {
            }
        }
        throw;
    }
    ApplyResult result = run.result();
    result.committed = maxErrors < 0 || result.errorCount <= maxErrors;
    if (!result.committed)
        m_db.rollbackTo(kRequestSavepoint);
    m_db.release(kRequestSavepoint);
    return result;
}
