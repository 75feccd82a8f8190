#include "text_rules/RegionTable.h"

#include "text_rules/TextRules.h"

using namespace Qt::StringLiterals;

namespace TextRules {

const QStringList& RegionTable()
{
    static const QStringList table = {u"01 南京"_s, u"0101 玄武区"_s};
    return table;
}

const QStringList& CityNames()
{
    static const QStringList names = {u"南京"_s};
    return names;
}

QStringList CountyEntries(const QString& cityCode, const QString& cityName)
{
    const QStringList& table = RegionTable();
    const QString cityLine = cityCode + u' ' + cityName;
    qsizetype at = table.indexOf(cityLine);
    at = at < 0 ? 0 : at + 1;
    QStringList entries;
    for (; at < table.size() && table.at(at).left(2) == cityCode; ++at)
        entries.append(GbkLeft(table.at(at).mid(4), 20));
    return entries;
}

QString AreaCode(int cityIndex, int countyIndex)
{
    return PadNumber(2, true, u"0"_s, cityIndex + 1) + PadNumber(2, true, u"0"_s, countyIndex + 1);
}

} // namespace TextRules
