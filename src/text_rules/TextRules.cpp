#include "text_rules/TextRules.h"

#include "text_rules/GbkCodes.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

using namespace Qt::StringLiterals;

namespace TextRules {

namespace {

// ---------------------------------------------------------------------------------------------
// Decimal digits of a double

// A finite, non-zero magnitude as decimal digits: value = 0.d1d2d3... * 10^pointPosition,
// i.e. `pointPosition` digits stand before the decimal point (negative or zero: that many zeros
// follow the point first). `digits` has no leading and no trailing zeros.
struct DecimalDigits
{
    bool negative = false;
    std::string digits;
    int pointPosition = 0;

    bool isZero() const { return digits.empty(); }
};

// The exact decimal expansion of a finite double (every double is a finite binary fraction, so
// its expansion ends; 767 digits after the first cover the longest one).
DecimalDigits ExactDigits(double value)
{
    DecimalDigits result;
    if (value == 0 || !std::isfinite(value))
        return result;
    result.negative = std::signbit(value);
    std::array<char, 800> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value),
                                            std::chars_format::scientific, 767);
    if (error != std::errc())
        return result;
    // "d.ddd...e±xx"
    const std::string text(buffer.data(), end);
    const std::size_t ePos = text.find('e');
    std::string digits;
    for (std::size_t i = 0; i < ePos; ++i) {
        if (text[i] != '.')
            digits += text[i];
    }
    const int exponent = std::stoi(text.substr(ePos + 1));
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    result.digits = digits;
    result.pointPosition = exponent + 1;
    return result;
}

// Rounds half up so that at most `count` digits remain (`count` may be zero or negative: then
// the result is either zero or a single 1 at the first dropped position's upper neighbour).
// The position of the kept digits is given relative to the first digit.
void RoundHalfUpToDigits(DecimalDigits& number, int count)
{
    if (number.isZero() || count >= int(number.digits.size()))
        return;
    if (count < 0) {
        number.digits.clear();
        return;
    }
    const bool up = number.digits[std::size_t(count)] >= '5';
    number.digits.resize(std::size_t(count));
    if (up) {
        int at = count - 1;
        while (at >= 0 && number.digits[std::size_t(at)] == '9') {
            number.digits[std::size_t(at)] = '0';
            --at;
        }
        if (at >= 0) {
            ++number.digits[std::size_t(at)];
        } else {
            // All kept digits were nines (or none was kept): the carry makes a new leading 1.
            number.digits.insert(number.digits.begin(), '1');
            ++number.pointPosition;
        }
    }
    while (!number.digits.empty() && number.digits.back() == '0')
        number.digits.pop_back();
}

// The value with at most 15 significant digits, rounded half up on its exact decimal expansion.
DecimalDigits SignificantDigits15(double value)
{
    DecimalDigits number = ExactDigits(value);
    RoundHalfUpToDigits(number, 15);
    return number;
}

QString ToQString(const std::string& ascii)
{
    return QString::fromLatin1(ascii.data(), qsizetype(ascii.size()));
}

// ---------------------------------------------------------------------------------------------
// GBK byte counting

int GbkCharLength(QStringView character)
{
    // GBK writes a character in one or two bytes; whatever it cannot represent becomes a single
    // replacement byte (a lone surrogate and a character beyond the Basic Multilingual Plane too).
    return character.size() == 1 && IsGbkDoubleByte(character.front().unicode()) ? 2 : 1;
}

// The number of UTF-16 units of the character at `at`: 2 for a complete surrogate pair.
qsizetype CharacterSize(const QString& text, qsizetype at)
{
    if (text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
        return 2;
    return 1;
}

bool IsAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

[[noreturn]] void ThrowNotANumber(const QString& text)
{
    throw Failure(u"'%1' is not a valid floating point value"_s.arg(text));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Trimming

QString Trim(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

bool IsBlank(const QString& text)
{
    return Trim(text).isEmpty();
}

// ---------------------------------------------------------------------------------------------
// Number reading

double ReadNumber(const QString& text)
{
    // Only blanks (code 32) are skipped here, not tabs or line breaks.
    qsizetype at = 0;
    qsizetype end = text.size();
    while (at < end && text.at(at) == u' ')
        ++at;
    while (end > at && text.at(end - 1) == u' ')
        --end;

    bool negative = false;
    if (at < end && (text.at(at) == u'+' || text.at(at) == u'-')) {
        negative = text.at(at) == u'-';
        ++at;
    }
    std::string mantissa;
    int integerDigits = 0;
    bool point = false;
    while (at < end && (IsAsciiDigit(text.at(at)) || text.at(at) == u'.')) {
        if (text.at(at) == u'.') {
            if (point)
                ThrowNotANumber(text);
            point = true;
        } else if (!point) {
            ++integerDigits;
        }
        mantissa += char(text.at(at).unicode());
        ++at;
    }
    const bool anyDigit = mantissa.size() > (point ? 1u : 0u);
    // A point without digits is a zero; nothing at all is not a number.
    if (!anyDigit && !point)
        ThrowNotANumber(text);

    std::string exponentText;
    long exponent = 0;
    if (at < end && (text.at(at) == u'E' || text.at(at) == u'e')) {
        ++at;
        bool exponentNegative = false;
        if (at < end && (text.at(at) == u'+' || text.at(at) == u'-')) {
            exponentNegative = text.at(at) == u'-';
            ++at;
        }
        if (at >= end || !IsAsciiDigit(text.at(at)))
            ThrowNotANumber(text);
        while (at < end && IsAsciiDigit(text.at(at))) {
            exponentText += char(text.at(at).unicode());
            // Saturate: far beyond any double's range either way.
            if (exponent < 100000)
                exponent = exponent * 10 + (text.at(at).unicode() - u'0');
            ++at;
        }
        if (exponentNegative) {
            exponentText.insert(exponentText.begin(), '-');
            exponent = -exponent;
        }
    }
    if (at != end)
        ThrowNotANumber(text);
    if (!anyDigit)
        return 0.0;

    // The validated text in ASCII, without its sign (the conversion takes no "+").
    std::string ascii = mantissa;
    if (!exponentText.empty())
        ascii += 'e' + exponentText;
    double value = 0;
    const auto [ptr, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Decide between overflow and underflow by the decimal place of the first significant
        // digit (the point, when there is one, stands at index `integerDigits`).
        const std::size_t first = mantissa.find_first_not_of("0.");
        if (first == std::string::npos)
            return 0.0;
        const long index = long(first);
        const long place = index < integerDigits ? integerDigits - index - 1 : integerDigits - index;
        if (place + exponent > 0)
            ThrowNotANumber(text); // too large for a double
        return 0.0;                // too small: reads as zero
    }
    if (error != std::errc() || ptr != ascii.data() + ascii.size())
        ThrowNotANumber(text);
    if (!std::isfinite(value))
        ThrowNotANumber(text);
    return negative ? -value : value;
}

std::optional<double> TryReadNumber(const QString& text)
{
    try {
        return ReadNumber(text);
    } catch (const Failure&) {
        return std::nullopt;
    }
}

double Divide(double a, double b)
{
    if (b == 0) {
        if (a == 0 || std::isnan(a))
            throw Failure(u"Invalid floating point operation"_s);
        throw Failure(u"Floating point division by zero"_s);
    }
    return a / b;
}

// ---------------------------------------------------------------------------------------------
// Number texts

QString GeneralNumberText(double value)
{
    if (std::isnan(value))
        return u"NAN"_s;
    if (std::isinf(value))
        return value < 0 ? u"-INF"_s : u"INF"_s;

    const DecimalDigits number = SignificantDigits15(value);
    if (number.isZero())
        return u"0"_s;

    std::string text;
    if (number.negative)
        text += '-';
    const std::string& digits = number.digits;
    const int point = number.pointPosition;
    // Decided after rounding, so that 0.0000999999999999999 is written as 0.0001.
    if (point < -3 || point > 15) {
        text += digits[0];
        if (digits.size() > 1) {
            text += '.';
            text.append(digits, 1);
        }
        text += 'E';
        text += std::to_string(point - 1);
    } else if (point <= 0) {
        text += "0.";
        text.append(std::size_t(-point), '0');
        text += digits;
    } else if (std::size_t(point) >= digits.size()) {
        text += digits;
        text.append(std::size_t(point) - digits.size(), '0');
    } else {
        text.append(digits, 0, std::size_t(point));
        text += '.';
        text.append(digits, std::size_t(point));
    }
    return ToQString(text);
}

namespace {

// The value in hundredths, rounded half up on its 15-significant-digit decimal text (so that
// 2.675, stored as 2.67499999..., gives 268 as typed): the digits without sign, empty for zero.
struct Hundredths
{
    bool negative = false;
    std::string integerPart;
    std::string decimals; // always two digits
};

Hundredths RoundToHundredths(double value)
{
    Hundredths result;
    DecimalDigits number = SignificantDigits15(value);
    // Keep the digits down to the second decimal: pointPosition + 2 of them.
    RoundHalfUpToDigits(number, number.pointPosition + 2);
    if (number.isZero()) {
        result.decimals = "00";
        return result;
    }
    result.negative = number.negative;
    std::string all = number.digits; // digits of value * 100, possibly without trailing zeros
    const int hundredthsDigits = number.pointPosition + 2;
    if (int(all.size()) < hundredthsDigits)
        all.append(std::size_t(hundredthsDigits - int(all.size())), '0');
    if (all.size() < 2)
        all.insert(all.begin(), 2 - all.size(), '0');
    result.integerPart = all.substr(0, all.size() - 2);
    result.decimals = all.substr(all.size() - 2);
    return result;
}

} // namespace

QString FormatFixed2(double value)
{
    if (!std::isfinite(value))
        return GeneralNumberText(value);
    const Hundredths rounded = RoundToHundredths(value);
    std::string text;
    if (rounded.negative)
        text += '-';
    text += rounded.integerPart.empty() ? std::string("0") : rounded.integerPart;
    text += '.';
    text += rounded.decimals;
    return ToQString(text);
}

QString FormatHashes(double value)
{
    if (!std::isfinite(value))
        return GeneralNumberText(value);
    const Hundredths rounded = RoundToHundredths(value);
    std::string decimals = rounded.decimals;
    while (!decimals.empty() && decimals.back() == '0')
        decimals.pop_back();
    if (rounded.integerPart.empty() && decimals.empty())
        return QString();
    std::string text;
    if (rounded.negative)
        text += '-';
    text += rounded.integerPart;
    if (!decimals.empty())
        text += '.' + decimals;
    return ToQString(text);
}

QString PadNumber(int width, bool cut, const QString& fill, qint64 value)
{
    const QString text = QString::number(value);
    if (text.size() > width) {
        if (!cut)
            return text;
        return width > 0 ? text.right(width) : QString();
    }
    QString padded;
    for (qsizetype i = text.size(); i < width; ++i)
        padded += fill;
    return padded + text;
}

// ---------------------------------------------------------------------------------------------
// Lists

bool SplitText(const QString& separator, const QString& text, QStringList& list)
{
    list.clear();
    qsizetype start = 0;
    // An empty separator occurs nowhere: the whole text is one entry.
    if (!separator.isEmpty()) {
        qsizetype found;
        while ((found = text.indexOf(separator, start)) >= 0) {
            list.append(Trim(text.mid(start, found - start)));
            start = found + separator.size();
        }
    }
    list.append(Trim(text.mid(start)));
    for (const QString& entry : std::as_const(list)) {
        if (entry.isEmpty())
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// GBK lengths

int GbkLength(const QString& text)
{
    int length = 0;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype size = CharacterSize(text, at);
        length += GbkCharLength(QStringView(text).mid(at, size));
        at += size;
    }
    return length;
}

QString GbkLeft(const QString& text, int bytes)
{
    // No character takes more than two bytes, so a text of at most bytes / 2 units fits whole.
    if (text.size() <= bytes / 2)
        return text;
    int length = 0;
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype size = CharacterSize(text, at);
        const int charLength = GbkCharLength(QStringView(text).mid(at, size));
        if (length + charLength > bytes)
            break;
        length += charLength;
        at += size;
    }
    return text.left(at);
}

// ---------------------------------------------------------------------------------------------
// Integers and dates

int ReadInteger(const QString& text)
{
    qsizetype at = 0;
    while (at < text.size() && text.at(at) == u' ')
        ++at;
    bool negative = false;
    if (at < text.size() && (text.at(at) == u'+' || text.at(at) == u'-')) {
        negative = text.at(at) == u'-';
        ++at;
    }
    if (at >= text.size())
        throw Failure(u"'%1' is not a valid integer value"_s.arg(text));
    qint64 magnitude = 0;
    constexpr qint64 limit = qint64(std::numeric_limits<int>::max()) + 1;
    for (; at < text.size(); ++at) {
        if (!IsAsciiDigit(text.at(at)))
            throw Failure(u"'%1' is not a valid integer value"_s.arg(text));
        magnitude = magnitude * 10 + (text.at(at).unicode() - u'0');
        if (magnitude > limit)
            throw Failure(u"'%1' is not a valid integer value"_s.arg(text));
    }
    if (!negative && magnitude == limit)
        throw Failure(u"'%1' is not a valid integer value"_s.arg(text));
    return int(negative ? -magnitude : magnitude);
}

QString DateText(const QDate& date)
{
    if (!date.isValid())
        return QString();
    return u"%1-%2-%3"_s.arg(date.year(), 4, 10, QChar(u'0'))
        .arg(date.month(), 2, 10, QChar(u'0'))
        .arg(date.day(), 2, 10, QChar(u'0'));
}

QString CompactDateText(const QDate& date)
{
    if (!date.isValid())
        return QString();
    return u"%1%2%3"_s.arg(date.year(), 4, 10, QChar(u'0'))
        .arg(date.month(), 2, 10, QChar(u'0'))
        .arg(date.day(), 2, 10, QChar(u'0'));
}

namespace {

// Reads `minDigits` to `maxDigits` ASCII digits at `at`; -1 when there are too few or too many.
int ReadDigits(const QString& text, qsizetype& at, int minDigits, int maxDigits)
{
    int value = 0;
    int count = 0;
    while (at < text.size() && IsAsciiDigit(text.at(at))) {
        if (++count > maxDigits)
            return -1;
        value = value * 10 + (text.at(at).unicode() - u'0');
        ++at;
    }
    return count < minDigits ? -1 : value;
}

bool Expect(const QString& text, qsizetype& at, QChar c)
{
    if (at < text.size() && text.at(at) == c) {
        ++at;
        return true;
    }
    return false;
}

// A time of day in 24-hour form: h:mm, h:mm:ss or h:mm:ss.fff.
bool IsTimeOfDay(const QString& text)
{
    qsizetype at = 0;
    const int hour = ReadDigits(text, at, 1, 2);
    if (hour < 0 || hour > 23 || !Expect(text, at, u':'))
        return false;
    const int minute = ReadDigits(text, at, 2, 2);
    if (minute < 0 || minute > 59)
        return false;
    if (Expect(text, at, u':')) {
        const int second = ReadDigits(text, at, 2, 2);
        if (second < 0 || second > 59)
            return false;
        if (Expect(text, at, u'.') && ReadDigits(text, at, 1, 3) < 0)
            return false;
    }
    return at == text.size();
}

} // namespace

QDate ReadDateText(const QString& text)
{
    const QString trimmed = Trim(text);
    qsizetype at = 0;
    const int year = ReadDigits(trimmed, at, 4, 4);
    const bool firstDash = year >= 0 && Expect(trimmed, at, u'-');
    const int month = firstDash ? ReadDigits(trimmed, at, 1, 2) : -1;
    const bool secondDash = month >= 0 && Expect(trimmed, at, u'-');
    const int day = secondDash ? ReadDigits(trimmed, at, 1, 2) : -1;
    bool ok = day >= 0 && QDate::isValid(year, month, day);
    if (ok && at < trimmed.size()) {
        // Only a time of day may follow, after blanks.
        qsizetype timeStart = at;
        while (timeStart < trimmed.size() && trimmed.at(timeStart) == u' ')
            ++timeStart;
        ok = timeStart > at && IsTimeOfDay(trimmed.mid(timeStart));
    }
    if (!ok)
        throw Failure(u"'%1' is not a valid date"_s.arg(text));
    return QDate(year, month, day);
}

} // namespace TextRules
