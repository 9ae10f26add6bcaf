#pragma once
// The rules of the sales data that the database keeps itself, in the transaction of
// every change, whoever makes it (a provider's save or a client's command text):
// - goods are filed under an existing lowest-level classification (a code of six
//   characters once trimmed);
// - a classification keeps its code, and stays, while goods are filed under it
//   ("相应的存货档案不为空，不可删除");
// - a top-level classification keeps its code, and stays, while lowest-level
//   classifications carry its two digits ("该分类之下仍有子分类，不可删除");
// - a customer, salesperson or goods code written into an invoice names a stored
//   row. Only a code that is written is checked: an invoice whose customer was
//   deleted later (which is allowed) stays editable.
// Each backend raises these refusals with the same Chinese texts, which reach the
// operator as they are. Schema step 2 (SchemaVersion) installs them.
#include <QString>

namespace datarules {

// The refusals, as the database raises them.
inline constexpr const char *kGoodsNeedClassification = "存货分类不存在或不是末级分类，存货档案未保存";
inline constexpr const char *kClassificationHasGoods = "相应的存货档案不为空，不可删除";
inline constexpr const char *kClassificationHasChildren = "该分类之下仍有子分类，不可删除";
inline constexpr const char *kRecodeWithGoods = "该分类之下仍有存货档案，不能修改分类编码";
inline constexpr const char *kRecodeWithChildren = "该分类之下仍有子分类，不能修改分类编码";
inline constexpr const char *kUnknownCustomer = "客户编号在客户档案中不存在，销售单未保存";
inline constexpr const char *kUnknownSalesperson = "业务员编号在业务员档案中不存在，销售单未保存";
inline constexpr const char *kUnknownGoods = "存货编号在存货档案中不存在，销售单未保存";

// The triggers of step 2 in each backend's SQL; each can run again without harm.
const char *sqliteRules();
const char *postgresqlRules();

} // namespace datarules
