/*
 * Compares the first keyword exactly, case included, with the kinds a policy admits; whatever
 * matches nothing falls through to the refusal at the end.
 */
#include "StatementKinds.h"

std::optional<QString> statementDenial(AccessPolicy policy, QByteArrayView keyword)
{
    static const QByteArrayView operatorKinds[] = {"SELECT", "WITH",    "VALUES", "TABLE",
                                                   "INSERT", "REPLACE", "UPDATE", "DELETE"};
    switch (policy) {
    case AccessPolicy::Unrestricted:
        return std::nullopt;
    case AccessPolicy::Operator:
        for (QByteArrayView kind : operatorKinds)
            if (keyword == kind)
                return std::nullopt;
        break;
    case AccessPolicy::BeforeLogin:
        if (keyword == "SELECT")
            return std::nullopt;
        break;
    }
    // An empty keyword equals no kind, so both restricted policies refuse it.
    return keyword.isEmpty() ? QStringLiteral("?") : QString::fromLatin1(keyword);
}
