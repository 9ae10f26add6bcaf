/*
 * Holds the word lists and the goods tree that the demo data is put together from. Each function
 * builds its list on the first call, as a function-local static, and hands out the same constant
 * object from then on, so references into the lists stay valid while the program runs. DemoData
 * walks the goods tree and the brands by position and draws from the other lists at random, gluing
 * the pieces together without separators; the form of an entry therefore matters as much as its
 * content.
 */
#include "DemoCatalog.h"

using namespace Qt::StringLiterals;

namespace demo {

// Five top classes of three subclasses with four goods each, 60 templates in all.
// insertGoodsAndClasses derives the codes from the positions: the first top class is "01", its
// second subclass "01-002". Inserting or moving an entry therefore renumbers the ones behind it
// and shifts their brands; appending at the very end leaves the existing codes alone.
const QList<TopClass> &goodsCatalog()
{
    // Prices are whole cents per unit, so 2800 is 28.00 a case. The last field is true for just
    // the goods measured in 千克 or 米. Both units are also in the list by which loadGoods recognises
    // such goods in a filled database, and a new measured unit has to be added there too, or the
    // goods get whole quantities after a reload.
    static const QList<TopClass> catalog = {
        {u"食品饮料"_s,
         {{u"饮料"_s,
           {{u"矿泉水"_s, u"550ml×24瓶"_s, u"箱"_s, 2800, false},
            {u"绿茶"_s, u"500ml×15瓶"_s, u"箱"_s, 4500, false},
            {u"橙汁"_s, u"1L×12瓶"_s, u"箱"_s, 9600, false},
            {u"纯牛奶"_s, u"250ml×24盒"_s, u"箱"_s, 6500, false}}},
          {u"休闲食品"_s,
           {{u"苏打饼干"_s, u"400g"_s, u"袋"_s, 850, false},
            {u"原味薯片"_s, u"70g×20袋"_s, u"箱"_s, 11000, false},
            {u"五香瓜子"_s, u"500g"_s, u"袋"_s, 1580, false},
            {u"巧克力"_s, u"100g×24块"_s, u"盒"_s, 18000, false}}},
          {u"粮油调味"_s,
           {{u"东北大米"_s, u"5kg"_s, u"袋"_s, 4200, false},
            {u"花生油"_s, u"5L"_s, u"桶"_s, 9800, false},
            {u"生抽酱油"_s, u"500ml×12瓶"_s, u"箱"_s, 8600, false},
            {u"食用盐"_s, u"散装"_s, u"千克"_s, 320, true}}}}},
        {u"日用百货"_s,
         {{u"洗涤用品"_s,
           {{u"洗衣粉"_s, u"2kg"_s, u"袋"_s, 2650, false},
            {u"洗洁精"_s, u"1.5kg×8瓶"_s, u"箱"_s, 12000, false},
            {u"洗衣液"_s, u"3kg"_s, u"瓶"_s, 4590, false},
            {u"肥皂"_s, u"232g×4块"_s, u"组"_s, 1600, false}}},
          {u"个人护理"_s,
           {{u"牙膏"_s, u"120g"_s, u"支"_s, 990, false},
            {u"洗发水"_s, u"400ml"_s, u"瓶"_s, 3800, false},
            {u"沐浴露"_s, u"750ml"_s, u"瓶"_s, 4250, false},
            {u"卷纸"_s, u"10卷"_s, u"提"_s, 2500, false}}},
          {u"厨房用品"_s,
           {{u"不锈钢炒锅"_s, u"32cm"_s, u"口"_s, 15800, false},
            {u"保鲜膜"_s, u"30cm×100m"_s, u"卷"_s, 1800, false},
            {u"一次性筷子"_s, u"100双"_s, u"包"_s, 650, false},
            {u"菜刀"_s, u"家用型"_s, u"把"_s, 4500, false}}}}},
        {u"家用电器"_s,
         {{u"厨房电器"_s,
           {{u"电饭煲"_s, u"4L 800W"_s, u"台"_s, 29900, false},
            {u"电磁炉"_s, u"2100W"_s, u"台"_s, 25900, false},
            {u"微波炉"_s, u"20L"_s, u"台"_s, 39900, false},
            {u"电热水壶"_s, u"1.7L"_s, u"台"_s, 8900, false}}},
          {u"生活电器"_s,
           {{u"电风扇"_s, u"落地式 40cm"_s, u"台"_s, 16900, false},
            {u"吸尘器"_s, u"卧式 1200W"_s, u"台"_s, 45900, false},
            {u"电熨斗"_s, u"蒸汽型"_s, u"台"_s, 12900, false},
            {u"加湿器"_s, u"4L"_s, u"台"_s, 13900, false}}},
          {u"照明电工"_s,
           {{u"节能灯"_s, u"18W E27"_s, u"只"_s, 1250, false},
            {u"LED灯管"_s, u"T8 1.2m"_s, u"根"_s, 2800, false},
            {u"插线板"_s, u"五孔 3m"_s, u"个"_s, 3500, false},
            {u"电线"_s, u"BV2.5"_s, u"米"_s, 280, true}}}}},
        {u"办公用品"_s,
         {{u"纸张本册"_s,
           {{u"复印纸"_s, u"A4 70g 500张"_s, u"包"_s, 2400, false},
            {u"笔记本"_s, u"B5 80页"_s, u"本"_s, 550, false},
            {u"便利贴"_s, u"76×76mm"_s, u"本"_s, 320, false},
            {u"信封"_s, u"5号 100个"_s, u"包"_s, 1200, false}}},
          {u"书写工具"_s,
           {{u"中性笔"_s, u"0.5mm 黑色"_s, u"支"_s, 180, false},
            {u"圆珠笔"_s, u"0.7mm 蓝色"_s, u"支"_s, 120, false},
            {u"白板笔"_s, u"黑色"_s, u"支"_s, 350, false},
            {u"铅笔"_s, u"HB 10支"_s, u"盒"_s, 600, false}}},
          {u"文件管理"_s,
           {{u"文件夹"_s, u"A4 双夹"_s, u"个"_s, 880, false},
            {u"档案盒"_s, u"A4 55mm"_s, u"个"_s, 650, false},
            {u"订书机"_s, u"12号"_s, u"个"_s, 1800, false},
            {u"回形针"_s, u"100枚"_s, u"盒"_s, 250, false}}}}},
        {u"五金工具"_s,
         {{u"手动工具"_s,
           {{u"羊角锤"_s, u"0.5kg"_s, u"把"_s, 3200, false},
            {u"螺丝刀"_s, u"十字 6×150mm"_s, u"把"_s, 950, false},
            {u"活动扳手"_s, u"10寸"_s, u"把"_s, 3600, false},
            {u"钢卷尺"_s, u"5m"_s, u"把"_s, 1500, false}}},
          {u"电动工具"_s,
           {{u"电钻"_s, u"13mm 650W"_s, u"台"_s, 26800, false},
            {u"角磨机"_s, u"100mm 850W"_s, u"台"_s, 22900, false},
            {u"电锤"_s, u"26mm 800W"_s, u"台"_s, 38900, false},
            {u"热风枪"_s, u"2000W"_s, u"把"_s, 15800, false}}},
          {u"紧固件"_s,
           {{u"自攻螺丝"_s, u"M4×25"_s, u"千克"_s, 1850, true},
            {u"膨胀螺栓"_s, u"M8×80"_s, u"千克"_s, 1600, true},
            {u"六角螺母"_s, u"M10"_s, u"千克"_s, 1450, true},
            {u"平垫圈"_s, u"M8"_s, u"千克"_s, 1200, true}}}}},
    };
    return catalog;
}

// Put in front of the goods' name. Templates take the brands in pairs, by position and round the
// list, so eight brands serve the four goods of a subclass exactly once each. The list must not be
// empty, as its size is used as a divisor, and needs at least two entries for the two variants of
// an item to differ.
const QStringList &brands()
{
    static const QStringList list = {u"金辉"_s, u"华美"_s, u"永顺"_s, u"宏达"_s,
                                     u"天成"_s, u"恒通"_s, u"新星"_s, u"佳和"_s};
    return list;
}

// The name stands without 市, which streetAddress adds. The area code has three or four digits and
// goes before a hyphen in telephone numbers. The region code must keep its six digits, or the tax
// number built around it is no longer 18 characters long.
const QList<City> &cities()
{
    static const QList<City> list = {
        {u"北京"_s, u"010"_s, u"110105"_s},  {u"上海"_s, u"021"_s, u"310115"_s},
        {u"广州"_s, u"020"_s, u"440106"_s},  {u"深圳"_s, u"0755"_s, u"440305"_s},
        {u"天津"_s, u"022"_s, u"120104"_s},  {u"重庆"_s, u"023"_s, u"500103"_s},
        {u"南京"_s, u"025"_s, u"320102"_s},  {u"杭州"_s, u"0571"_s, u"330106"_s},
        {u"武汉"_s, u"027"_s, u"420106"_s},  {u"成都"_s, u"028"_s, u"510104"_s},
        {u"西安"_s, u"029"_s, u"610113"_s},  {u"长沙"_s, u"0731"_s, u"430103"_s},
        {u"郑州"_s, u"0371"_s, u"410105"_s}, {u"济南"_s, u"0531"_s, u"370102"_s},
        {u"沈阳"_s, u"024"_s, u"210102"_s},  {u"青岛"_s, u"0532"_s, u"370202"_s},
        {u"苏州"_s, u"0512"_s, u"320505"_s}, {u"厦门"_s, u"0592"_s, u"350203"_s},
        {u"福州"_s, u"0591"_s, u"350102"_s}, {u"合肥"_s, u"0551"_s, u"340104"_s},
    };
    return list;
}

// Names that could occur in any city, since a district is drawn independently of the city it
// follows.
const QStringList &districts()
{
    static const QStringList list = {u"高新区"_s, u"经济开发区"_s, u"城东区"_s, u"城西区"_s,
                                     u"城南区"_s, u"城北区"_s, u"新区"_s};
    return list;
}

// Followed directly by a house number and 号 in an address, so an entry ends with the kind of road.
const QStringList &roads()
{
    static const QStringList list = {u"中山路"_s, u"人民路"_s, u"解放路"_s, u"建设路"_s,
                                     u"和平路"_s, u"新华路"_s, u"长江路"_s, u"黄河路"_s,
                                     u"文化路"_s, u"工业大道"_s, u"滨江大道"_s, u"友谊路"_s};
    return list;
}

// The middle part of a customer's name, between the city and an entry of trades(). 20 cities, 18
// names and 8 trades give 2880 combinations; with up to 2000 customers drawn independently, names
// can repeat, and only khid tells such customers apart.
const QStringList &tradeNames()
{
    static const QStringList list = {u"华联"_s, u"新世纪"_s, u"百佳"_s, u"联华"_s, u"永辉"_s,
                                     u"金桥"_s, u"东方"_s, u"长江"_s, u"远大"_s, u"鸿运"_s,
                                     u"恒信"_s, u"瑞丰"_s, u"嘉禾"_s, u"万家"_s, u"兴隆"_s,
                                     u"和平"_s, u"富民"_s, u"光明"_s};
    return list;
}

// The end of a customer's name, with the legal form or kind of shop included, because nothing is
// added after it.
const QStringList &trades()
{
    static const QStringList list = {u"商贸有限公司"_s, u"贸易有限公司"_s, u"百货有限公司"_s,
                                     u"超市有限公司"_s, u"实业有限公司"_s, u"五金交电商行"_s,
                                     u"办公用品有限公司"_s, u"便利店"_s};
    return list;
}

// The start of the account text; the customer's city and 分行 follow, then the number.
const QStringList &banks()
{
    static const QStringList list = {u"中国工商银行"_s, u"中国农业银行"_s, u"中国银行"_s,
                                     u"中国建设银行"_s, u"交通银行"_s, u"招商银行"_s};
    return list;
}

// Combined with givenNames() without a space, family name first. The 20 surnames and 22 given
// names make 440 different names, so two salespersons may share one.
const QStringList &surnames()
{
    static const QStringList list = {u"张"_s, u"王"_s, u"李"_s, u"赵"_s, u"刘"_s, u"陈"_s, u"杨"_s,
                                     u"黄"_s, u"周"_s, u"吴"_s, u"徐"_s, u"孙"_s, u"马"_s, u"朱"_s,
                                     u"胡"_s, u"郭"_s, u"何"_s, u"林"_s, u"高"_s, u"罗"_s};
    return list;
}

// One or two characters each, which makes full names of two or three.
const QStringList &givenNames()
{
    static const QStringList list = {u"伟"_s, u"芳"_s, u"娜"_s, u"敏"_s, u"静"_s, u"丽"_s,
                                     u"强"_s, u"磊"_s, u"军"_s, u"洋"_s, u"勇"_s, u"艳"_s,
                                     u"杰"_s, u"涛"_s, u"明"_s, u"超"_s, u"秀英"_s, u"海燕"_s,
                                     u"建国"_s, u"志强"_s, u"晓东"_s, u"丽华"_s};
    return list;
}

} // namespace demo
