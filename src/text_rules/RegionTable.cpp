/*
 * Keeps a fixed list of cities and their counties, and derives from it the city names, one city's
 * county entries and the four-digit region codes. The list is a flat run of text lines in which a
 * city line opens a block of county lines; the lookups depend on that layout and on the two-digit
 * prefix of each line. Codes are computed from positions alone, without a look at the list, so a
 * position counts only as long as the order stays as it is.
 */
#include "text_rules/RegionTable.h"

#include "text_rules/TextRules.h"

using namespace Qt::StringLiterals;

namespace TextRules {

namespace {

// A county entry is cut to this many GBK bytes; no line of the table reaches it.
constexpr int CountyEntryBytes = 20;

} // namespace

// Built once, at the first call, and shared by reference afterwards. Line numbers and codes can
// differ: 0707 is absent, so 广陵区 (0708) is at position 6 and gets the code 0707. 姜堰市 stands twice,
// and dropping one would change the code of 兴化市 from 0906 to 0905.
const QStringList& RegionTable()
{
    // Each city line is followed by the lines of its counties; the order is part of the saved
    // codes (a county is coded by its position under the city, not by the number in its line).
    static const QStringList table = {
        u"01 南京"_s,
        u"0101 玄武区"_s,
        u"0102 白下区"_s,
        u"0103 秦淮区"_s,
        u"0104 建邺区"_s,
        u"0105 鼓楼区"_s,
        u"0106 下关区"_s,
        u"0107 雨花区"_s,
        u"0108 栖霞区"_s,
        u"0109 江宁区"_s,
        u"0110 六合区"_s,
        u"0111 浦口区"_s,
        u"0112 溧水县"_s,
        u"0113 高淳县"_s,
        u"02 无锡"_s,
        u"0201 无锡市"_s,
        u"0202 江阴市"_s,
        u"0203 新区"_s,
        u"0204 宜兴市"_s,
        u"0205 锡山区"_s,
        u"0206 惠山区"_s,
        u"0207 湖滨区"_s,
        u"0208 崇安区"_s,
        u"0209 南长区"_s,
        u"0210 北塘区"_s,
        u"03 徐州"_s,
        u"0301 徐州市"_s,
        u"0302 云龙"_s,
        u"0303 鼓楼"_s,
        u"0304 泉山"_s,
        u"0305 九里"_s,
        u"0306 新沂市"_s,
        u"0307 经济开发区"_s,
        u"0308 邳州市"_s,
        u"0309 睢宁县"_s,
        u"0310 丰县"_s,
        u"0311 沛县"_s,
        u"0312 铜山县"_s,
        u"0313 贾汪区"_s,
        u"04 常州"_s,
        u"0401 金坛市"_s,
        u"0402 常州市"_s,
        u"0403 溧阳市"_s,
        u"0404 武进区"_s,
        u"0405 天宁区"_s,
        u"0406 钟楼区"_s,
        u"0407 新北"_s,
        u"0408 戚墅堰区"_s,
        u"05 苏州"_s,
        u"0501 苏州市"_s,
        u"0502 张家港市"_s,
        u"0503 常熟市"_s,
        u"0504 太仓市"_s,
        u"0505 昆山市"_s,
        u"0506 吴江市"_s,
        u"0507 吴中区"_s,
        u"0508 相城区"_s,
        u"0509 平江区"_s,
        u"0510 沧浪区"_s,
        u"0511 金阊区"_s,
        u"0512 高新区、虎丘区"_s,
        u"0513 苏州工业园区"_s,
        u"06 南通"_s,
        u"0601 南通市"_s,
        u"0602 海安县"_s,
        u"0603 如皋市"_s,
        u"0604 如东县"_s,
        u"0605 通州市"_s,
        u"0606 海门市"_s,
        u"0607 启东市"_s,
        u"0608 崇川区"_s,
        u"0609 港闸区"_s,
        u"0610 南通经济技术开发区"_s,
        u"07 扬州"_s,
        u"0701 扬州市"_s,
        u"0702 宝应县"_s,
        u"0703 高邮市"_s,
        u"0704 江都市"_s,
        u"0705 仪征市"_s,
        u"0706 邗江区"_s,
        u"0708 广陵区"_s,
        u"0709 维扬区"_s,
        u"08 镇江"_s,
        u"0801 镇江市"_s,
        u"0802 丹阳市"_s,
        u"0803 句容市"_s,
        u"0804 扬中市"_s,
        u"0805 丹徒区"_s,
        u"0806 京口"_s,
        u"0807 润州"_s,
        u"09 泰州"_s,
        u"0901 泰州市"_s,
        u"0902 靖江市"_s,
        u"0903 泰兴市"_s,
        u"0904 姜堰市"_s,
        u"0905 姜堰市"_s,
        u"0906 兴化市"_s,
        u"0907 高港区"_s,
        u"10 连云港"_s,
        u"1001 连云港市"_s,
        u"1002 赣榆县"_s,
        u"1003 东海县"_s,
        u"1004 灌云县"_s,
        u"1005 灌南县"_s,
        u"1006 新浦区"_s,
        u"1007 海州区"_s,
        u"1008 连云区"_s,
        u"1009 连云港开发区"_s,
        u"11 淮安"_s,
        u"1101 淮安市"_s,
        u"1102 经济开发区"_s,
        u"1103 金湖县"_s,
        u"1104 盱眙县"_s,
        u"1105 洪泽县"_s,
        u"1106 涟水县"_s,
        u"1107 清河区"_s,
        u"1108 青浦区"_s,
        u"1109 淮阴区"_s,
        u"1110 楚州区"_s,
        u"12 盐城"_s,
        u"1201 盐城市"_s,
        u"1202 大丰市"_s,
        u"1203 东台市"_s,
        u"1204 射阳县"_s,
        u"1205 阜宁县"_s,
        u"1206 滨海县"_s,
        u"1207 响水县"_s,
        u"1208 建湖县"_s,
        u"1209 亭湖区"_s,
        u"1210 盐都区"_s,
        u"1211 盐城经济开发区"_s,
        u"13 宿迁"_s,
        u"1301 宿迁市"_s,
        u"1302 宿豫区"_s,
        u"1303 沭阳县"_s,
        u"1304 泗阳县"_s,
        u"1305 泗洪县"_s,
    };
    return table;
}

const QStringList& CityNames()
{
    static const QStringList names = [] {
        QStringList result;
        for (const QString& line : RegionTable()) {
            // A space as the third character marks a city line: "01 南京" has one, "0101 玄武区" has a
            // 0 there. The size check comes first because at(2) needs three characters, and it
            // also rules out an empty name.
            if (line.size() > 3 && line.at(2) == u' ')
                result.append(line.mid(3));
        }
        return result;
    }();
    return names;
}

QStringList CountyEntries(const QString& cityCode, const QString& cityName)
{
    const QStringList& table = RegionTable();
    const QString cityLine = cityCode + u' ' + cityName;
    // Without an equal line the scan starts at the very first line, which then ends it at once
    // unless that line happens to begin with the code.
    const qsizetype found = table.indexOf(cityLine);
    QStringList entries;
    for (qsizetype at = found < 0 ? 0 : found + 1; at < table.size(); ++at) {
        const QString& line = table.at(at);
        // The first foreign prefix ends the scan, so a city's counties must stand together right
        // after its line: "02 无锡" ends the block of 南京. The last city's block ends with the table.
        if (line.left(2) != cityCode)
            break;
        // The longest entry, " 南通经济技术开发区", takes 1 + 9 * 2 = 19 bytes. One more Chinese character
        // would make 21, and GbkLeft would drop it.
        entries.append(GbkLeft(line.mid(4), CountyEntryBytes));
    }
    return entries;
}

// Positions count from zero, so AreaCode(0, 0) is "0101" and AreaCode(0, -1) is "0100". PadNumber
// keeps the last two digits: position 99 becomes 100 and then "00", the same as none, so only -1
// to 98 stay distinct. Widening to qint64 before adding 1 avoids an int overflow.
QString AreaCode(int cityIndex, int countyIndex)
{
    const QString zero = u"0"_s;
    return PadNumber(2, true, zero, qint64(cityIndex) + 1) +
           PadNumber(2, true, zero, qint64(countyIndex) + 1);
}

} // namespace TextRules
