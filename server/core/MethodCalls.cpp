/*
 * Turns a method name into a Method and runs it against the connection's SessionState. call()
 * picks the handler; a handler returns the result together with the arguments as they stand after
 * the call, or throws AppError. login() passes the throttle and the password check before it
 * writes the operator into the state, and changePassword() relies on what it wrote there. call()
 * does not consult allowedBeforeLogin(), so asking it is up to the caller.
 */
#include "MethodCalls.h"
#include "ConnectionRegistry.h"
#include "Error.h"
#include "LogCategories.h"
#include "LoginThrottle.h"
#include "Operators.h"

#include <QThread>
#include <QTime>

namespace {
const QString kWrongPassword = QStringLiteral("口令不正确");

void requireArgs(const QVariantList &args, int count, const char *method)
{
    if (args.size() != count)
        throw AppError(QStringLiteral("方法 %1 需要 %2 个参数，收到 %3 个").arg(QLatin1StringView(method)).arg(count).arg(args.size()));
}
} // namespace

std::optional<Method> methodFromName(const QString &name)
{
    static const struct { const char *name; Method method; } methods[] = {
        {"GetSysTime", Method::GetSysTime}, {"AddUser", Method::AddUser}, {"DelUser", Method::DelUser},
        {"Login", Method::Login},           {"ChangePassword", Method::ChangePassword},
    };
    for (const auto &m : methods) {
        if (name.compare(QLatin1StringView(m.name), Qt::CaseInsensitive) == 0)
            return m.method;
    }
    return std::nullopt;
}

bool allowedBeforeLogin(Method method)
{
    return method == Method::Login || method == Method::GetSysTime;
}

QString argumentText(const QVariant &value, int position)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::LongLong:
    case QMetaType::Int:
        return QString::number(value.toLongLong());
    case QMetaType::ULongLong:
    case QMetaType::UInt:
        return QString::number(value.toULongLong());
    case QMetaType::Double:
        // Plain notation with as few digits as identify the value, never an exponent: 0.1 gives
        // "0.1" and 1500000.0 gives "1500000".
        return QString::number(value.toDouble(), 'f', QLocale::FloatingPointShortest);
    default:
        break;
    }
    const QString kind = value.isValid() ? QString::fromLatin1(value.typeName()) : QStringLiteral("null");
    // Positions count from 0 in the code and from 1 in the message.
    throw AppError(QStringLiteral("第 %1 个参数没有文本形式（%2）").arg(position + 1).arg(kind));
}

MethodCalls::MethodCalls(ConnectionRegistry *registry, int loginFailureDelayMs, LoginThrottle *throttle)
    : m_registry(registry), m_loginFailureDelayMs(loginFailureDelayMs), m_throttle(throttle)
{
    // With the connection, not with its first login: an unknown name's answer then
    // takes one verification, like a known name's. Should it fail, the login tries
    // again and reports the failure.
    try {
        operators::prepareLoginChecks();
    } catch (const AppError &) {
    }
}

CallOutcome MethodCalls::call(Method method, QVariantList args, SessionState &state) const
{
    switch (method) {
    case Method::GetSysTime:
        return getSysTime(std::move(args));
    case Method::AddUser:
    case Method::DelUser:
        return registryCall(method, args);
    case Method::Login:
        return login(args, state);
    case Method::ChangePassword:
        return changePassword(args, state);
    }
    throw AppError(QStringLiteral("未知的方法"));
}

CallOutcome MethodCalls::getSysTime(QVariantList args) const
{
    // The time of day only: a value without a date part, whatever atime held.
    const QString now = QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    // The time is both the result and the first argument. A call without arguments gets one added;
    // arguments after the first come back unchanged.
    if (args.isEmpty())
        args.append(now);
    else
        args[0] = now;
    return {true, args};
}

CallOutcome MethodCalls::registryCall(Method method, const QVariantList &args) const
{
    const bool adding = method == Method::AddUser;
    requireArgs(args, 4, adding ? "AddUser" : "DelUser");
    // All four are converted before the registry is touched, so an argument without a text form
    // leaves the list as it was.
    const ClientEntry entry{argumentText(args[0], 0), argumentText(args[1], 1), argumentText(args[2], 2),
                            argumentText(args[3], 3)};
    if (!m_registry)
        throw AppError(QStringLiteral("服务器没有连接列表"));
    if (adding)
        m_registry->addUser(entry);
    else
        m_registry->delUser(entry);
    return {true, args};
}

CallOutcome MethodCalls::login(const QVariantList &args, SessionState &state) const
{
    requireArgs(args, 2, "Login");
    const QVariant &name = args[0];
    const QVariant &password = args[1];
    // A name or password that is not text skips the throttle and the database, but ends in the
    // same refusal after the same delay as a wrong password.
    const bool wellFormed = name.typeId() == QMetaType::QString && password.typeId() == QMetaType::QString;
    bool accepted = false;
    if (wellFormed) {
        // Declared outside the check so that it spans it: if checkLogin() throws, the destructor
        // gives the slot back and no failure is counted against the operator.
        std::optional<LoginThrottle::Attempt> attempt;
        if (m_throttle) {
            try {
                attempt.emplace(m_throttle->begin(state.peerAddress, name.toString()));
            } catch (const AppError &) {
                qCWarning(lcLogin, "登录被暂缓（失败次数过多）：操作员“%s”，地址 %s", qUtf8Printable(logSafe(name.toString())),
                          qUtf8Printable(state.peerAddress));
                // Held back: answered no sooner than a wrong password, so hammering
                // the refusal costs the guesser as much time as a guess.
                if (m_loginFailureDelayMs > 0)
                    QThread::msleep(ulong(m_loginFailureDelayMs));
                throw;
            }
        }
        accepted = operators::checkLogin(*state.db, name.toString(), password.toString());
        // Reporting the outcome frees the slot at once, not at the end of the block, so the next
        // waiter can start verifying.
        if (attempt && accepted)
            attempt->succeeded();
        else if (attempt)
            attempt->failed();
    }
    if (!accepted) {
        // The name and where it came from; never what was typed as the password.
        qCWarning(lcLogin, "登录失败：操作员“%s”，地址 %s",
                  qUtf8Printable(wellFormed ? logSafe(name.toString()) : QStringLiteral("（非文本）")),
                  qUtf8Printable(state.peerAddress));
        // After the verification slot is given back: the wait holds up this client only.
        if (m_loginFailureDelayMs > 0)
            QThread::msleep(ulong(m_loginFailureDelayMs));
        throw AppError(kWrongPassword);
    }
    qCInfo(lcLogin, "登录成功：操作员“%s”，地址 %s", qUtf8Printable(logSafe(name.toString())), qUtf8Printable(state.peerAddress));
    // The state changes only from here on, after the password was accepted. A failed login on a
    // connection that is already logged in leaves its operator as it was.
    state.operatorName = name.toString();
    state.loggedIn = true;
    // checkLogin() has put the earlier policy back by now, so this setting lasts for the
    // statements that follow.
    state.db->setAccessPolicy(AccessPolicy::Operator);
    if (state.object)
        state.object->setChangeAuthor(state.operatorName, state.peerAddress);
    else
        state.db->setChangeAuthor(state.operatorName, state.peerAddress);
    // The name goes back as it came, while the password is replaced by a null value so that it is
    // not echoed to the client.
    return {true, {name, QVariant()}};
}

CallOutcome MethodCalls::changePassword(const QVariantList &args, SessionState &state) const
{
    if (!state.loggedIn)
        throw AppError(QStringLiteral("请先登录"));
    requireArgs(args, 1, "ChangePassword");
    if (args[0].typeId() != QMetaType::QString)
        throw AppError(QStringLiteral("新口令必须是文本"));
    // The name comes from the login, not from the arguments, so a client can change only the
    // password of the operator it logged in as.
    operators::changePassword(*state.db, state.operatorName, args[0].toString());
    return {true, {QVariant()}};
}
