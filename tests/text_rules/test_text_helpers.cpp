/*
 * Checks the text helpers: trimming, splitting, lengths and cuts in GBK bytes, number padding, and
 * writing and reading dates. Most checks come in pairs, a _data slot that fills a table and a slot
 * of the same name that Qt Test runs once for each row. The GBK count is also compared with Qt's
 * converter over a whole range of characters, and refused dates are recognised by the Failure they
 * throw.
 */
#include "text_rules/TextRules.h"

#include <QStringEncoder>
#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;

class TextHelpersTest : public QObject
{
    Q_OBJECT

private slots:
    void trims_data();
    void trims();
    void splitsText_data();
    void splitsText();
    void splitEmptiesTheListFirst();
    void countsGbkBytes_data();
    void countsGbkBytes();
    void countsEveryCharacterAsTheConverterWrites();
    void cutsToGbkBytes_data();
    void cutsToGbkBytes();
    void padsNumber_data();
    void padsNumber();
    void writesDates_data();
    void writesDates();
    void readsDate_data();
    void readsDate();
    void refusesDate_data();
    void refusesDate();
};

void TextHelpersTest::trims_data()
{
    // The column names and types must match those that QFETCH asks for in the test slot, as they
    // are looked up at run time.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("trimmed");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("blanks") << u"  a b  "_s << u"a b"_s;
    // Codes 1 and 31 are trimmed like the blank and the line breaks, so the rule is wider than
    // spaces and tabs. The rows below show where it ends: code 33, U+00A0 and U+3000 stay.
    QTest::newRow("control characters and line breaks") << u"\r\n\t\x01x\x1f\r\n"_s << u"x"_s;
    QTest::newRow("only control characters") << u"\t\r\n \x1f"_s << QString();
    QTest::newRow("code 33 stays") << u"!a!"_s << u"!a!"_s;
    QTest::newRow("ideographic space stays") << u"\u3000名\u3000"_s << u"\u3000名\u3000"_s;
    QTest::newRow("no-break space stays") << u"\u00a0x"_s << u"\u00a0x"_s;
    QTest::newRow("inner breaks stay") << u" a\r\nb "_s << u"a\r\nb"_s;
}

void TextHelpersTest::trims()
{
    QFETCH(QString, text);
    QFETCH(QString, trimmed);
    QCOMPARE(TextRules::Trim(text), trimmed);
    // A text is blank exactly when trimming leaves nothing, so the two helpers must agree on which
    // characters count.
    QCOMPARE(TextRules::IsBlank(text), trimmed.isEmpty());
}

void TextHelpersTest::splitsText_data()
{
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("complete");
    // Even an empty text gives one entry. That entry is empty, and an empty entry anywhere makes
    // the result false while the list is still filled.
    QTest::newRow("empty text") << u";"_s << QString() << QStringList{QString()} << false;
    QTest::newRow("one name") << u";"_s << u"a.doc"_s << QStringList{u"a.doc"_s} << true;
    QTest::newRow("two names") << u";"_s << u"a.doc;b.pdf"_s << QStringList{u"a.doc"_s, u"b.pdf"_s} << true;
    QTest::newRow("three names trimmed") << u";"_s << u" a.doc ;\tb.pdf; 说明.txt\r\n"_s
                                         << QStringList{u"a.doc"_s, u"b.pdf"_s, u"说明.txt"_s} << true;
    QTest::newRow("separator at the start") << u";"_s << u";a"_s << QStringList{QString(), u"a"_s} << false;
    QTest::newRow("separator at the end") << u";"_s << u"a;"_s << QStringList{u"a"_s, QString()} << false;
    QTest::newRow("two separators in a row")
        << u";"_s << u"a;;b"_s << QStringList{u"a"_s, QString(), u"b"_s} << false;
    // Entries are trimmed before they are judged, so one made of blanks counts as empty.
    QTest::newRow("blank entry") << u";"_s << u"a;  ;b"_s << QStringList{u"a"_s, QString(), u"b"_s} << false;
    QTest::newRow("longer separator") << u"||"_s << u"a||b|c"_s << QStringList{u"a"_s, u"b|c"_s} << true;
    // The first "aa" in "xaaay" starts at index 1 and the search goes on behind it, which leaves
    // "ay". Taken from the right, the split would give "xa" and "y".
    QTest::newRow("overlapping separator taken from the left")
        << u"aa"_s << u"xaaay"_s << QStringList{u"x"_s, u"ay"_s} << true;
    QTest::newRow("exact case") << u"X"_s << u"axbXc"_s << QStringList{u"axb"_s, u"c"_s} << true;
    QTest::newRow("empty separator occurs nowhere")
        << QString() << u" a;b "_s << QStringList{u"a;b"_s} << true;
}

void TextHelpersTest::splitsText()
{
    QFETCH(QString, separator);
    QFETCH(QString, text);
    QFETCH(QStringList, entries);
    QFETCH(bool, complete);
    QStringList list;
    QCOMPARE(TextRules::SplitText(separator, text, list), complete);
    QCOMPARE(list, entries);
}

void TextHelpersTest::splitEmptiesTheListFirst()
{
    // The list starts with entries of its own, so a split that only appended would fail here.
    QStringList list{u"old"_s, u"entries"_s};
    QVERIFY(TextRules::SplitText(u";"_s, u"new"_s, list));
    QCOMPARE(list, QStringList{u"new"_s});
}

void TextHelpersTest::countsGbkBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bytes");
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("ascii") << u"abc 123"_s << 7;
    QTest::newRow("chinese") << u"南京"_s << 4;
    // Five ASCII characters, the blank included, take one byte each and three Chinese ones take
    // two: 5 + 6 = 11.
    QTest::newRow("mixed") << u"0101 玄武区"_s << 11;
    QTest::newRow("full-width punctuation") << u"（市县）："_s << 10;
    QTest::newRow("enumeration comma") << u"高新区、虎丘区"_s << 14;
    QTest::newRow("euro sign is one byte in GBK") << u"€"_s << 1;
    // The emoji is two QChars in the string, yet the pair counts as one byte in total, not one for
    // each half.
    QTest::newRow("outside GBK counts one") << u"😀"_s << 1;
    QTest::newRow("lone surrogate counts one") << QString(QChar(0xd800)) << 1;
    QTest::newRow("control characters") << u"\r\n"_s << 2;
}

void TextHelpersTest::countsGbkBytes()
{
    QFETCH(QString, text);
    QFETCH(int, bytes);
    QCOMPARE(TextRules::GbkLength(text), bytes);
}

// The lengths are counted from a table kept in the program, so that every system counts alike:
// for every character of the Basic Multilingual Plane it must give what the GBK converter that
// the limits were always counted with (ICU's through Qt) writes.
void TextHelpersTest::countsEveryCharacterAsTheConverterWrites()
{
#ifdef Q_OS_WIN
    QSKIP("Qt's GBK converter on Windows is the system's code page 936, not the converter the table was taken from");
#endif
    QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    if (!encoder.isValid())
        QSKIP("this Qt has no GBK converter");
    int differing = 0;
    QString first;
    for (char32_t code = 0x80; code <= 0xFFFF; ++code) {
        // Surrogates are no characters on their own, so there is nothing to compare with the
        // converter.
        if (code >= 0xD800 && code <= 0xDFFF)
            continue;
        const QString character{QChar(char16_t(code))};
        const QByteArray written = encoder.encode(character);
        // Only a two-byte result counts as two. A character that the converter cannot write counts
        // as one, the same rule as in the rows for text outside GBK.
        const int expected = written.size() == 2 ? 2 : 1;
        if (TextRules::GbkLength(character) != expected) {
            // The old value of the counter is tested, so only the first difference is kept for the
            // message, as four hexadecimal digits such as U+00E9. The loop goes on to count the
            // rest and gives one verdict at the end.
            if (differing++ == 0)
                first = u"U+%1"_s.arg(quint32(code), 4, 16, QChar(u'0'));
        }
    }
    QVERIFY2(differing == 0, qPrintable(u"%1 characters counted otherwise, the first %2"_s.arg(differing).arg(first)));
}

void TextHelpersTest::cutsToGbkBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("fits") << u"ab"_s << 10 << u"ab"_s;
    QTest::newRow("ascii cut") << u"abcdef"_s << 4 << u"abcd"_s;
    QTest::newRow("whole chinese characters") << u"玄武区"_s << 4 << u"玄武"_s;
    // Two characters take 4 bytes and the third would need 6, so the cut stops at 4 and leaves one
    // byte unused.
    QTest::newRow("never half a character") << u"玄武区"_s << 5 << u"玄武"_s;
    // "a" takes one byte and the next character would bring the sum to 3, over the limit of 2. The
    // cut ends there and does not go on to the "b", which would still fit.
    QTest::newRow("mixed") << u"a玄b"_s << 2 << u"a"_s;
    QTest::newRow("exact") << u"a玄b"_s << 4 << u"a玄b"_s;
    // The pair counts one byte, so "a" and the emoji reach the limit of 2 together, although the
    // prefix holds three QChars.
    QTest::newRow("surrogate pair kept whole") << u"a😀b"_s << 2 << u"a😀"_s;
    QTest::newRow("surrogate pair not split") << u"😀"_s << 0 << QString();
    QTest::newRow("zero bytes") << u"abc"_s << 0 << QString();
    // A limit below zero acts as zero.
    QTest::newRow("negative bytes") << u"abc"_s << -3 << QString();
}

void TextHelpersTest::cutsToGbkBytes()
{
    QFETCH(QString, text);
    QFETCH(int, bytes);
    QFETCH(QString, prefix);
    QCOMPARE(TextRules::GbkLeft(text, bytes), prefix);
}

void TextHelpersTest::padsNumber_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<QString>("fill");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one digit") << 2 << true << u"0"_s << qint64(7) << u"07"_s;
    QTest::newRow("two digits") << 2 << true << u"0"_s << qint64(13) << u"13"_s;
    QTest::newRow("zero") << 2 << true << u"0"_s << qint64(0) << u"00"_s;
    // Cutting keeps the last characters, so 123 in width 2 loses its leading 1.
    QTest::newRow("cut to the right") << 2 << true << u"0"_s << qint64(123) << u"23"_s;
    QTest::newRow("not cut") << 2 << false << u"0"_s << qint64(123) << u"123"_s;
    QTest::newRow("minus one as it is") << 2 << true << u"0"_s << qint64(-1) << u"-1"_s;
    // The sign is part of the text that is padded: "-1" has two characters, and the one missing
    // goes before the minus.
    QTest::newRow("negative padded") << 3 << true << u"0"_s << qint64(-1) << u"0-1"_s;
    // The fill is repeated once for each missing character, not until the width is reached: 4 - 1
    // = 3 times "ab". The padded result is 7 long and is not cut back, although cutting is on.
    QTest::newRow("long fill repeated whole") << 4 << true << u"ab"_s << qint64(7) << u"ababab7"_s;
    QTest::newRow("empty fill") << 4 << true << QString() << qint64(7) << u"7"_s;
    QTest::newRow("largest value cut")
        << 2 << true << u"0"_s << std::numeric_limits<qint64>::max() << u"07"_s;
    // This value has no positive counterpart in qint64, so code that negated it first to write the
    // digits would overflow.
    QTest::newRow("smallest value") << 2 << false << u"0"_s << std::numeric_limits<qint64>::min()
                                    << u"-9223372036854775808"_s;
    // The last two characters are kept as for any long number, so the minus is lost with the front
    // digits.
    QTest::newRow("smallest value cut")
        << 2 << true << u"0"_s << std::numeric_limits<qint64>::min() << u"08"_s;
    QTest::newRow("zero width cut") << 0 << true << u"0"_s << qint64(5) << QString();
}

void TextHelpersTest::padsNumber()
{
    QFETCH(int, width);
    QFETCH(bool, cut);
    QFETCH(QString, fill);
    QFETCH(qint64, value);
    QFETCH(QString, expected);
    QCOMPARE(TextRules::PadNumber(width, cut, fill, value), expected);
}

void TextHelpersTest::writesDates_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("compact");
    QTest::newRow("leading zeros") << QDate(2008, 1, 5) << u"2008-01-05"_s << u"20080105"_s;
    QTest::newRow("two-digit parts") << QDate(2020, 12, 31) << u"2020-12-31"_s << u"20201231"_s;
    QTest::newRow("leap day") << QDate(2012, 2, 29) << u"2012-02-29"_s << u"20120229"_s;
    // The year is filled up to four digits in both forms, so that the parts keep their places.
    QTest::newRow("small year") << QDate(987, 6, 7) << u"0987-06-07"_s << u"09870607"_s;
}

void TextHelpersTest::writesDates()
{
    QFETCH(QDate, date);
    QFETCH(QString, text);
    QFETCH(QString, compact);
    QCOMPARE(TextRules::DateText(date), text);
    QCOMPARE(TextRules::CompactDateText(date), compact);
    // Reading the written form must give the same date back, the year below 1000 included.
    QCOMPARE(TextRules::ReadDateText(text), date);
}

void TextHelpersTest::readsDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date");
    QTest::newRow("stored form") << u"2008-12-05"_s << QDate(2008, 12, 5);
    // Reading is looser than writing: month and day may have one digit, while the year needs four,
    // as the refused rows show.
    QTest::newRow("one-digit month and day") << u"2008-1-5"_s << QDate(2008, 1, 5);
    QTest::newRow("time of day ignored") << u"2008-12-05 13:45:10"_s << QDate(2008, 12, 5);
    QTest::newRow("short time of day") << u"2008-12-05 0:00"_s << QDate(2008, 12, 5);
    QTest::newRow("blanks around") << u" 2008-12-05 "_s << QDate(2008, 12, 5);
    QTest::newRow("leap day") << u"2012-02-29"_s << QDate(2012, 2, 29);
}

void TextHelpersTest::readsDate()
{
    QFETCH(QString, text);
    QFETCH(QDate, date);
    QCOMPARE(TextRules::ReadDateText(text), date);
}

void TextHelpersTest::refusesDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("impossible day") << u"2008-02-30"_s;
    QTest::newRow("no leap day") << u"2009-02-29"_s;
    QTest::newRow("month 13") << u"2008-13-01"_s;
    QTest::newRow("day 0") << u"2008-01-00"_s;
    QTest::newRow("compact form") << u"20081205"_s;
    QTest::newRow("other separator") << u"2008/12/05"_s;
    QTest::newRow("day first") << u"05-12-2008"_s;
    QTest::newRow("two-digit year") << u"08-12-05"_s;
    QTest::newRow("three-digit day") << u"2008-12-005"_s;
    QTest::newRow("missing day") << u"2008-12"_s;
    QTest::newRow("trailing text") << u"2008-12-05x"_s;
    QTest::newRow("trailing word after blank") << u"2008-12-05 later"_s;
    // The time of day is dropped from the result but must still be a possible one, so hour 25
    // refuses the whole text.
    QTest::newRow("impossible time") << u"2008-12-05 25:00"_s;
    QTest::newRow("letters") << u"abc"_s;
}

void TextHelpersTest::refusesDate()
{
    QFETCH(QString, text);
    try {
        TextRules::ReadDateText(text);
        // Reached only when no exception came. QFAIL records the failure and returns from the
        // slot.
        QFAIL("the text was read as a date");
    } catch (const Failure& failure) {
        // The message quotes the text exactly as it was given, so the row "2008-12-05x" expects
        // '2008-12-05x' is not a valid date.
        QCOMPARE(failure.message(), u"'"_s + text + u"' is not a valid date"_s);
    }
}

QTEST_GUILESS_MAIN(TextHelpersTest)
#include "test_text_helpers.moc"
