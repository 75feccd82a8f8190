// The rule that a declaration's folder name and the export's proposed file name share: a name
// makes one entry of a folder, never a path, and never splits a line of the saved-files list.
#include "storage/NameLength.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestOneName : public QObject
{
    Q_OBJECT

private slots:
    void oneEntryOfAFolder_data();
    void oneEntryOfAFolder();
};

void TestOneName::oneEntryOfAFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("oneName");
    QTest::addColumn<QString>("madeOne"); // AsOneName

    QTest::newRow("Chinese with blanks and dots") << u"太湖 水厂.改造"_s << true << u"太湖 水厂.改造"_s;
    QTest::newRow("three dots") << u"..."_s << true << u"..."_s;
    QTest::newRow("dot") << u"."_s << false << u"."_s;
    QTest::newRow("dot dot") << u".."_s << false << u".."_s;
    QTest::newRow("slash") << u"a/b"_s << false << u"a_b"_s;
    QTest::newRow("backslash") << u"a\\b"_s << false << u"a_b"_s;
    QTest::newRow("line break") << u"a\nb"_s << false << u"a_b"_s;
    QTest::newRow("tab") << u"a\tb"_s << false << u"a_b"_s;
    QTest::newRow("DEL") << u"a\x7f"_s << false << u"a_"_s;
    QTest::newRow("NUL") << QString(u"a\0b"_s) << false << u"a_b"_s;
    QTest::newRow("full-width slash is a character like any") << u"a／b"_s << true << u"a／b"_s;
}

void TestOneName::oneEntryOfAFolder()
{
    QFETCH(QString, name);
    QFETCH(bool, oneName);
    QFETCH(QString, madeOne);
    QCOMPARE(Storage::IsOneName(name), oneName);
    QCOMPARE(Storage::AsOneName(name), madeOne);
}

QTEST_GUILESS_MAIN(TestOneName)
#include "test_one_name.moc"
