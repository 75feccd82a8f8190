/*
 * Checks the fixed region table and what TextRules derives from it: the city names, the county
 * entries of a city, and four-digit area codes. Indexes count from 0 and codes from 01, so the
 * tests add one when they go from an index to a code. CountyEntries finds a city by its code and
 * name together and takes the lines after it as long as their first two digits stay the same.
 */
#include "text_rules/RegionTable.h"
#include "text_rules/TextRules.h"

#include <QTest>

using namespace Qt::StringLiterals;

class RegionTableTest : public QObject
{
    Q_OBJECT

private slots:
    void tableHasItsFixedLines();
    void everyLineHasItsForm();
    void countiesOfCity_data();
    void countiesOfCity();
    void unknownCityGivesNothing_data();
    void unknownCityGivesNothing();
    void codesArea_data();
    void codesArea();
};

void RegionTableTest::tableHasItsFixedLines()
{
    const QStringList& table = TextRules::RegionTable();
    // 13 city lines and 124 county lines; the counts in countiesOfCity_data add up to the same
    // 124.
    QCOMPARE(table.size(), 137);
    QCOMPARE(table.first(), u"01 南京"_s);
    QCOMPARE(table.at(1), u"0101 玄武区"_s);
    QCOMPARE(table.last(), u"1305 泗洪县"_s);
    QVERIFY(table.contains(u"0512 高新区、虎丘区"_s));
    QVERIFY(table.contains(u"0610 南通经济技术开发区"_s));
    QVERIFY(!table.contains(u"0707 广陵区"_s));
    // The order matters: a city's place in this list, plus one, is its code, so moving a name
    // would change stored meanings of codes such as 0102.
    QCOMPARE(TextRules::CityNames(),
             (QStringList{u"南京"_s, u"无锡"_s, u"徐州"_s, u"常州"_s, u"苏州"_s, u"南通"_s, u"扬州"_s,
                          u"镇江"_s, u"泰州"_s, u"连云港"_s, u"淮安"_s, u"盐城"_s, u"宿迁"_s}));
}

// City lines "NN name" in city order, each followed by its "NNxx name" county lines.
void RegionTableTest::everyLineHasItsForm()
{
    const QStringList& table = TextRules::RegionTable();
    int cities = 0;
    QString cityCode;
    for (const QString& line : table) {
        // The third character tells the two kinds of line apart: a blank after a two-digit city
        // code, a digit inside a four-digit county code.
        if (line.at(2) == u' ') {
            ++cities;
            // The expected code comes from the running count, so a gap, a repeated city or a
            // changed order fails at the next comparison.
            cityCode = TextRules::PadNumber(2, true, u"0"_s, cities);
            QCOMPARE(line, cityCode + u' ' + TextRules::CityNames().at(cities - 1));
        } else {
            // A county line has to stand under its own city. Before the first city line cityCode
            // is empty, so a county at the top of the table fails here.
            QCOMPARE(line.left(2), cityCode);
            QVERIFY2(line.at(0).isDigit() && line.at(2).isDigit() && line.at(3).isDigit() &&
                         line.at(4) == u' ',
                     qPrintable(line));
            QVERIFY2(line.size() > 5 && line.at(5) != u' ', qPrintable(line));
        }
    }
    QCOMPARE(cities, 13);
}

void RegionTableTest::countiesOfCity_data()
{
    QTest::addColumn<int>("cityIndex");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    // Each entry keeps the blank that separates code and name, because it is the line from its
    // fifth character on: 0101 玄武区 gives the name with one blank before it.
    QTest::newRow("南京 stops at 无锡") << 0 << 13 << u" 玄武区"_s << u" 高淳县"_s;
    QTest::newRow("无锡") << 1 << 10 << u" 无锡市"_s << u" 北塘区"_s;
    QTest::newRow("徐州") << 2 << 13 << u" 徐州市"_s << u" 贾汪区"_s;
    QTest::newRow("常州") << 3 << 8 << u" 金坛市"_s << u" 戚墅堰区"_s;
    QTest::newRow("苏州") << 4 << 13 << u" 苏州市"_s << u" 苏州工业园区"_s;
    QTest::newRow("南通") << 5 << 10 << u" 南通市"_s << u" 南通经济技术开发区"_s;
    QTest::newRow("扬州") << 6 << 8 << u" 扬州市"_s << u" 维扬区"_s;
    QTest::newRow("镇江") << 7 << 7 << u" 镇江市"_s << u" 润州"_s;
    QTest::newRow("泰州") << 8 << 7 << u" 泰州市"_s << u" 高港区"_s;
    QTest::newRow("连云港") << 9 << 9 << u" 连云港市"_s << u" 连云港开发区"_s;
    QTest::newRow("淮安") << 10 << 10 << u" 淮安市"_s << u" 楚州区"_s;
    QTest::newRow("盐城") << 11 << 11 << u" 盐城市"_s << u" 盐城经济开发区"_s;
    // No further city line ends this scan, so it has to stop at the end of the table.
    QTest::newRow("宿迁 stops at the end") << 12 << 5 << u" 宿迁市"_s << u" 泗洪县"_s;
}

void RegionTableTest::countiesOfCity()
{
    QFETCH(int, cityIndex);
    QFETCH(int, count);
    QFETCH(QString, first);
    QFETCH(QString, last);
    const QString code = TextRules::PadNumber(2, true, u"0"_s, cityIndex + 1);
    const QStringList entries = TextRules::CountyEntries(code, TextRules::CityNames().at(cityIndex));
    QCOMPARE(entries.size(), count);
    QCOMPARE(entries.first(), first);
    QCOMPARE(entries.last(), last);
    for (const QString& entry : entries) {
        QVERIFY2(entry.startsWith(u' ') && entry.at(1) != u' ', qPrintable(entry));
        // Counted in GBK bytes, not characters: the entry for 南通经济技术开发区 has one blank and nine
        // two-byte characters, 19 bytes in all.
        QVERIFY(TextRules::GbkLength(entry) <= 20);
    }
}

void RegionTableTest::unknownCityGivesNothing_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("no city selected") << u"00"_s << QString() << QStringList();
    // No line equals 02 南京, so the scan starts at the first line. That begins with 01, not 02, and
    // the result stays empty.
    QTest::newRow("name of another city") << u"02"_s << u"南京"_s << QStringList();
    // Without an equal line the scan begins at the first line, the city line of 南京, whose
    // first two characters end it unless the code is 01; then it takes that line from its fifth
    // character on and runs into 南京's counties.
    QTest::newRow("first city's code with another name")
        << u"01"_s << u"无锡"_s
        << QStringList{u"京"_s,      u" 玄武区"_s, u" 白下区"_s, u" 秦淮区"_s, u" 建邺区"_s,
                       u" 鼓楼区"_s, u" 下关区"_s, u" 雨花区"_s, u" 栖霞区"_s, u" 江宁区"_s,
                       u" 六合区"_s, u" 浦口区"_s, u" 溧水县"_s, u" 高淳县"_s};
}

void RegionTableTest::unknownCityGivesNothing()
{
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QStringList, entries);
    QCOMPARE(TextRules::CountyEntries(code, name), entries);
}

void RegionTableTest::codesArea_data()
{
    QTest::addColumn<int>("cityIndex");
    QTest::addColumn<int>("countyIndex");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("entry");
    // Both halves of the code are index plus one, written with two digits: city 0 and county 1
    // give 01 and 02.
    QTest::newRow("南京 白下区") << 0 << 1 << u"0102"_s << u" 白下区"_s;
    QTest::newRow("宿迁 泗洪县") << 12 << 4 << u"1305"_s << u" 泗洪县"_s;
    // 扬州 has no line 0707: its seventh and eighth counties are coded by position.
    QTest::newRow("扬州 广陵区 by position") << 6 << 6 << u"0707"_s << u" 广陵区"_s;
    QTest::newRow("扬州 维扬区 by position") << 6 << 7 << u"0708"_s << u" 维扬区"_s;
    // 泰州 lists 姜堰市 twice; only the position tells them apart.
    QTest::newRow("泰州 first 姜堰市") << 8 << 3 << u"0904"_s << u" 姜堰市"_s;
    QTest::newRow("泰州 second 姜堰市") << 8 << 4 << u"0905"_s << u" 姜堰市"_s;
    // An index of -1 means no selection and becomes 00 by the same sum, so city 3 without a county
    // gives 0400.
    QTest::newRow("no county") << 3 << -1 << u"0400"_s << QString();
    QTest::newRow("nothing selected") << -1 << -1 << u"0000"_s << QString();
}

void RegionTableTest::codesArea()
{
    QFETCH(int, cityIndex);
    QFETCH(int, countyIndex);
    QFETCH(QString, code);
    QFETCH(QString, entry);
    QCOMPARE(TextRules::AreaCode(cityIndex, countyIndex), code);
    // Rows without a county have nothing to look up, and with a city index of -1 the at() call
    // below would be out of range.
    if (countyIndex >= 0) {
        const QStringList entries =
            TextRules::CountyEntries(code.left(2), TextRules::CityNames().at(cityIndex));
        // value() gives an empty string past the end, so a list that is too short fails the
        // comparison where at() would assert.
        QCOMPARE(entries.value(countyIndex), entry);
    }
}

QTEST_GUILESS_MAIN(RegionTableTest)
#include "test_region_table.moc"
