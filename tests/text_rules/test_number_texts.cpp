/*
 * Checks the three ways TextRules writes a double: general text with up to 15 significant digits,
 * fixed text with two decimals, and the short form from FormatHashes. Tables give exact texts for
 * chosen values, and a loop over random values sends the general text back through ReadNumber. The
 * last test repeats a few calls under a German locale, which is shared by the whole process and
 * therefore has to be put back afterwards.
 */
#include "text_rules/TextRules.h"

#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTest>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>

using namespace Qt::StringLiterals;

class NumberTextsTest : public QObject
{
    Q_OBJECT

private slots:
    void writesGeneralText_data();
    void writesGeneralText();
    void generalTextReadsBack();
    void formatsTwoDecimals_data();
    void formatsTwoDecimals();
    void ignoresTheUserLocale();
};

void NumberTextsTest::writesGeneralText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    // Reductions as the window computes them: before minus after.
    QTest::newRow("10.3 - 2.1") << 10.3 - 2.1 << u"8.2"_s;
    QTest::newRow("3 - 5") << 3.0 - 5.0 << u"-2"_s;
    QTest::newRow("100 - 100") << 100.0 - 100.0 << u"0"_s;
    // The sum is stored as 0.30000000000000004. Rounding to 15 significant digits hides the
    // difference, and the trailing zeros are then dropped.
    QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << u"0.3"_s;
    QTest::newRow("trailing zero dropped") << 12.50 << u"12.5"_s;
    QTest::newRow("zero before the point") << 0.5 << u"0.5"_s;
    QTest::newRow("whole number") << 3.0 << u"3"_s;
    QTest::newRow("negative zero") << -0.0 << u"0"_s;
    QTest::newRow("one third") << 1.0 / 3.0 << u"0.333333333333333"_s;
    QTest::newRow("two thirds rounds up") << 2.0 / 3.0 << u"0.666666666666667"_s;
    // The half is held exactly in the double, so this is a true tie. It goes away from zero;
    // rounding half to even would give 100000000000000.
    QTest::newRow("tie at the 15th digit rounds up") << 100000000000000.5 << u"100000000000001"_s;
    QTest::newRow("negative tie rounds away from zero") << -100000000000000.5 << u"-100000000000001"_s;
    QTest::newRow("fifteen integer digits") << 999999999999999.0 << u"999999999999999"_s;
    // Rounding to 15 digits gives 1000000000000000, which has sixteen integer digits. The choice
    // between fixed and exponent form therefore depends on the rounded value.
    QTest::newRow("rounding carries into a sixteenth digit") << 999999999999999.9 << u"1E15"_s;
    QTest::newRow("sixteen integer digits") << 1234567890123456.0 << u"1.23456789012346E15"_s;
    QTest::newRow("large") << 1.5e20 << u"1.5E20"_s;
    QTest::newRow("smallest fixed") << 0.0001 << u"0.0001"_s;
    QTest::newRow("fixed with many decimals") << 0.00012345 << u"0.00012345"_s;
    QTest::newRow("just below 0.0001") << 0.00009999 << u"9.999E-5"_s;
    // Before rounding the value is below 0.0001 and would take the exponent form; 15 digits turn
    // it into 0.0001, which is written fixed.
    QTest::newRow("rounds up to 0.0001") << 9.9999999999999995e-5 << u"0.0001"_s;
    QTest::newRow("exponent form") << 1e-5 << u"1E-5"_s;
    QTest::newRow("negative exponent form") << -2.5e-7 << u"-2.5E-7"_s;
    QTest::newRow("smallest double") << std::numeric_limits<double>::denorm_min()
                                     << u"4.94065645841247E-324"_s;
    // Rounded up at the 15th digit, this text names a number above the largest double, so it
    // cannot be read back as a finite value.
    QTest::newRow("largest double") << std::numeric_limits<double>::max() << u"1.79769313486232E308"_s;
}

void NumberTextsTest::writesGeneralText()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(TextRules::GeneralNumberText(value), expected);
}

// Random values over the whole range of magnitudes: the text reads back as the value to 15
// significant digits, and as the same double that a correctly rounded 15-digit text gives.
void NumberTextsTest::generalTextReadsBack()
{
    // The fixed seed gives the same values on each run, so a failure can be repeated.
    QRandomGenerator random(20080105);
    for (int i = 0; i < 20000; ++i) {
        double value;
        if (i % 2 == 0) {
            // Any finite double, by its bits.
            quint64 bits;
            // Bit patterns for infinity and NaN, about one in 2048, are drawn again because they
            // have no number text to read back.
            do {
                bits = random.generate64();
                std::memcpy(&value, &bits, sizeof value);
            } while (!std::isfinite(value));
        } else {
            // Random bits spread over some 600 powers of ten and seldom hit the fixed form. These
            // values stay between 1e-25 and 1e26, since bounded leaves out its upper end.
            const double mantissa = 1.0 + random.generateDouble() * 9.0;
            const int exponent = random.bounded(-25, 26);
            value = (random.bounded(2) ? -1.0 : 1.0) * mantissa * std::pow(10.0, exponent);
        }
        const QString text = TextRules::GeneralNumberText(value);
        const double back = TextRules::ReadNumber(text);
        const QString context = u"value %1, text %2"_s.arg(value, 0, 'g', 17).arg(text);
        // Half a unit in the 15th digit is at most 5e-15 of the value, reached when the leading
        // digits are near 1.0. The bound is a hair wider.
        QVERIFY2(std::fabs(back - value) <= 5.0000001e-15 * std::fabs(value), qPrintable(context));
        QVERIFY2(back == QString::number(value, 'g', 15).toDouble(), qPrintable(context));
        QVERIFY2(!text.contains(u'e') && !text.contains(u'+'), qPrintable(context));
        QVERIFY2(TextRules::GeneralNumberText(back) == text, qPrintable(context));
    }
}

void NumberTextsTest::formatsTwoDecimals_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("fixed");
    // This column drops what the fixed one keeps: the zero before the point, trailing zeros, and
    // the whole text when the rounded value is zero.
    QTest::addColumn<QString>("hashes");
    QTest::newRow("whole number") << u"5"_s << u"5.00"_s << u"5"_s;
    QTest::newRow("half") << u"0.5"_s << u"0.50"_s << u".5"_s;
    QTest::newRow("half without zero") << u".5"_s << u"0.50"_s << u".5"_s;
    QTest::newRow("trailing zero") << u"5.10"_s << u"5.10"_s << u"5.1"_s;
    QTest::newRow("hundred") << u"100"_s << u"100.00"_s << u"100"_s;
    QTest::newRow("third decimal 5 raises") << u"12.345"_s << u"12.35"_s << u"12.35"_s;
    QTest::newRow("eighth") << u"0.125"_s << u"0.13"_s << u".13"_s;
    // The double nearest to 2.675 is slightly below it, so rounding the stored value would give
    // 2.67. The expected 2.68 needs rounding on the decimal digits.
    QTest::newRow("as typed, not as stored") << u"2.675"_s << u"2.68"_s << u"2.68"_s;
    QTest::newRow("as typed, below one") << u"1.005"_s << u"1.01"_s << u"1.01"_s;
    QTest::newRow("third decimal 4 drops") << u"12.344"_s << u"12.34"_s << u"12.34"_s;
    QTest::newRow("zero") << u"0"_s << u"0.00"_s << QString();
    QTest::newRow("zero with decimals") << u"0.00"_s << u"0.00"_s << QString();
    QTest::newRow("lone point") << u"."_s << u"0.00"_s << QString();
    QTest::newRow("rounds to zero") << u"0.004"_s << u"0.00"_s << QString();
    QTest::newRow("rounds to one hundredth") << u"0.005"_s << u"0.01"_s << u".01"_s;
    QTest::newRow("carry through nines") << u"9.995"_s << u"10.00"_s << u"10"_s;
    QTest::newRow("carry into hundreds") << u"99.999"_s << u"100.00"_s << u"100"_s;
    QTest::newRow("negative") << u"-0.5"_s << u"-0.50"_s << u"-.5"_s;
    QTest::newRow("negative rounds away from zero") << u"-12.345"_s << u"-12.35"_s << u"-12.35"_s;
    // The sign is decided after rounding: -0.004 becomes zero and must not be written as -0.00.
    QTest::newRow("negative rounding to zero has no sign") << u"-0.004"_s << u"0.00"_s << QString();
    QTest::newRow("large") << u"123456789.125"_s << u"123456789.13"_s << u"123456789.13"_s;
    // 1e20 does not fit a 64-bit integer, so the value cannot be scaled to whole hundredths in
    // one.
    QTest::newRow("exponent") << u"1e20"_s << u"100000000000000000000.00"_s << u"100000000000000000000"_s;
    QTest::newRow("tiny") << u"1e-10"_s << u"0.00"_s << QString();
}

void NumberTextsTest::formatsTwoDecimals()
{
    QFETCH(QString, typed);
    QFETCH(QString, fixed);
    QFETCH(QString, hashes);
    const double value = TextRules::ReadNumber(typed);
    QCOMPARE(TextRules::FormatFixed2(value), fixed);
    QCOMPARE(TextRules::FormatHashes(value), hashes);
}

// A user locale with a decimal comma and a dot for thousands changes none of the texts.
void NumberTextsTest::ignoresTheUserLocale()
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Takes effect where the system has that locale.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    // A failed QCOMPARE returns early, so only a scope guard is sure to put both locales back
    // before another test runs.
    const auto restore = qScopeGuard([&] {
        QLocale::setDefault(previous);
        std::setlocale(LC_NUMERIC, "C");
    });
    QCOMPARE(TextRules::ReadNumber(u"1234.5"_s), 1234.5);
    QVERIFY(!TextRules::TryReadNumber(u"1234,5"_s));
    QCOMPARE(TextRules::GeneralNumberText(1234.5), u"1234.5"_s);
    QCOMPARE(TextRules::GeneralNumberText(1.5e-7), u"1.5E-7"_s);
    QCOMPARE(TextRules::FormatFixed2(1234.5), u"1234.50"_s);
    QCOMPARE(TextRules::FormatHashes(1234.5), u"1234.5"_s);
}

QTEST_GUILESS_MAIN(NumberTextsTest)
#include "test_number_texts.moc"
