// The declaration codec: every coded record read as the window's load reads it (good values, and
// bad ones refused with the load's message), the readers that show an undecodable value as stored,
// and what the save writes read back to what was chosen.
#include "declaration/DeclarationCodec.h"
#include "text_rules/Failure.h"

#include <QTest>

using namespace Qt::StringLiterals;
namespace Codec = Declaration::Codec;
using Declaration::ListId;

namespace {

// A coded record's value as the load reads it, in words, so that one table covers every record.
QString Decode(const QString& record, const QString& stored)
{
    // "none" makes a missing value visible in the table and distinct from a refusal, which is an
    // exception.
    const auto optional = [](std::optional<int> value) { return value ? QString::number(*value) : u"none"_s; };
    // These two records have no "none": the reading gives a number or throws.
    if (record == u"industry" || record == u"drainage")
        return QString::number(Codec::ReadPosition(stored));
    if (record == u"sqType")
        return optional(Codec::ReadApplicationType(stored));
    if (record == u"itemSort")
        return optional(Codec::ReadCategory(stored));
    if (record == u"zxType")
        return Codec::IsPointSource(stored) ? u"point source"_s : u"public welfare"_s;
    if (record == u"itemAreaCity") {
        const Codec::RegionPositions region = Codec::ReadRegion(stored);
        return u"%1,%2"_s.arg(region.city).arg(region.county);
    }
    if (record == u"projectState") {
        // The prefix keeps typed text apart from a list position, and lets an empty stored stage
        // show as "typed:" instead of as nothing.
        const Codec::Stage stage = Codec::ReadStage(stored);
        return stage.item == Codec::StageOther ? u"typed:"_s + stage.typed : QString::number(stage.item);
    }
    if (record == u"finishTime") {
        const std::optional<QDate> date = Codec::ReadDate(stored);
        return date ? date->toString(Qt::ISODate) : u"none"_s;
    }
    // The bar makes empty entries countable: "a.doc||b.pdf" is three entries.
    if (record == u"attach")
        return Codec::ReadAttachments(stored).join(u'|');
    // No row expects this, so a misspelt record name in a table fails instead of passing
    // unnoticed.
    return u"?"_s;
}

} // namespace

// Checks the declaration codec in both directions. Decode turns any record's value into words, and
// it serves both the table of stored texts and the table of values the codec has just written, so
// reading and writing are held to the same rules. The remaining slots cover the Try readers, which
// report an undecodable value without throwing, and CheckReadable, which must accept and refuse by
// field. The slots share no state and can run in any order.
class TestCodec : public QObject
{
    Q_OBJECT

private slots:
    void readsAsTheLoad_data();
    void readsAsTheLoad();
    void showsUndecodableAsStored_data();
    void showsUndecodableAsStored();
    void writtenValuesReadBack_data();
    void writtenValuesReadBack();
    void checksEveryCodedField();
};

// A row fills either `decoded` or `message`. Refusals quote the text that failed, which for
// two-part codes is just the bad half.
void TestCodec::readsAsTheLoad_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("decoded"); // empty: refused
    QTest::addColumn<QString>("message"); // the load's message when refused

    QTest::newRow("industry two digits") << u"industry"_s << u"05"_s << u"5"_s << QString();
    QTest::newRow("industry out of the list still a position") << u"industry"_s << u"99"_s << u"99"_s << QString();
    QTest::newRow("industry in words") << u"industry"_s << u"化工"_s << QString() << u"'化工' is not a valid integer value"_s;
    // Empty is refused here, whereas an empty application type below means that none was chosen.
    QTest::newRow("industry empty") << u"industry"_s << QString() << QString() << u"'' is not a valid integer value"_s;
    // Blanks are not trimmed away at the end: the integer reading allows nothing after the digits.
    QTest::newRow("drainage with a trailing blank") << u"drainage"_s << u"3 "_s << QString() << u"'3 ' is not a valid integer value"_s;
    QTest::newRow("application type") << u"sqType"_s << u"1"_s << u"1"_s << QString();
    QTest::newRow("application type empty: none") << u"sqType"_s << QString() << u"none"_s << QString();
    QTest::newRow("application type in words") << u"sqType"_s << u"一"_s << QString() << u"'一' is not a valid integer value"_s;
    // Two digits for the type, then two for the number counted from 1: "0103" is type 01, number
    // 03, so position 2.
    QTest::newRow("category of type 0") << u"itemSort"_s << u"0103"_s << u"2"_s << QString();
    QTest::newRow("category of type 1") << u"itemSort"_s << u"0206"_s << u"5"_s << QString();
    QTest::newRow("category without its number: none") << u"itemSort"_s << u"01"_s << u"none"_s << QString();
    QTest::newRow("category number blank: none") << u"itemSort"_s << u"01  "_s << u"none"_s << QString();
    QTest::newRow("category number not a number") << u"itemSort"_s << u"01x3"_s << QString() << u"'x3' is not a valid integer value"_s;
    QTest::newRow("table type 1") << u"zxType"_s << u"1"_s << u"point source"_s << QString();
    QTest::newRow("table type 2") << u"zxType"_s << u"2"_s << u"public welfare"_s << QString();
    // The stored text is compared, not its numeric value: "01" is not "1" and so falls to the
    // other type.
    QTest::newRow("table type other: public welfare") << u"zxType"_s << u"01"_s << u"public welfare"_s << QString();
    // Both halves count from 1 in the file and from 0 in the window: "07" gives 6 and "02" gives
    // 1. A half of "00" therefore gives -1, nothing chosen, as in the next row.
    QTest::newRow("region") << u"itemAreaCity"_s << u"0702"_s << u"6,1"_s << QString();
    QTest::newRow("region none") << u"itemAreaCity"_s << u"0000"_s << u"-1,-1"_s << QString();
    QTest::newRow("region city not a number") << u"itemAreaCity"_s << u"x702"_s << QString() << u"'x7' is not a valid integer value"_s;
    QTest::newRow("region county not a number") << u"itemAreaCity"_s << u"07ab"_s << QString() << u"'ab' is not a valid integer value"_s;
    // The missing half is read as an empty number and refused. No chosen county has to be written
    // as "00".
    QTest::newRow("region without county") << u"itemAreaCity"_s << u"07"_s << QString() << u"'' is not a valid integer value"_s;
    QTest::newRow("stage listed") << u"projectState"_s << u"调试阶段"_s << u"3"_s << QString();
    QTest::newRow("stage typed") << u"projectState"_s << u"已完成一期"_s << u"typed:已完成一期"_s << QString();
    // The list's own entry for other stages does not decode to a plain position: it comes back as
    // typed text like any unlisted wording.
    QTest::newRow("stage typed as 其他") << u"projectState"_s << u"其他"_s << u"typed:其他"_s << QString();
    QTest::newRow("stage empty is typed") << u"projectState"_s << QString() << u"typed:"_s << QString();
    QTest::newRow("date") << u"finishTime"_s << u"2010-06-30"_s << u"2010-06-30"_s << QString();
    QTest::newRow("date empty: none") << u"finishTime"_s << QString() << u"none"_s << QString();
    QTest::newRow("date with slashes") << u"finishTime"_s << u"2008/12/05"_s << QString() << u"'2008/12/05' is not a valid date"_s;
    // The form is right but February has no 30th day, so the calendar check refuses it.
    QTest::newRow("date impossible") << u"finishTime"_s << u"2010-02-30"_s << QString() << u"'2010-02-30' is not a valid date"_s;
    QTest::newRow("attachments") << u"attach"_s << u"方案.doc;批文.pdf"_s << u"方案.doc|批文.pdf"_s << QString();
    QTest::newRow("attachments trimmed, empty entries kept")
        << u"attach"_s << u" a.doc ;;b.pdf"_s << u"a.doc||b.pdf"_s << QString();
    // Both slash and backslash end a folder: "../x/a.doc" gives "a.doc" and "C:\y\b.pdf" gives
    // "b.pdf". The entry ".." has no file name left but keeps its place as an empty entry, hence
    // the final bar.
    QTest::newRow("attachment folders of either kind dropped")
        << u"attach"_s << u"../x/a.doc;C:\\y\\b.pdf;.."_s << u"a.doc|b.pdf|"_s << QString();
}

void TestCodec::readsAsTheLoad()
{
    QFETCH(QString, record);
    QFETCH(QString, stored);
    QFETCH(QString, decoded);
    QFETCH(QString, message);
    try {
        const QString read = Decode(record, stored);
        // Reached only when nothing was thrown, so a row that expects a refusal fails here and
        // shows the value that was read.
        QVERIFY2(message.isEmpty(), qPrintable(u"read as "_s + read));
        QCOMPARE(read, decoded);
    } catch (const Failure& failure) {
        // For a row that expects a value `message` is empty, so an unexpected refusal fails here
        // and shows its text.
        QCOMPARE(failure.message(), message);
    }
}

// The paper and the summary table show a code the load would refuse, or one the lists lack, as
// stored (the table) or not at all (the paper's items); they must not throw.
void TestCodec::showsUndecodableAsStored_data()
{
    QTest::addColumn<QString>("stored");
    // -1 cannot stand for "none" in this table, because a stored "-1" is itself a readable
    // position.
    QTest::addColumn<int>("position"); // -100: none
    QTest::addColumn<QString>("industry");

    QTest::newRow("listed") << u"02"_s << 2 << u"纺织/印染"_s;
    QTest::newRow("the last") << u"15"_s << 15 << u"其他"_s;
    // Reading a position does not check it against the list. The last industry is 15, so 16 is
    // still returned and only the text lookup comes back empty.
    QTest::newRow("past the list") << u"16"_s << 16 << QString();
    QTest::newRow("negative") << u"-1"_s << -1 << QString();
    QTest::newRow("words") << u"化工"_s << -100 << QString();
}

void TestCodec::showsUndecodableAsStored()
{
    QFETCH(QString, stored);
    QFETCH(int, position);
    QFETCH(QString, industry);
    const std::optional<int> read = Codec::TryPosition(stored);
    QCOMPARE(read.value_or(-100), position);
    // Also calls the lookup with -100, -1 and 16: a position outside the list must give an empty
    // text, not an error.
    QCOMPARE(Codec::ItemText(ListId::Industry, read.value_or(-100)), industry);

    // The region's parts each on their own: a county that is no number leaves the city.
    const Codec::TryRegionPositions region = Codec::TryRegion(u"07ab"_s);
    QCOMPARE(region.city, std::optional<int>(6));
    QVERIFY(!region.county);
    // The same stored text makes the throwing reader refuse with 'x3' in the first table.
    QCOMPARE(Codec::TryCategory(u"01x3"_s), std::nullopt);
    QCOMPARE(Codec::StoredTableTypeText(u"1"_s), u"点源类"_s);
    QCOMPARE(Codec::StoredTableTypeText(u"2"_s), u"公益类"_s);
    // An unknown table type has no text here, although the load treats everything other than "1"
    // as public welfare.
    QCOMPARE(Codec::StoredTableTypeText(u"0"_s), QString());
}

// What the save writes for a choice, and that the load reads it back as that choice.
void TestCodec::writtenValuesReadBack_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("decoded");

    QTest::newRow("industry first") << u"industry"_s << Codec::WritePosition(ListId::Industry, 0) << u"0"_s;
    QTest::newRow("industry other") << u"industry"_s << Codec::WritePosition(ListId::Industry, 15) << u"15"_s;
    // No choice is written as a number too, and "-1" happens to fill the two characters that the
    // size check below demands.
    QTest::newRow("drainage none chosen") << u"drainage"_s << Codec::WritePosition(ListId::Drainage, -1) << u"-1"_s;
    // The sqType record takes its positions from ListId::ZxType. The zxType record is a different
    // one, written by WriteTableType.
    QTest::newRow("application type") << u"sqType"_s << Codec::WritePosition(ListId::ZxType, 1) << u"1"_s;
    // Position 6 is number 7 in the file, so the stored code has to end in "07" to read back as 6.
    QTest::newRow("category of type 0") << u"itemSort"_s << Codec::WriteCategory(0, 6) << u"6"_s;
    QTest::newRow("category of type 1") << u"itemSort"_s << Codec::WriteCategory(1, 0) << u"0"_s;
    QTest::newRow("point source") << u"zxType"_s << Codec::WriteTableType(true) << u"point source"_s;
    QTest::newRow("public welfare") << u"zxType"_s << Codec::WriteTableType(false) << u"public welfare"_s;
    QTest::newRow("region") << u"itemAreaCity"_s << Codec::WriteRegion(12, 4) << u"12,4"_s;
    // With no county the second half must be "00", which reads back as -1, while city 0 is stored
    // as "01".
    QTest::newRow("region, no county") << u"itemAreaCity"_s << Codec::WriteRegion(0, -1) << u"0,-1"_s;
    // The typed text counts only together with StageOther. For a listed stage the list's wording
    // is stored and the third argument must have no effect.
    QTest::newRow("stage listed") << u"projectState"_s << Codec::WriteStage(u"土建施工阶段"_s, 1, u"ignored"_s) << u"1"_s;
    QTest::newRow("stage typed") << u"projectState"_s << Codec::WriteStage(u"其他"_s, Codec::StageOther, u"二期"_s)
                                 << u"typed:二期"_s;
    // The earliest and latest dates with a four-digit year. Year 1 needs its leading zeros to be
    // read back.
    QTest::newRow("first date") << u"finishTime"_s << Codec::WriteDate(QDate(1, 1, 1)) << u"0001-01-01"_s;
    QTest::newRow("last date") << u"finishTime"_s << Codec::WriteDate(QDate(9999, 12, 31)) << u"9999-12-31"_s;
}

void TestCodec::writtenValuesReadBack()
{
    QFETCH(QString, record);
    QFETCH(QString, written);
    QFETCH(QString, decoded);
    QCOMPARE(Decode(record, written), decoded);
    if (record == u"industry" || record == u"drainage")
        QCOMPARE(written.size(), 2); // as older files hold them: "05"
    // Holds because the rows use positions up to 8. Position 9 would be number 10, written "0110",
    // and would fail this check.
    if (record == u"itemSort")
        QVERIFY2(written.startsWith(u"010") || written.startsWith(u"020"), qPrintable(written));
    // A date that the strict reader rejects becomes an invalid QDate, whose text is empty, so the
    // comparison fails.
    if (record == u"finishTime") // the strict form the summary table takes as a date
        QCOMPARE(Codec::ReadWrittenDate(written).value_or(QDate()).toString(Qt::ISODate), decoded);
}

// The draft's check asks the codec of every field: it refuses exactly what the load refuses.
void TestCodec::checksEveryCodedField()
{
    // Turns CheckReadable's exception into a bool. The control name must be one that FindByControl
    // knows, since its result is dereferenced unchecked.
    const auto readable = [](const char16_t* control, const QString& stored) {
        try {
            Codec::CheckReadable(*Declaration::FindByControl(control), stored);
            return true;
        } catch (const Failure&) {
            return false;
        }
    };
    QVERIFY(readable(u"cbIndustry", u"05"_s));
    QVERIFY(!readable(u"cbIndustry", QString()));
    QVERIFY(!readable(u"cbDrainage", u"x"_s));
    QVERIFY(!readable(u"cbItemAreaCity", u"07"_s));
    // An empty application type is readable, unlike the empty industry above: the check follows
    // each field's own rule for empty values.
    QVERIFY(readable(u"cbZxType", QString()));
    QVERIFY(!readable(u"cbZxType", u"一"_s));
    // A type without a number reads as no category, so it is accepted. The next row has a number
    // part that is not a number.
    QVERIFY(readable(u"cbItemSort1", u"02"_s));
    QVERIFY(!readable(u"cbItemSort", u"01x3"_s));
    QVERIFY(readable(u"dtpFinishTime", QString()));
    QVERIFY(!readable(u"dtpFirstPassTime", u"tomorrow"_s));
    // Free text has no code to decode, so any content passes.
    QVERIFY(readable(u"edtItemName", u"任何文字"_s));
}

QTEST_GUILESS_MAIN(TestCodec)
#include "test_codec.moc"
