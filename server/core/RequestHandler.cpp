/*
 * Answers one client's requests. handle() checks the order of the conversation, dispatch() applies
 * the login rule and routes the operation, and the result goes back as a CBOR payload through the
 * sink. hello must come first, since it opens the database and creates the server object in
 * m_state that the other operations use. Most failures become an error answer and the conversation
 * goes on; a ProtocolError leaves handle() for the caller to deal with.
 */
#include "RequestHandler.h"
#include "AuditRequest.h"
#include "OperatorText.h"
#include "Cell.h"
#include "Delta.h"
#include "Error.h"
#include "LogCategories.h"
#include "Params.h"
#include "Protocol.h"

#include <QCborArray>
#include <QCborStreamReader>
#include <QCborValue>

namespace {
const QString kLoginFirst = QStringLiteral("请先登录");

QLatin1StringView key(const char *name) { return QLatin1StringView(name); }

QByteArray encode(const QCborMap &map) { return map.toCborValue().toCbor(); }

QCborMap okAnswer()
{
    QCborMap answer;
    answer.insert(key("ok"), true);
    return answer;
}

// Operations allowed before login; getRecords is further held to the one statement
// the login window sends, and the database's BeforeLogin policy stands behind that.
bool opAllowedBeforeLogin(const QString &op)
{
    return op == proto::op::Hello || op == proto::op::GetRecords || op == proto::op::Call;
}

// Before login a fetch may only list the operator names, with the statement the login
// window sends (letter case and spacing aside), so no work beyond it can be asked for.
bool isOperatorNameList(const QString &commandText, bool noParams)
{
    // simplified() trims the ends and turns each run of white space into one blank, so "  SELECT
    // username\n from User1 " matches, while an added where clause or a trailing semicolon does
    // not.
    const QString normal = commandText.simplified().toLower();
    return normal == QLatin1StringView("select username from user1") && noParams;
}
} // namespace


// `saves` may be null; hello() then leaves the server object without a batcher.
RequestHandler::RequestHandler(const ServerOptions &options, ConnectionRegistry *registry, LoginThrottle *throttle,
                               const QString &peerAddress, SaveBatcher *saves)
    : m_options(options), m_calls(registry, options.loginFailureDelayMs, throttle), m_saves(saves)
{
    m_state.peerAddress = peerAddress;
}

RequestHandler::~RequestHandler()
{
    // The server object works on the connection, so it goes first.
    m_state.object.reset();
    m_state.db.reset();
}

// Sends the answer through the sink, or an error payload in its place. The specific exception
// types are caught before the general ones, so a DatabaseError gets its operator wording and a
// ProtocolError is passed on unanswered.
void RequestHandler::handle(const Request &request, const PayloadSink &sink)
{
    if (request.op.kind != RequestText::Kind::Text)
        throw ProtocolError(QStringLiteral("协议错误：请求缺少 op"));
    const QString &op = request.op.text;
    qCDebug(lcRequest, "客户端 %s：请求 %s", qUtf8Printable(m_state.peerAddress), qUtf8Printable(logSafe(op)));
    // Past this point the operations use m_state.object and m_state.db without testing them for
    // null.
    if (!m_state.handshakeDone() && op != proto::op::Hello)
        throw ProtocolError(QStringLiteral("协议错误：第一个请求必须是 hello，收到的是 %1").arg(op));

    // Set by dispatch() when the operation has sent its own payloads, as getRecords does; the
    // empty map it returns must then not be sent as a further answer.
    bool answered = false;
    QCborMap answer;
    try {
        answer = dispatch(op, request, sink, answered);
    } catch (const ProtocolError &) {
        throw;
    } catch (const DatabaseError &error) {
        // The database's own text is in the server log already.
        sink(errorPayload(operatorMessage(error)));
        return;
    } catch (const AppError &error) {
        sink(errorPayload(error.message()));
        return;
    } catch (const std::bad_alloc &) {
        sink(errorPayload(QStringLiteral("服务器内存不足，请求未完成")));
        return;
    } catch (const std::exception &error) {
        sink(errorPayload(QStringLiteral("服务器内部错误：%1").arg(QString::fromLocal8Bit(error.what()))));
        return;
    }
    if (answered)
        return;
    try {
        sink(encode(answer));
    } catch (const AppError &error) {
        // An answer the client could not take (Session refuses it before sending).
        sink(errorPayload(error.message()));
    }
}

// The login test precedes the routing, so the branches from execute onwards need no check of their
// own. getRecords and call pass it and narrow the rule themselves, one by statement and the other
// by method.
QCborMap RequestHandler::dispatch(const QString &op, const Request &request, const PayloadSink &sink, bool &answered)
{
    if (op == proto::op::Hello)
        return hello(request);
    if (!m_state.loggedIn && !opAllowedBeforeLogin(op))
        refuseBeforeLogin(op);

    if (op == proto::op::Call)
        return call(request);
    if (op == proto::op::GetRecords) {
        // A request for a packet is refused before login even when its statement is the permitted
        // one.
        if (!m_state.loggedIn
            && (request.hasPacket || !isOperatorNameList(request.commandText.optional("commandText"), request.noParams)))
            refuseBeforeLogin(QStringLiteral("getRecords ") + request.commandText.optional("commandText"));
        getRecords(request, sink);
        answered = true;
        return {};
    }
    if (op == proto::op::Execute) {
        const qint64 rows = m_state.object->execute(request.provider.required("provider"),
                                                    request.commandText.required("commandText"), request.params.get());
        QCborMap answer = okAnswer();
        answer.insert(key("rowsAffected"), rows);
        return answer;
    }
    if (op == proto::op::ApplyUpdates) {
        const std::optional<qint64> maxErrors = request.maxErrors;
        // -1 is the lowest value accepted. The upper limit protects the narrowing to int below:
        // 2147483647 passes, 2147483648 is refused instead of changing its value.
        if (!maxErrors || *maxErrors < -1 || *maxErrors > std::numeric_limits<int>::max())
            throw ProtocolError(QStringLiteral("协议错误：maxErrors 必须是不小于 -1 的整数"));
        const Delta &delta = request.delta.get();
        const ApplyResult result = m_state.object->apply(request.provider.required("provider"), delta, int(*maxErrors));
        return applyResultToCbor(result).toMap();
    }
    if (op == proto::op::Audit)
        return audit(request);
    if (op == proto::op::GetProviderNames) {
        QCborMap answer = okAnswer();
        answer.insert(key("names"), QCborArray::fromStringList(m_state.object->providerNames()));
        return answer;
    }
    if (op == proto::op::GetParams) {
        QCborMap answer = okAnswer();
        answer.insert(key("params"), paramsToCbor(m_state.object->params(request.provider.required("provider"))));
        return answer;
    }
    // An unknown operation is an AppError, so the client gets an error answer and may go on,
    // unlike a malformed request.
    throw AppError(QStringLiteral("未知的请求：%1").arg(op));
}

// Checks version, program id and class id before opening anything, so a mismatched client costs no
// database. A repeated hello passes the same checks and is answered again, but keeps the open
// database, server object and login state.
QCborMap RequestHandler::hello(const Request &request)
{
    const std::optional<qint64> version = request.version;
    if (!version || *version != proto::kVersion)
        throw ProtocolError(QStringLiteral("协议版本不符：客户端为 %1，服务器为 %2")
                                .arg(version ? QString::number(*version) : QStringLiteral("（无）"))
                                .arg(proto::kVersion));
    const QString progId = request.progId.orEmpty();
    if (progId != proto::kProgId)
        throw ProtocolError(QStringLiteral("服务器上没有对象“%1”（应为 %2）").arg(progId, proto::kProgId));
    const QString classId = request.classId.orEmpty();
    if (classId.compare(proto::kClassId, Qt::CaseInsensitive) != 0)
        throw ProtocolError(QStringLiteral("类标识不正确：%1（应为 %2）").arg(classId, proto::kClassId));
    if (!m_state.handshakeDone()) {
        // The connection's own database and server object `test`. A database that
        // cannot be opened ends the conversation: there is nothing to serve.
        try {
            m_state.db = Database::open(m_options.databasePath, DatabaseLimits{m_options.statementTimeoutMs, m_options.deleteAudited});
            // Set before the server object exists, so no statement of the client can run under a
            // wider policy.
            m_state.db->setAccessPolicy(AccessPolicy::BeforeLogin);
            m_state.object = std::make_unique<ServerObject>(*m_state.db);
            // Batched saving needs both a batcher from the caller and a database that supports it;
            // otherwise the object keeps its own way of committing.
            if (m_saves && m_state.db->batchesSaves())
                m_state.object->commitSavesThrough(m_saves);
        } catch (const AppError &error) {
            // Clears whatever was built before the failure, the object first because it holds a
            // reference to the database.
            m_state.object.reset();
            m_state.db.reset();
            throw ProtocolError(QStringLiteral("无法打开数据库：%1").arg(error.message()));
        }
    }
    QCborMap answer = okAnswer();
    answer.insert(key("server"), QStringLiteral("Brontide"));
    answer.insert(key("version"), proto::kVersion);
    return answer;
}

// Runs a named method of the server object and returns its result with the arguments as they stand
// after the call, so the client sees values the method changed.
QCborMap RequestHandler::call(const Request &request)
{
    const QString name = request.method.required("method");
    QVariantList args = request.args.get();

    const std::optional<Method> method = methodFromName(name);
    if (!method)
        throw AppError(QStringLiteral("服务器对象没有方法“%1”").arg(name));
    // The general gate lets every call through, so the method itself is judged here, once its name
    // is known to be valid.
    if (!m_state.loggedIn && !allowedBeforeLogin(*method))
        refuseBeforeLogin(QStringLiteral("call ") + name);

    const CallOutcome outcome = m_calls.call(*method, std::move(args), m_state);
    QCborArray argsAfter;
    for (const QVariant &arg : outcome.args)
        argsAfter.append(cellToCbor(arg));
    QCborMap answer = okAnswer();
    answer.insert(key("result"), cellToCbor(outcome.result));
    answer.insert(key("args"), argsAfter);
    return answer;
}

// Audits or un-audits the invoice in the request's delta under the logged-in operator's name,
// which comes from the connection's state and not from the request.
QCborMap RequestHandler::audit(const Request &request)
{
    const QString actionName = request.action.required("action");
    audit::Action action;
    if (actionName == u"audit")
        action = audit::Action::Audit;
    else if (actionName == u"unaudit")
        action = audit::Action::Unaudit;
    else
        throw ProtocolError(QStringLiteral("协议错误：action 必须是 audit 或 unaudit，收到的是 %1").arg(logSafe(actionName, 40)));
    const Delta &invoice = request.delta.get();
    try {
        const audit::Outcome outcome =
            audit::run(*m_state.db, m_state.operatorName, action, invoice, audit::Settings{m_options.auditOwnInvoices});
        QCborMap answer = okAnswer();
        answer.insert(key("ischeck"), outcome.ischeck);
        // A null name is sent as CBOR null, so the client can tell it from an empty text.
        answer.insert(key("shrname"), outcome.shrname.isNull() ? QCborValue(QCborValue::Null) : QCborValue(outcome.shrname.toString()));
        return answer;
    } catch (const audit::Refused &refusal) {
        // A refusal is caught here and not left to handle(), because its answer also carries the
        // conflict flag. Other errors still go up to handle().
        qCInfo(lcRequest, "拒绝%s：客户端 %s，操作员“%s”：%s", action == audit::Action::Audit ? "审核" : "弃审",
               qUtf8Printable(m_state.peerAddress), qUtf8Printable(logSafe(m_state.operatorName)),
               qUtf8Printable(refusal.message()));
        QCborMap answer;
        answer.insert(key("ok"), false);
        answer.insert(key("error"), refusal.message());
        answer.insert(key("conflict"), refusal.conflict());
        return answer;
    }
}

// Ends by throwing in every case, so callers can go straight on without a return. The log names
// what was refused; the client is told only to log in first.
void RequestHandler::refuseBeforeLogin(const QString &what) const
{
    qCWarning(lcRequest, "拒绝请求（未登录）：客户端 %s：%s", qUtf8Printable(m_state.peerAddress),
              qUtf8Printable(logSafe(what, 120)));
    throw AppError(kLoginFirst);
}

// Both routes hand payloads to the sink as they are produced. Those already sent cannot be taken
// back when a later row fails, so the client must expect an error after partial rows.
void RequestHandler::getRecords(const Request &request, const PayloadSink &sink)
{
    const QString provider = request.provider.required("provider");
    const QString commandText = request.commandText.optional("commandText");
    const ParamList &params = request.params.get();
    // Errors before or after the first payload are both answered by handle() as the
    // next frame, which is what the client expects in either case.
    if (request.hasPacket)
        m_state.object->fetchPacket(provider, commandText, params, request.packet.get(), sink);
    else
        m_state.object->fetch(provider, commandText, params, sink);
}
