// The field table against the project's template: a record that the table names and the template
// lacks would be dropped by every save without a trace, and a limit record it lacks would leave
// its input without a limit.
#include "declaration/DeclarationFields.h"
#include "record_store/UnitXML.h"

#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

class TestFieldTable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void recordsAreTheTemplatesInItsOrder();
    void limitRecordsAreInTheTemplate();
    void eachControlOnce();
    void recordsFoundAsTheStoreFindsThem_data();
    void recordsFoundAsTheStoreFindsThem();

private:
    TOperateXML m_template;
};

void TestFieldTable::initTestCase()
{
    QVERIFY2(m_template.LoadFromFile(QStringLiteral(QUORVEL_SOURCE_DIR "/data/Quorvel.xml")),
             qPrintable(m_template.LastError()));
}

void TestFieldTable::recordsAreTheTemplatesInItsOrder()
{
    QStringList names;
    for (int i = 0; i < m_template.Records().Count(); ++i)
        names << m_template.Records().Items(i).Name;
    // Beside the declaration's records, the template holds one that only gives a limit and one
    // that only the load reads.
    const QStringList expected = Declaration::RecordNames() + QStringList{u"PlanningName"_s, u"TableType"_s};
    QCOMPARE(expected, names);
}

void TestFieldTable::limitRecordsAreInTheTemplate()
{
    QStringList names;
    for (int i = 0; i < m_template.Records().Count(); ++i)
        names << m_template.Records().Items(i).Name;
    for (const Declaration::Field& field : Declaration::Fields()) {
        if (!field.limitRecord)
            continue;
        // Looked up as the store looks it up: "ConstructDept" is the record "constructDept".
        const QString record = QString::fromUtf16(field.limitRecord);
        QVERIFY2(names.contains(record, Qt::CaseInsensitive), qPrintable(record));
        QCOMPARE(field.fixedLimit, 0);
    }
}

void TestFieldTable::eachControlOnce()
{
    QSet<QString> seen;
    for (const Declaration::Field& field : Declaration::Fields()) {
        const QString control = QString::fromUtf16(field.control);
        QVERIFY2(!seen.contains(control), qPrintable(control));
        seen.insert(control);
        QCOMPARE(Declaration::FindByControl(control), &field);
    }
}

// Declarations name some records in another case than the save writes them ("Drainage",
// "preCod"); the store finds them all the same, and so must the table.
void TestFieldTable::recordsFoundAsTheStoreFindsThem_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("control");
    QTest::newRow("as written") << u"drainage"_s << u"cbDrainage"_s;
    QTest::newRow("capital first") << u"Drainage"_s << u"cbDrainage"_s;
    QTest::newRow("small first") << u"preCod"_s << u"edtPreCod"_s;
    QTest::newRow("shared by two controls: the first") << u"projectState"_s << u"cbProjectState1"_s;
    QTest::newRow("only the letters A-Z fold") << u"İtemName"_s << QString();
    QTest::newRow("unknown") << u"TableType"_s << QString();
}

void TestFieldTable::recordsFoundAsTheStoreFindsThem()
{
    QFETCH(QString, record);
    QFETCH(QString, control);
    const Declaration::Field* found = Declaration::FindByRecord(record);
    QCOMPARE(found ? QString::fromUtf16(found->control) : QString(), control);
}

QTEST_GUILESS_MAIN(TestFieldTable)
#include "test_field_table.moc"
