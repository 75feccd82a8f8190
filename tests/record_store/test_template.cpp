#include "record_store/UnitXML.h"
#include "support/StoreTesting.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace StoreTesting;

namespace {

QString templatePath()
{
    return QStringLiteral(QUORVEL_SOURCE_DIR "/data/Quorvel.xml");
}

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
    static const QList<Expected> records = {
        {u"applyTime"_s, 0, {}},
        {u"itemName"_s, 50, {}},
        {u"itemTakeDept"_s, 50, {}},
        {u"artMan"_s, 50, {}},
        {u"itemPrincipal"_s, 50, {}},
        {u"principalTel"_s, 50, {}},
        {u"principalPhone"_s, 50, {}},
        {u"principalEmail"_s, 50, {}},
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
        {u"keyTechnic"_s, 2000, {}},
        {u"itemContentSize"_s, 2000, {}},
        {u"itemBegainTime"_s, 0, {}},
        {u"finishTime"_s, 0, {}},
        {u"constructDept"_s, 50, {}},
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
        {u"otherBenefit"_s, 100, {}},
        {u"pollgovInvest"_s, 0, {}},
        {u"protgovInvest"_s, 0, {}},
        {u"licenceId"_s, 0, {}},
        {u"checkDept"_s, 50, {}},
        {u"itemBackground"_s, 2000, {}},
        {u"phaseFruit"_s, 0, {}},
        {u"bankProvide"_s, 0, {}},
        {u"pollselfPrepare"_s, 0, {}},
        {u"protselfPrepare"_s, 0, {}},
        {u"PreCod"_s, 0, {}},
        {u"envBenefit"_s, 1000, {}},
        {u"planProjectName"_s, 0, {}},
        {u"attach"_s, 0, {}},
        {u"PlanningName"_s, 8, {}},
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
    void holdsOnlyTheseRecordsInOrder();
    void savesAndReloadsUnchanged();

private:
    TOperateXML m_store;
};

void TestTemplate::initTestCase()
{
    QVERIFY2(m_store.LoadFromFile(templatePath()), qPrintable(m_store.LastError()));
    QVERIFY(readAll(templatePath()).startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"));
}

void TestTemplate::holdsEachRecordOnce_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint32>("limit");
    QTest::addColumn<QString>("value");
    for (const Expected& record : expectedRecords())
        QTest::newRow(qPrintable(record.name)) << record.name << record.limit << record.value;
}

void TestTemplate::holdsEachRecordOnce()
{
    QFETCH(QString, name);
    QFETCH(qint32, limit);
    QFETCH(QString, value);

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
    QCOMPARE(m_store.GetMaxLength(name), limit);
    QCOMPARE(m_store.GetValue(name), value);
}

void TestTemplate::answersTheWindowsLookups_data()
{
    QTest::addColumn<QString>("lookup");
    QTest::addColumn<qint32>("limit");

    // Names that the window spells with other capitals than the record.
    QTest::newRow("ConstructDept") << u"ConstructDept"_s << 50;
    QTest::newRow("ProjectState") << u"ProjectState"_s << 1000;
    QTest::newRow("Drainage") << u"Drainage"_s << 0;
    QTest::newRow("preCod") << u"preCod"_s << 0;
}

void TestTemplate::answersTheWindowsLookups()
{
    QFETCH(QString, lookup);
    QFETCH(qint32, limit);

    int found = 0;
    for (int i = 0; i < m_store.Records().Count(); ++i)
        found += m_store.Records().Items(i).Name.toLower() == lookup.toLower();
    QCOMPARE(found, 1);
    QCOMPARE(m_store.GetMaxLength(lookup), limit);
}

void TestTemplate::holdsOnlyTheseRecordsInOrder()
{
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
    TOperateXML reread;
    QVERIFY2(reread.LoadFromFile(path), qPrintable(reread.LastError()));
    QCOMPARE(snapshot(reread), snapshot(m_store));
}

QTEST_GUILESS_MAIN(TestTemplate)
#include "test_template.moc"
