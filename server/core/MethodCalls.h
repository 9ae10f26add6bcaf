#pragma once
// The methods a client calls by name on its server object: GetSysTime, AddUser,
// DelUser, Login and ChangePassword. Names match without regard to letter case.
#include "SessionState.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <optional>

class ConnectionRegistry;
class LoginThrottle;

enum class Method { GetSysTime, AddUser, DelUser, Login, ChangePassword };

// The method of that name (any letter case), or nothing for an unknown name.
std::optional<Method> methodFromName(const QString &name);
// Methods a connection may call before its operator has logged in.
bool allowedBeforeLogin(Method method);

// Text form of a registry argument: text as it is, integers and floats in plain
// decimal. Throws AppError for null, boolean and every other kind.
QString argumentText(const QVariant &value, int position);

struct CallOutcome {
    QVariant result;
    QVariantList args; // the arguments after the call; secrets are blanked
};

class MethodCalls {
public:
    // Logins pass `throttle` when there is one (shared by the listener's connections).
    MethodCalls(ConnectionRegistry *registry, int loginFailureDelayMs, LoginThrottle *throttle = nullptr);

    // Runs one call on the connection's state. Failures throw AppError with the text
    // the client shows; a wrong login answers only after the configured delay, and one
    // the throttle holds back is refused without being checked.
    CallOutcome call(Method method, QVariantList args, SessionState &state) const;

private:
    CallOutcome getSysTime(QVariantList args) const;
    CallOutcome registryCall(Method method, const QVariantList &args) const;
    CallOutcome login(const QVariantList &args, SessionState &state) const;
    CallOutcome changePassword(const QVariantList &args, SessionState &state) const;

    ConnectionRegistry *m_registry;
    int m_loginFailureDelayMs;
    LoginThrottle *m_throttle;
};
