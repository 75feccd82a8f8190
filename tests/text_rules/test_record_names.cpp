/*
 * Checks two rules on names in tables of sample rows: when two record names count as the same, and
 * which file name is left of a stored attachment path. Qt Test runs each _data slot first and then
 * the slot of the same name once per row, so the two must be renamed together.
 */
#include "text_rules/RecordNames.h"

#include <QTest>

using namespace Qt::StringLiterals;

class RecordNamesTest : public QObject
{
    Q_OBJECT

private slots:
    void comparesNames_data();
    void comparesNames();
    void namesAttachment_data();
    void namesAttachment();
};

void RecordNamesTest::comparesNames_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("equal") << u"itemName"_s << u"itemName"_s << true;
    QTest::newRow("ASCII capitals folded") << u"Drainage"_s << u"drainAGE"_s << true;
    QTest::newRow("different lengths") << u"itemName"_s << u"itemNames"_s << false;
    // Only A-Z fold: a name spelt with a Latin-1 or a full-width capital is another record.
    QTest::newRow("Latin-1 capital not folded") << u"\u00C9tat"_s << u"\u00E9tat"_s << false;
    QTest::newRow("full-width capital not folded") << u"\uFF21"_s << u"\uFF41"_s << false;
    // "@" and "[" stand just before "A" and just after "Z", and "`" and "{" lie 32 above them. A
    // folding range one too wide at either end would make this pair equal.
    QTest::newRow("characters next to the capitals") << u"@["_s << u"`{"_s << false;
    QTest::newRow("Chinese equal") << u"项目"_s << u"项目"_s << true;
}

void RecordNamesTest::comparesNames()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(TextRules::SameRecordName(a, b), same);
    // The folded form is the key of an index: equal exactly when the names match.
    QCOMPARE(TextRules::FoldRecordName(a) == TextRules::FoldRecordName(b), same);
}

void RecordNamesTest::namesAttachment_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("file");
    QTest::newRow("plain") << u"report.pdf"_s << u"report.pdf"_s;
    QTest::newRow("folder part") << u"../../etc/passwd"_s << u"passwd"_s;
    QTest::newRow("backslashes of a desktop system") << u"C:\\资料\\图纸.dwg"_s << u"图纸.dwg"_s;
    // The name starts after the last separator of either kind, here the slash, so "b" goes too.
    QTest::newRow("both separators") << u"a\\b/c"_s << u"c"_s;
    // What is left after the slash is ".", which names a folder and not a file, so the result is
    // empty.
    QTest::newRow("dot") << u"x/."_s << QString();
    QTest::newRow("dot dot") << u".."_s << QString();
    QTest::newRow("trailing separator") << u"folder/"_s << QString();
    QTest::newRow("dots inside a name") << u"..report"_s << u"..report"_s;
}

void RecordNamesTest::namesAttachment()
{
    QFETCH(QString, stored);
    QFETCH(QString, file);
    QCOMPARE(TextRules::AttachmentFileName(stored), file);
}

QTEST_APPLESS_MAIN(RecordNamesTest)
#include "test_record_names.moc"
