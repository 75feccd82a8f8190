#pragma once

#include "text_rules/Failure.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

// The text and number rules of the declaration window, as plain functions.
// Errors are thrown as Failure with the user-facing message text.
namespace TextRules {

// The text without its leading and trailing characters of code 32 or less
// (blanks, control characters and line breaks).
QString Trim(const QString& text);
// Empty after trimming.
bool IsBlank(const QString& text);

// The number reading: blanks (code 32) at either end, an optional sign, digits with at most one
// decimal point, an optional exponent (E or e, optional sign, digits), then the end. A lone point
// reads as 0. Anything else throws Failure("'<text>' is not a valid floating point value").
double ReadNumber(const QString& text);
std::optional<double> TryReadNumber(const QString& text);

// a / b, throwing Failure("Floating point division by zero") for b == 0 and
// Failure("Invalid floating point operation") for 0 / 0.
double Divide(double a, double b);

// The general number text: at most 15 significant digits (half up at the 15th), no trailing zeros,
// "-" before negatives, "0" for zero; exponent form ("1E-5") below 0.0001 in magnitude or with more
// than 15 integer digits.
QString GeneralNumberText(double value);

// The format "0.00": rounded half up on the decimal digits to two decimals, at least one digit
// before the point and exactly two after it (12.345 -> "12.35", 0.5 -> "0.50").
QString FormatFixed2(double value);
// The format "#.##": as "0.00" but without trailing zeros, without the point when no decimals are
// left and without a zero before the point (0.5 -> ".5", 5.10 -> "5.1"); 0 at two decimals -> "".
QString FormatHashes(double value);

// The value in decimal; longer than `width`: its rightmost `width` characters when `cut`, else
// unchanged; shorter: `fill` prepended (width - length) times, whatever the length of `fill`.
QString PadNumber(int width, bool cut, const QString& fill, qint64 value);

// Splits `text` at every occurrence of `separator` (exact, may be longer than one character) into
// `list` (emptied first), each part trimmed; the rest after the last separator is appended even
// when empty. True when no entry is empty.
bool SplitText(const QString& separator, const QString& text, QStringList& list);

// The length of the text in GBK bytes, as length limits count it (a Chinese character counts two).
// A character that GBK cannot represent counts as one byte, as the replacement "?" would.
int GbkLength(const QString& text);
// The longest prefix of `text` whose GBK length is at most `bytes` (never splits a character).
QString GbkLeft(const QString& text, int bytes);

// Reads a decimal integer as the program's integer conversions do: leading blanks, an optional
// sign, decimal digits, nothing after them, within 32 bits. Otherwise throws
// Failure("'<text>' is not a valid integer value").
int ReadInteger(const QString& text);

// "YYYY-MM-DD" and "YYYYMMDD", independent of the user's locale.
QString DateText(const QDate& date);
QString CompactDateText(const QDate& date);
// Reads a stored date "YYYY-MM-DD" (an optional time of day after a blank is ignored);
// throws Failure("'<text>' is not a valid date") otherwise.
QDate ReadDateText(const QString& text);

} // namespace TextRules
