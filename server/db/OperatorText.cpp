#include "OperatorText.h"

Q_LOGGING_CATEGORY(lcDatabase, "brontide.db", QtInfoMsg)

QString operatorMessage(const DatabaseError &error)
{
    switch (error.cause()) {
    case DatabaseError::Cause::DuplicateKey:
        return QStringLiteral("数据重复：已有相同编码的记录，不能重复保存");
    case DatabaseError::Cause::MissingValue:
        return QStringLiteral("缺少必填的数据（如编码），记录未保存");
    case DatabaseError::Cause::Busy:
        return QStringLiteral("数据库正忙（其他用户正在写入），请稍后重试");
    case DatabaseError::Cause::Damaged:
        return QStringLiteral("数据库文件已损坏，无法读写，请通知系统管理员");
    case DatabaseError::Cause::TimedOut:
        return QStringLiteral("语句执行时间过长，已被中止");
    case DatabaseError::Cause::Unavailable:
        return QStringLiteral("无法连接到数据库服务器，请通知系统管理员");
    case DatabaseError::Cause::Other:
        break;
    }
    return error.message();
}
