#include "text_rules/TextRules.h"

#include <QStringEncoder>

using namespace Qt::StringLiterals;

namespace TextRules {

namespace {

// The number of GBK bytes one character (a code point, given as one or two UTF-16 units) takes.
// Anything GBK cannot represent is written as a single replacement byte.
int GbkCharLength(QStringEncoder& encoder, QStringView character)
{
    if (character.size() == 1 && character.front().unicode() < 0x80)
        return 1;
    const QByteArray bytes = encoder.encode(character);
    return bytes.size() == 2 ? 2 : 1;
}

qsizetype CharacterSize(const QString& text, qsizetype at)
{
    if (text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
        return 2;
    return 1;
}

} // namespace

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

double ReadNumber(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok)
        throw Failure(u"'%1' is not a valid floating point value"_s.arg(text));
    return value;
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
        if (a == 0)
            throw Failure(u"Invalid floating point operation"_s);
        throw Failure(u"Floating point division by zero"_s);
    }
    return a / b;
}

QString GeneralNumberText(double value)
{
    return QString::number(value, 'g', 15);
}

QString FormatFixed2(double value)
{
    return QString::number(value, 'f', 2);
}

QString FormatHashes(double value)
{
    return QString::number(value, 'f', 2);
}

QString PadNumber(int width, bool cut, const QString& fill, qint64 value)
{
    QString text = QString::number(value);
    if (text.size() > width)
        return cut ? text.right(width) : text;
    QString prefix;
    for (qsizetype i = text.size(); i < width; ++i)
        prefix += fill;
    return prefix + text;
}

bool SplitText(const QString& separator, const QString& text, QStringList& list)
{
    list.clear();
    bool complete = true;
    for (const QString& part : text.split(separator)) {
        list.append(Trim(part));
        if (list.last().isEmpty())
            complete = false;
    }
    return complete;
}

int GbkLength(const QString& text)
{
    QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    int length = 0;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype size = CharacterSize(text, at);
        length += GbkCharLength(encoder, QStringView(text).mid(at, size));
        at += size;
    }
    return length;
}

QString GbkLeft(const QString& text, int bytes)
{
    QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    int length = 0;
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype size = CharacterSize(text, at);
        const int charLength = GbkCharLength(encoder, QStringView(text).mid(at, size));
        if (length + charLength > bytes)
            break;
        length += charLength;
        at += size;
    }
    return text.left(at);
}

int ReadInteger(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw Failure(u"'%1' is not a valid integer value"_s.arg(text));
    return value;
}

QString DateText(const QDate& date)
{
    return date.toString(u"yyyy-MM-dd"_s);
}

QString CompactDateText(const QDate& date)
{
    return date.toString(u"yyyyMMdd"_s);
}

QDate ReadDateText(const QString& text)
{
    const QDate date = QDate::fromString(text.left(10), u"yyyy-MM-dd"_s);
    if (!date.isValid())
        throw Failure(u"'%1' is not a valid date"_s.arg(text));
    return date;
}

} // namespace TextRules
