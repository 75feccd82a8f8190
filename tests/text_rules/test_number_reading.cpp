/*
 * Checks how TextRules turns text into doubles and integers and how it divides. Qt Test pairs a
 * test slot with the slot of the same name ending in _data: that one fills a table, and the test
 * then runs once per row and fetches the columns by name. Accepted input is compared with an
 * expected value. Refused input must throw a Failure whose message matches to the letter, so a
 * changed wording breaks these tests too.
 */
#include "text_rules/TextRules.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

class NumberReadingTest : public QObject
{
    Q_OBJECT

private slots:
    void readsNumber_data();
    void readsNumber();
    void refusesText_data();
    void refusesText();
    void readsDigitsExactly();
    void divides_data();
    void divides();
    void refusesDivision_data();
    void refusesDivision();
    void readsInteger_data();
    void readsInteger();
    void refusesInteger_data();
    void refusesInteger();
};

void NumberReadingTest::readsNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");
    QTest::newRow("integer") << u"5"_s << 5.0;
    QTest::newRow("decimals") << u"10.3"_s << 10.3;
    QTest::newRow("leading point") << u".5"_s << 0.5;
    QTest::newRow("trailing point") << u"12."_s << 12.0;
    // A point without a digit on either side still reads as 0, though a sign alone or an exponent
    // alone is refused.
    QTest::newRow("lone point") << u"."_s << 0.0;
    QTest::newRow("signed lone point") << u"-."_s << 0.0;
    QTest::newRow("plus sign") << u"+7.25"_s << 7.25;
    QTest::newRow("minus sign") << u"-2"_s << -2.0;
    QTest::newRow("blanks around") << u"  3.5  "_s << 3.5;
    QTest::newRow("exponent") << u"1.5E3"_s << 1500.0;
    QTest::newRow("small exponent letter") << u"2e-2"_s << 0.02;
    QTest::newRow("exponent with plus") << u"2e+2"_s << 200.0;
    QTest::newRow("leading zeros") << u"007"_s << 7.0;
    QTest::newRow("zero") << u"0"_s << 0.0;
    QTest::newRow("largest double") << u"1.7976931348623157e308"_s << std::numeric_limits<double>::max();
    // Too small a magnitude becomes 0, whereas too large a one is refused, as the overflow rows of
    // refusesText_data show.
    QTest::newRow("below the smallest double reads 0") << u"1e-400"_s << 0.0;
    // 0.001e311 is 1e308 and fits, although the exponent 311 alone is beyond a double. The range
    // has to be judged on the whole value: 0.01e311 is 1e309 and is refused.
    QTest::newRow("large after the point shifts") << u"0.001e311"_s << 1e308;
    QTest::newRow("negative below the smallest double") << u"-1e-400"_s << 0.0;
    // 1e-12 times 1e-300 is 1e-312, below the smallest normal double but still held as a
    // subnormal, so it must not become 0.
    QTest::newRow("tiny but representable") << u"0.000000000001e-300"_s << 1e-312;
}

void NumberReadingTest::readsNumber()
{
    QFETCH(QString, text);
    QFETCH(double, expected);
    QCOMPARE(TextRules::ReadNumber(text), expected);
    // QCOMPARE allows two doubles a tiny relative difference but compares the optionals with ==,
    // so this line demands the exact double.
    QCOMPARE(TextRules::TryReadNumber(text), std::optional<double>(expected));
}

void NumberReadingTest::refusesText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks only") << u"   "_s;
    QTest::newRow("sign only") << u"-"_s;
    QTest::newRow("second point") << u"1.2.3"_s;
    QTest::newRow("two points in a row") << u"12.."_s;
    QTest::newRow("letter") << u"12a"_s;
    QTest::newRow("comma") << u"1,5"_s;
    QTest::newRow("blank inside") << u"1 2"_s;
    QTest::newRow("two signs") << u"+-1"_s;
    QTest::newRow("tab is not a blank") << u"\t1"_s;
    QTest::newRow("line break is not a blank") << u"1\n"_s;
    QTest::newRow("exponent without digits") << u"1e"_s;
    QTest::newRow("exponent sign without digits") << u"1e-"_s;
    QTest::newRow("exponent alone") << u"e5"_s;
    QTest::newRow("point in exponent") << u"1e2.5"_s;
    QTest::newRow("infinity") << u"inf"_s;
    QTest::newRow("not a number") << u"nan"_s;
    QTest::newRow("hexadecimal") << u"0x10"_s;
    // QChar::isDigit accepts this character, so the reader has to test for the digits 0 to 9
    // themselves.
    QTest::newRow("full-width digit") << u"１"_s;
    QTest::newRow("overflow") << u"1e309"_s;
    QTest::newRow("overflow after the point shifts") << u"0.01e311"_s;
    // The exponent has twenty digits and does not fit 64 bits. It must end in the same refusal and
    // not wrap round to a small number.
    QTest::newRow("huge exponent") << u"1e99999999999999999999"_s;
    QTest::newRow("many digits overflow") << (u"1"_s + QString(400, u'0'));
}

void NumberReadingTest::refusesText()
{
    QFETCH(QString, text);
    try {
        TextRules::ReadNumber(text);
        QFAIL("the text was read as a number");
    } catch (const Failure& failure) {
        // The message quotes the text as given, blanks included.
        QCOMPARE(failure.message(), u"'"_s + text + u"' is not a valid floating point value"_s);
    }
    QCOMPARE(TextRules::TryReadNumber(text), std::nullopt);
}

void NumberReadingTest::readsDigitsExactly()
{
    // The nearest double to the digits, not a sum of rounded parts.
    QCOMPARE(TextRules::ReadNumber(u"0.1"_s), 0.1);
    QCOMPARE(TextRules::ReadNumber(u"2.675"_s), 2.675);
    QCOMPARE(TextRules::ReadNumber(u"123456789.123456789"_s), 123456789.123456789);
    // 2^53 + 1 has no double of its own. It lies halfway between 9007199254740992 and
    // 9007199254740994, and the tie goes to the even one, the first.
    QCOMPARE(TextRules::ReadNumber(u"9007199254740993"_s), 9007199254740992.0);
    // The part before the point is 0, so a sign applied to that part alone would be lost.
    QVERIFY(std::signbit(TextRules::ReadNumber(u"-0.5"_s)));
}

void NumberReadingTest::divides_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<double>("expected");
    QTest::newRow("plain") << 10.0 << 4.0 << 2.5;
    QTest::newRow("zero numerator") << 0.0 << 5.0 << 0.0;
    QTest::newRow("negative") << -9.0 << 3.0 << -3.0;
}

void NumberReadingTest::divides()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(double, expected);
    QCOMPARE(TextRules::Divide(a, b), expected);
}

void NumberReadingTest::refusesDivision_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<QString>("message");
    QTest::newRow("by zero") << 5.0 << 0.0 << u"Floating point division by zero"_s;
    QTest::newRow("negative by zero") << -5.0 << 0.0 << u"Floating point division by zero"_s;
    // Negative zero compares equal to 0.0, so it is refused as a zero divisor and does not yield
    // negative infinity.
    QTest::newRow("by negative zero") << 5.0 << -0.0 << u"Floating point division by zero"_s;
    // Zero by zero has a message of its own, so the numerator has to be looked at before the
    // general refusal of a zero divisor.
    QTest::newRow("zero by zero") << 0.0 << 0.0 << u"Invalid floating point operation"_s;
}

void NumberReadingTest::refusesDivision()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(QString, message);
    try {
        TextRules::Divide(a, b);
        QFAIL("the division went through");
    } catch (const Failure& failure) {
        QCOMPARE(failure.message(), message);
    }
}

void NumberReadingTest::readsInteger_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("two-digit code") << u"01"_s << 1;
    QTest::newRow("zero") << u"00"_s << 0;
    QTest::newRow("plain") << u"13"_s << 13;
    QTest::newRow("leading blanks") << u"  7"_s << 7;
    QTest::newRow("plus") << u"+5"_s << 5;
    QTest::newRow("minus") << u"-1"_s << -1;
    QTest::newRow("largest") << u"2147483647"_s << std::numeric_limits<int>::max();
    // The magnitude 2147483648 is one more than the largest int, so the digits cannot be collected
    // in a positive int and negated afterwards.
    QTest::newRow("smallest") << u"-2147483648"_s << std::numeric_limits<int>::min();
    // Fifteen characters for a small value: overflow cannot be judged by length, and leading zeros
    // do not mean octal, which would give 34.
    QTest::newRow("many leading zeros") << u"000000000000042"_s << 42;
}

void NumberReadingTest::readsInteger()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(TextRules::ReadInteger(text), expected);
}

void NumberReadingTest::refusesInteger_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks") << u"  "_s;
    QTest::newRow("sign only") << u"-"_s;
    // Blanks are accepted before an integer but not after it, unlike ReadNumber, which takes them
    // on both sides.
    QTest::newRow("trailing blank") << u"7 "_s;
    QTest::newRow("decimal") << u"1.0"_s;
    QTest::newRow("letter") << u"0a"_s;
    QTest::newRow("hexadecimal") << u"0x10"_s;
    QTest::newRow("too large") << u"2147483648"_s;
    QTest::newRow("too small") << u"-2147483649"_s;
    QTest::newRow("far too large") << u"99999999999999999999"_s;
    QTest::newRow("full-width digit") << u"１"_s;
}

void NumberReadingTest::refusesInteger()
{
    QFETCH(QString, text);
    try {
        TextRules::ReadInteger(text);
        QFAIL("the text was read as an integer");
    } catch (const Failure& failure) {
        QCOMPARE(failure.message(), u"'"_s + text + u"' is not a valid integer value"_s);
    }
}

QTEST_GUILESS_MAIN(NumberReadingTest)
#include "test_number_reading.moc"
