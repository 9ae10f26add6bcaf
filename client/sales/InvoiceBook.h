#pragma once
// The life cycle of a sales invoice over the shared client datasets, without any
// window: opening the invoice sets, a new header, edit checks, save, cancel, delete,
// and the code look-ups of the header. The invoice window calls it; tests drive it
// directly against a real server.
//
// Invariants the window relies on:
// - While the window browses, the header set has no pending change: a save either
//   stores everything or keeps everything pending (the window then stays editing),
//   and a delete that does not go through is undone.
// - A header and its lines travel in one apply request; a header and its stored lines
//   are deleted in one request too (the provider deletes the lines with the header).
// - Lines nested under a header are stored under that header's number, whatever the
//   number was when they were added.
//
// Every failure of the server or the link is raised as AppError; the step stops where
// it failed and what the operator typed stays.
#include "InvoiceAuditCall.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class ClientDataSet;

class InvoiceBook {
public:
    InvoiceBook();
    // Releases the window's sets, as close() does.
    ~InvoiceBook();

    // Fetches the first packet of headers (in invoice number order) with their lines,
    // and the stored lines of the first; further headers arrive as the navigator
    // reaches them, and "last" reads the final packet from the end. The uniqueness set
    // is opened when a new invoice is saved. The first header, if any, is current. The
    // sets are claimed for the window (dm's claims) until close().
    void open();
    // "刷新": re-reads the stored invoices from the first packet on, and opens again
    // whatever set the window needs that is not open. Only while nothing is pending.
    void reopenClosed();
    // Releases the window's sets: those no other open window needs become inactive.
    // Pending changes are dropped.
    void close();

    // "增加": a new, empty header before the current one, with the operator's name
    // and the date as zero-padded yyyy-MM-dd text.
    void beginNew(const QString &operatorName, const QDate &today);

    enum class EditRefusal { None, NoRecords, Audited };
    // Why the current header cannot be edited, if it cannot.
    EditRefusal editRefusal() const;
    void beginEdit();

    // Whether a header with this number is stored on the server now.
    bool numberTaken(const QString &number);

    enum class SaveOutcome {
        Saved,      // header and lines stored
        NumberTaken,// a new invoice whose number is stored already: nothing was sent,
                    // or the server refused it because another client stored it first
        Conflict,   // someone else changed or deleted the invoice or its lines since it
                    // was fetched; nothing of it was stored
        Refused,    // the server refused `refused` changes; nothing of it was stored
    };
    struct SaveResult {
        SaveOutcome outcome;
        int refused = 0;
        QString reason; // the server's word on the first refused change
    };
    // Saves the header being entered or edited with its lines. `newNumber` (for a new
    // invoice) is the number the operator typed, tested for uniqueness first. On any
    // outcome but Saved the header stays open for changes with everything kept.
    SaveResult save(bool isNew, const QString &newNumber);
    // Drops every pending change of the header set, lines included.
    void cancelAll();

    bool hasHeaders() const;
    struct DeleteResult {
        int refused = 0;
        // The invoice shown differs from the one stored: someone else changed or
        // deleted it, or saved lines under it, since it was fetched.
        bool conflict = false;
        QString reason;
        QString number;
    };
    // Deletes the current header with the lines it shows in one request; the server
    // refuses when the stored invoice differs from the one shown. A refused or failed
    // delete is undone locally; after a refusal the headers are fetched again and the
    // invoice, if still stored, is current.
    DeleteResult deleteCurrent();

    // "审核" / "弃审" of the current invoice as shown; on success the header shows the
    // stored flag and auditor at once. A refusal changes nothing. A conflict (the
    // invoice was changed or deleted since it was fetched) fetches the headers again,
    // on the invoice if it is still stored. Only while nothing is pending.
    AuditAnswer audit(InvoiceAudit::Action action);

    // Re-reads the customers, salespersons and goods as stored now, each unless it
    // holds changes of another window.
    void rereadMasterData();
    // The same for the goods alone, which the goods look-up offers.
    void rereadGoods();
    // The invoice stored under this number, as lines of text (header fields, then one
    // line per invoice line); nothing when no such invoice is stored.
    std::optional<QStringList> storedInvoice(const QString &number);
    // After a save refused as a conflict: fetches the headers again and opens the
    // stored invoice of this number for changes, with the header fields the operator
    // changed and the lines as typed put over it; when it is gone, a new invoice with
    // everything as typed. Returns true when the stored invoice was found.
    bool rebaseOnStored(const QString &number);

    // The name of the customer / salesperson with exactly this code, if one exists.
    std::optional<QString> customerName(const QString &code);
    std::optional<QString> salespersonName(const QString &code);
    // Codes of the goods stored on the server under this invoice number (read into
    // the flat stored-lines set, which holds that invoice's stored lines after it).
    QStringList storedGoods(const QString &invoiceNumber);

    // The shared datasets the window needs while it is open.
    static QList<ClientDataSet *> neededDataSets();

private:
    // One value of the first row of a query of the window's own (no shared set's
    // records or command text change), or nothing when there is no row.
    std::optional<QString> lookUpName(const QString &sql, const QString &code);
    void stampLinesWithHeaderNumber();
    void readStoredLines(const QString &number);

    std::unique_ptr<ClientDataSet> m_query;
};
