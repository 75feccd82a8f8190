/*
 * Checks the shipped template against a table of expected records. The template is loaded once
 * into m_store, and the tests then read that one store instead of loading it again. The table from
 * expectedRecords serves twice: as data rows that check each record's uniqueness, limit and
 * initial value, and as a list that fixes the names and their order. The remaining tests look up
 * limits under the window's spellings, measure long values against the limits, and compare the
 * store with a saved and reloaded copy.
 */
#include "record_store/UnitXML.h"
#include "support/StoreTesting.h"
#include "text_rules/TextRules.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace StoreTesting;

namespace {

QString templatePath()
{
    return QStringLiteral(QUORVEL_SOURCE_DIR "/data/Quorvel.xml");
}

// One row of the table. A limit of 0 means unlimited, and an empty value means that the template
// leaves the record blank.
struct Expected
{
    QString name;
    qint32 limit;
    QString value;
};

// Every record that a declaration has, in the order in which the save command writes them, then
// the two that only the start-up and the load read; limits are those the window's inputs need.
const QList<Expected>& expectedRecords()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The position of a row matters: holdsOnlyTheseRecordsInOrder compares the names one by
    // one, so a record added to the template needs its row at the same place here.
    static const QList<Expected> records = {
        {u"applyTime"_s, 0, {}},
        {u"itemName"_s, 200, {}},
        {u"itemTakeDept"_s, 100, {}},
        {u"artMan"_s, 50, {}},
        {u"itemPrincipal"_s, 50, {}},
        {u"principalTel"_s, 50, {}},
        {u"principalPhone"_s, 50, {}},
        {u"principalEmail"_s, 100, {}},
        {u"principalFax"_s, 50, {}},
        {u"industry"_s, 0, {}},
        {u"Otherindustry"_s, 0, {}},
        {u"drainage"_s, 0, {}},
        {u"itemAreaCity"_s, 0, {}},
        {u"itemSort"_s, 0, {}},
        {u"projectReadyDone"_s, 0, {}},
        {u"investReadyDone"_s, 0, {}},
        {u"projectState"_s, 1000, {}},
        {u"firstPassTime"_s, 0, {}},
        {u"researchPassTime"_s, 0, {}},
        {u"invest"_s, 0, {}},
        {u"factInvest"_s, 0, {}},
        {u"declareBonus"_s, 0, {}},
        {u"keyTechnic"_s, 4000, {}},
        {u"itemContentSize"_s, 4000, {}},
        {u"itemBegainTime"_s, 0, {}},
        {u"finishTime"_s, 0, {}},
        {u"constructDept"_s, 100, {}},
        {u"zxType"_s, 0, u"1"_s},
        {u"sqType"_s, 0, {}},
        {u"aftCod"_s, 0, {}},
        {u"cleCod"_s, 0, {}},
        {u"preSo"_s, 0, {}},
        {u"aftSo"_s, 0, {}},
        {u"cleSo"_s, 0, {}},
        {u"preNh"_s, 0, {}},
        {u"aftNh"_s, 0, {}},
        {u"cleNh"_s, 0, {}},
        {u"otherBenefit"_s, 2000, {}},
        {u"pollgovInvest"_s, 0, {}},
        {u"protgovInvest"_s, 0, {}},
        {u"licenceId"_s, 0, {}},
        {u"checkDept"_s, 100, {}},
        {u"itemBackground"_s, 4000, {}},
        {u"phaseFruit"_s, 0, {}},
        {u"bankProvide"_s, 0, {}},
        {u"pollselfPrepare"_s, 0, {}},
        {u"protselfPrepare"_s, 0, {}},
        {u"PreCod"_s, 0, {}},
        {u"envBenefit"_s, 2000, {}},
        {u"planProjectName"_s, 0, {}},
        {u"attach"_s, 0, {}},
        {u"PlanningName"_s, 200, {}},
        {u"TableType"_s, 0, u"点源类"_s},
    };
    return records;
}

} // namespace

class TestTemplate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void holdsEachRecordOnce_data();
    void holdsEachRecordOnce();
    void answersTheWindowsLookups_data();
    void answersTheWindowsLookups();
    void realValuesFitTheLimits_data();
    void realValuesFitTheLimits();
    void holdsOnlyTheseRecordsInOrder();
    void savesAndReloadsUnchanged();

private:
    // Filled by initTestCase, which Qt Test runs first; if that fails, the test functions do not
    // run against an empty store.
    TOperateXML m_store;
};

void TestTemplate::initTestCase()
{
    QVERIFY2(m_store.LoadFromFile(templatePath()), qPrintable(m_store.LastError()));
    // Loading alone would not show how the file begins. The prefix must match exactly, line feed
    // included, so a different encoding name or a line ending of "\r\n" fails here.
    QVERIFY(readAll(templatePath()).startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"));
}

void TestTemplate::holdsEachRecordOnce_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint32>("limit");
    QTest::addColumn<QString>("value");
    // The record name is also the row's tag, so a failure report says which record is wrong.
    for (const Expected& record : expectedRecords())
        QTest::newRow(qPrintable(record.name)) << record.name << record.limit << record.value;
}

void TestTemplate::holdsEachRecordOnce()
{
    QFETCH(QString, name);
    QFETCH(qint32, limit);
    QFETCH(QString, value);

    // Two counts, because names are also looked up without regard to capitals. If the template
    // held both "PreCod" and "preCod", the row PreCod would give exact = 1 but folded = 2 and
    // fail.
    int exact = 0, folded = 0;
    for (int i = 0; i < m_store.Records().Count(); ++i) {
        const TXMLRecord& record = m_store.Records().Items(i);
        exact += record.Name == name;
        folded += record.Name.toLower() == name.toLower();
        if (record.Name == name)
            QVERIFY2(!record.Description.isEmpty(), "every record says what it holds");
    }
    QCOMPARE(exact, 1);
    QCOMPARE(folded, 1);
    // Asked only after the counts have shown that a single record can answer to this name,
    // whatever its capitals.
    QCOMPARE(m_store.GetMaxLength(name), limit);
    QCOMPARE(m_store.GetValue(name), value);
}

void TestTemplate::answersTheWindowsLookups_data()
{
    QTest::addColumn<QString>("lookup");
    QTest::addColumn<qint32>("limit");

    // Names that the window spells with other capitals than the record.
    QTest::newRow("ConstructDept") << u"ConstructDept"_s << 100;
    QTest::newRow("ProjectState") << u"ProjectState"_s << 1000;
    QTest::newRow("Drainage") << u"Drainage"_s << 0;
    QTest::newRow("preCod") << u"preCod"_s << 0;
}

void TestTemplate::answersTheWindowsLookups()
{
    QFETCH(QString, lookup);
    QFETCH(qint32, limit);

    // The count shows that the record exists, whatever GetMaxLength returns: "preCod" must match
    // one record, PreCod, even though its expected limit is 0.
    int found = 0;
    for (int i = 0; i < m_store.Records().Count(); ++i)
        found += m_store.Records().Items(i).Name.toLower() == lookup.toLower();
    QCOMPARE(found, 1);
    QCOMPARE(m_store.GetMaxLength(lookup), limit);
}

// Limits count GBK bytes, two per Chinese character. Each limited record takes a long value of the
// kind real declarations hold.
void TestTemplate::realValuesFitTheLimits_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("value");
    QTest::newRow("plan name") << u"PlanningName"_s << u"江苏省太湖流域水环境综合治理总体方案（2021年修编）暨“十四五”生态环境保护规划"_s;
    QTest::newRow("project name")
        << u"itemName"_s << u"江苏省盐城市大丰区某某化工园区污水处理厂提标改造及尾水生态湿地净化与中水回用工程（一期）"_s;
    QTest::newRow("responsible unit") << u"itemTakeDept"_s << u"江苏省某某环保科技股份有限公司苏州工业园区分公司"_s;
    QTest::newRow("construction unit") << u"ConstructDept"_s << u"中国石油化工股份有限公司金陵分公司炼油运行二部"_s;
    QTest::newRow("acceptance unit") << u"checkDept"_s << u"江苏省生态环境厅太湖流域水环境综合治理办公室"_s;
    // Twelve characters at two bytes each make 24, under the limit of 50.
    QTest::newRow("legal person, a long name") << u"artMan"_s << u"阿卜杜热合曼·买买提艾力"_s;
    // ASCII takes one byte per character, so this address needs 56 of its 100 bytes.
    QTest::newRow("e-mail") << u"principalEmail"_s << u"environment.protection.office@jiangsu-environment.gov.cn"_s;
    // 1800 characters make 3600 bytes of the 4000 allowed; the 900 in the next row make 1800 of
    // 2000.
    QTest::newRow("key technology, a page") << u"keyTechnic"_s << QString(1800, u'工');
    QTest::newRow("benefit, half a page") << u"envBenefit"_s << QString(900, u'减');
}

void TestTemplate::realValuesFitTheLimits()
{
    QFETCH(QString, record);
    QFETCH(QString, value);
    const int limit = m_store.GetMaxLength(record);
    // A limit of 0 sets no bound, so it passes for a value of any length.
    QVERIFY2(limit == 0 || TextRules::GbkLength(value) <= limit,
             qPrintable(u"%1 bytes under a limit of %2"_s.arg(TextRules::GbkLength(value)).arg(limit)));
}

void TestTemplate::holdsOnlyTheseRecordsInOrder()
{
    // Catches what the per-record test cannot: a record in the template that has no row in the
    // table, or two records that changed places.
    QStringList expected;
    for (const Expected& record : expectedRecords())
        expected << record.name;
    QStringList names;
    for (int i = 0; i < m_store.Records().Count(); ++i)
        names << m_store.Records().Items(i).Name;
    QCOMPARE(names, expected);
}

void TestTemplate::savesAndReloadsUnchanged()
{
    QTemporaryDir temp;
    const QString path = temp.filePath(u"declaration.xml"_s);
    QVERIFY2(m_store.SaveToFile(path), qPrintable(m_store.LastError()));
    // A fresh store, so that its snapshot can come only from the saved file and not from values
    // still held in m_store.
    TOperateXML reread;
    QVERIFY2(reread.LoadFromFile(path), qPrintable(reread.LastError()));
    QCOMPARE(snapshot(reread), snapshot(m_store));
}

QTEST_GUILESS_MAIN(TestTemplate)
#include "test_template.moc"
