/*
 * Builds sample change logs, parameter lists and framed streams, and gathers them in maps from
 * seed name to bytes. The change logs feed both the bare delta seeds and the applyUpdates
 * requests, and the frame seeds wrap some of the request seeds, so a change to one sample can
 * alter the seeds of several targets. The params and frame seeds start with the control bytes that
 * their targets read before the data. allSeeds joins the four maps under their target names, which
 * is the form make_fuzz_corpus writes out.
 */
#pragma once
// The seed inputs of the fuzz targets: valid traffic made by the real encoders, as
// clients send it. make_fuzz_corpus writes them to fuzz/corpus/<target>/; a test in
// the normal build checks that every committed seed is still accepted.
#include "Delta.h"
#include "Frame.h"
#include "Params.h"
#include "Protocol.h"
#include "Requests.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

namespace fuzzcorpus {

inline Delta customerInsert()
{
    Delta delta;
    delta.fields = {QStringLiteral("khid"), QStringLiteral("khname"), QStringLiteral("tel")};
    // A change is given as number, kind, old row, new row and detail changes. An insert has no old
    // row, and its new row lines up with fields by position, so the null QVariant is an empty tel.
    delta.changes.append({1, DeltaChange::Kind::Insert, {}, {QStringLiteral("K09"), QStringLiteral("华联超市"), QVariant()}, {}});
    return delta;
}

inline Delta everyKindAndCell()
{
    Delta delta;
    delta.fields = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                    QStringLiteral("e"), QStringLiteral("f"), QStringLiteral("g")};
    // One value for each cell type: null, boolean, negative integer, double, non-ASCII text,
    // bytes, and a UTC time with milliseconds. The byte array needs its explicit length of 2,
    // because its first byte is zero and would otherwise end it at once.
    const QVariantList values{QVariant(), true, qlonglong(-42), 2.75, QStringLiteral("可乐"),
                              QByteArray("\x00\x01", 2), QDateTime(QDate(2025, 6, 30), QTime(8, 15, 30, 250), Qt::UTC)};
    QVariantList changed = values;
    // Only column d differs between the two rows, 2.75 against 3.5. The modify goes from values to
    // changed, and the delete then gives changed as its old row.
    changed[3] = 3.5;
    delta.changes.append({1, DeltaChange::Kind::Insert, {}, values, {}});
    delta.changes.append({2, DeltaChange::Kind::Modify, values, changed, {}});
    delta.changes.append({3, DeltaChange::Kind::Delete, changed, {}, {}});
    return delta;
}

inline Delta invoiceWithLines()
{
    Delta delta;
    delta.fields = {QStringLiteral("xsdid"), QStringLiteral("rq"), QStringLiteral("khid")};
    delta.detailField = QStringLiteral("ADOQueryxsdzb");
    delta.detailFields = {QStringLiteral("xsdid"), QStringLiteral("chid"), QStringLiteral("quantity1"),
                          QStringLiteral("price1"), QStringLiteral("money1")};
    // Detail rows follow detailFields, not fields, and hang under their header. The change numbers
    // run on through headers and details alike, 1 to 6 in this log. Amounts agree with quantity
    // times price: 10 at 3.5 is 35, and 9 at 2 is 18.
    DeltaChange header{1, DeltaChange::Kind::Insert, {}, {QStringLiteral("XS009"), QStringLiteral("2025-07-01"), QStringLiteral("K01")}, {}};
    header.details.append({2, DeltaChange::Kind::Insert, {}, {QStringLiteral("XS009"), QStringLiteral("C001"), 10, 3.5, 35.0}, {}});
    header.details.append({3, DeltaChange::Kind::Insert, {}, {QStringLiteral("XS009"), QStringLiteral("C003"), 9, 2.0, 18.0}, {}});
    delta.changes.append(header);
    // An unchanged header carries only its old row and is listed for the sake of the details below
    // it: one line goes from 10 to 12 pieces, so its amount moves from 35 to 42, and another is
    // deleted.
    DeltaChange stored{4, DeltaChange::Kind::Unchanged, {QStringLiteral("XS001"), QStringLiteral("2024-01-05"), QStringLiteral("K01")}, {}, {}};
    stored.details.append({5, DeltaChange::Kind::Modify,
                           {QStringLiteral("XS001"), QStringLiteral("C001"), 10, 3.5, 35.0},
                           {QStringLiteral("XS001"), QStringLiteral("C001"), 12, 3.5, 42.0}, {}});
    stored.details.append({6, DeltaChange::Kind::Delete, {QStringLiteral("XS001"), QStringLiteral("C003"), 9, 2.0, 18.0}, {}, {}});
    delta.changes.append(stored);
    return delta;
}

inline ParamList someParams()
{
    // The order matters: requestSeeds takes the first two entries for a statement that uses :id
    // and :from. The others add an integer, a double and a null.
    return {{QStringLiteral("id"), QStringLiteral("K01")},
            {QStringLiteral("from"), QStringLiteral("2024-01-01")},
            {QStringLiteral("n"), qlonglong(7)},
            {QStringLiteral("x"), 1.5},
            {QStringLiteral("none"), QVariant()}};
}

inline QMap<QString, QByteArray> requestSeeds()
{
    const QString hz = QStringLiteral("DataSetProviderhz");
    // The names are map keys and later become file names, so each must be unique: a repeated one
    // would leave a single seed. The two applyUpdates seeds also cover a zero and a negative
    // maxErrors.
    return {
        {QStringLiteral("hello"), requests::hello(proto::kProgId, proto::kClassId, proto::kVersion)},
        {QStringLiteral("login"), requests::call(QStringLiteral("Login"), {QStringLiteral("张三"), QStringLiteral("口令")})},
        {QStringLiteral("getsystime"), requests::call(QStringLiteral("GetSysTime"), {QString()})},
        {QStringLiteral("operator-names"), requests::getRecords(hz, QStringLiteral("select username from user1"), {})},
        {QStringLiteral("fetch-with-params"),
         requests::getRecords(QStringLiteral("DataSetProviderxsdview"),
                              QStringLiteral("select * from xsdview where khid=:id and rq>=:from"), someParams().mid(0, 2))},
        {QStringLiteral("execute"),
         requests::execute(hz, QStringLiteral("update kh set tel=:t where khid=:id"),
                           {{QStringLiteral("t"), QStringLiteral("010-1")}, {QStringLiteral("id"), QStringLiteral("K01")}})},
        {QStringLiteral("apply-customer"), requests::applyUpdates(QStringLiteral("DataSetProviderkh"), customerInsert(), 0)},
        {QStringLiteral("apply-invoice"), requests::applyUpdates(QStringLiteral("DataSetProviderxsdtb"), invoiceWithLines(), -1)},
        {QStringLiteral("provider-names"), requests::providerNames()},
        {QStringLiteral("get-params"), requests::getParams(QStringLiteral("DataSetProviderkh"))},
        {QStringLiteral("adduser"),
         requests::call(QStringLiteral("AddUser"), {QStringLiteral("PC1"), QStringLiteral("10.0.0.5"), QStringLiteral("张三"),
                                                    QStringLiteral("9:05:00")})},
    };
}

inline QMap<QString, QByteArray> deltaSeeds()
{
    // Field names with no changes at all, the smallest change log among these seeds.
    Delta empty;
    empty.fields = {QStringLiteral("khid")};
    return {{QStringLiteral("customer-insert"), encodeDelta(customerInsert())},
            {QStringLiteral("every-kind-and-cell"), encodeDelta(everyKindAndCell())},
            {QStringLiteral("invoice-with-lines"), encodeDelta(invoiceWithLines())},
            {QStringLiteral("no-changes"), encodeDelta(empty)}};
}

// Byte 0 picks the mode of fuzz_params: even scans a command text, odd decodes a list.
inline QMap<QString, QByteArray> paramSeeds()
{
    // The mode byte is built with a count, since a string literal holding only a zero byte would
    // convert to an empty array. Zero is even, so fuzz_params scans what follows for markers; the
    // 1 in the next helper is odd and selects the list decoder.
    const auto text = [](const char *sql) { return QByteArray(1, '\0') + QByteArray(sql); };
    const auto list = [](const ParamList &params) { return QByteArray(1, '\1') + paramsToCbor(params).toCbor(); };
    return {{QStringLiteral("text-markers"), text("select * from xsdview where khid=:khid and rq between :d1 and :d2")},
            {QStringLiteral("text-quotes-and-casts"), text("select ':no', \"a:b\", x::int, 'it''s :no' from kh where khid=:K and :k<>'' ")},
            {QStringLiteral("text-chinese-name"), text("select * from kh where khname=:客户 and tel=:电话_1")},
            {QStringLiteral("list-every-cell"), list(someParams())},
            {QStringLiteral("list-empty"), list({})}};
}

// Byte 0 picks fuzz_frame's frame limit (3: 4 KiB), byte 1 its chunk sizes.
inline QMap<QString, QByteArray> frameSeeds()
{
    const QMap<QString, QByteArray> requests = requestSeeds();
    // Three frames back to back, so that the reader has to find each boundary itself while chunks
    // end in the middle of frames.
    const QByteArray conversation = encodeFrame(requests.value(QStringLiteral("hello")))
                                    + encodeFrame(requests.value(QStringLiteral("login")))
                                    + encodeFrame(requests.value(QStringLiteral("operator-names")));
    const QByteArray cut = encodeFrame(requests.value(QStringLiteral("apply-invoice")));
    // The second control byte seeds the chunk sizes: 1 gives 1 * 33 + 7 = 40 and a first chunk of
    // 41 bytes, 4 gives 139 and a first chunk of 43. Dropping the last 5 bytes leaves a header
    // that announces more than arrives, so that frame stays pending. In the last seed the frame is
    // whole, but its first control byte, 1, selects a limit of 16 bytes, which the invoice payload
    // exceeds.
    return {{QStringLiteral("conversation"), QByteArray("\3\1", 2) + conversation},
            {QStringLiteral("conversation-small-chunks"), QByteArray("\3\4", 2) + conversation},
            {QStringLiteral("frame-cut-short"), QByteArray("\3\2", 2) + cut.left(cut.size() - 5)},
            {QStringLiteral("frame-over-limit"), QByteArray("\1\1", 2) + cut}};
}

// Target name -> file name -> bytes.
inline QMap<QString, QMap<QString, QByteArray>> allSeeds()
{
    // These keys become directory names below the corpus root, without the "fuzz_" that the target
    // sources carry.
    return {{QStringLiteral("frame"), frameSeeds()},
            {QStringLiteral("request"), requestSeeds()},
            {QStringLiteral("delta"), deltaSeeds()},
            {QStringLiteral("params"), paramSeeds()}};
}

} // namespace fuzzcorpus
