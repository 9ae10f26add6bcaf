#pragma once
// An amount of money written out in Chinese capitals, as invoices and cheques carry
// it: "人民币" followed by the digits 零壹贰叁肆伍陆柒捌玖 with their places 拾佰仟,
// 万 and 亿, then 元, 角 and 分.
//
// - A run of zeros inside the number is written as one 零 (101: 壹佰零壹元); zeros at
//   the end of a group of four are not written (10,000: 壹万元).
// - Without 角 and 分 the amount ends with 整 (100: 壹佰元整); with 角 but no 分 too
//   (0.50: 伍角整); with 分 it does not.
// - Between 元 and a following 角 or 分 stands 零 when the yuan end in a zero or
//   when 角 is zero (1,000.10: 壹仟元零壹角整; 10.01: 壹拾元零壹分).
// - Less than one yuan starts with 角 or 分 (0.05: 伍分); zero is 零元整.
// - A negative amount has 负 after 人民币.
#include <QString>

namespace ChineseAmount {
QString of(qint64 cents);
} // namespace ChineseAmount
