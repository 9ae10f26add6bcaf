/*
 * Turns database failures into the messages operators read. causeText holds one wording per cause,
 * and the functions after operatorMessage build ready-made errors, some of them from that wording.
 * operatorMessage goes the other way, choosing between an error's own message and the general
 * wording for its cause.
 */
#include "OperatorText.h"

// Info messages and above are logged by default; debug messages need to be switched on.
Q_LOGGING_CATEGORY(lcDatabase, "brontide.db", QtInfoMsg)

QString causeText(DatabaseError::Cause cause, const QString &detail)
{
    switch (cause) {
    case DatabaseError::Cause::DuplicateKey:
        return QStringLiteral("数据重复：已有相同编码的记录，不能重复保存");
    case DatabaseError::Cause::MissingValue:
        return QStringLiteral("缺少必填的数据（如编码），记录未保存");
    case DatabaseError::Cause::Busy:
        return QStringLiteral("数据库正忙（其他用户正在写入），请稍后重试");
    case DatabaseError::Cause::Damaged:
        return QStringLiteral("数据库文件已损坏，无法读写，请通知系统管理员");
    case DatabaseError::Cause::TimedOut:
        if (detail.isEmpty())
            return QStringLiteral("语句执行时间过长，已被中止");
        return QStringLiteral("语句执行超过 %1 秒，已被中止；请缩小查询范围后再试").arg(detail);
    case DatabaseError::Cause::Interrupted:
        return QStringLiteral("语句已被中止：客户端已断开或服务器正在停止");
    case DatabaseError::Cause::Unavailable:
        return QStringLiteral("无法连接到数据库服务器，请通知系统管理员");
    case DatabaseError::Cause::Denied:
        return QStringLiteral("不允许的语句：%1").arg(detail);
    case DatabaseError::Cause::Other:
        break;
    }
    // Without a known cause the detail is the whole message.
    return detail;
}

QString operatorMessage(const DatabaseError &error)
{
    switch (error.cause()) {
    case DatabaseError::Cause::Interrupted:
    case DatabaseError::Cause::Denied:
    case DatabaseError::Cause::Other:
        // These keep their own message: for a denied statement, only that names what was refused.
        return error.message();
    default:
        // The remaining causes get the fixed wording in place of the error's own text.
        return causeText(error.cause());
    }
}

DatabaseError interruptedError()
{
    return DatabaseError(causeText(DatabaseError::Cause::Interrupted), DatabaseError::Kind::Generic,
                         DatabaseError::Cause::Interrupted);
}

DatabaseError timedOutError(std::chrono::milliseconds limit)
{
    // Four significant digits without trailing zeros: 1500 ms is shown as 1.5 and 30000 ms as 30.
    const QString seconds = QString::number(double(limit.count()) / 1000.0, 'g', 4);
    return DatabaseError(causeText(DatabaseError::Cause::TimedOut, seconds), DatabaseError::Kind::Generic,
                         DatabaseError::Cause::TimedOut);
}

DatabaseError deniedError(const QString &what)
{
    return DatabaseError(causeText(DatabaseError::Cause::Denied, what), DatabaseError::Kind::Denied,
                         DatabaseError::Cause::Denied);
}

DatabaseError furtherStatementError()
{
    return DatabaseError(QStringLiteral("一次只能执行一条语句，请去掉第一条语句之后的内容"), DatabaseError::Kind::Denied);
}

DatabaseError valueTooLargeError()
{
    // The shift turns bytes into whole MiB, so 16777216 would show as 16.
    return DatabaseError(QStringLiteral("数据值过大（超过 %1 MiB），语句未执行完").arg(kMaxValueBytes >> 20));
}
