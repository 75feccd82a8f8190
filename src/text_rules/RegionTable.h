#pragma once

#include <QString>
#include <QStringList>

// The region table: 13 city lines ("01 南京") each followed by its county lines ("0101 玄武区"),
// 137 lines in all, in the fixed order the declaration files rely on.
namespace TextRules {

const QStringList& RegionTable();
// The 13 city names in list order ("南京" ... "宿迁").
const QStringList& CityNames();

// The county entries of the city whose line is `cityCode` + " " + `cityName` (cityCode two digits):
// the lines after the first equal line while their first two characters are `cityCode`, each
// from its fifth character on (so with its leading space, " 玄武区") and at most 20 GBK bytes.
// No equal line: scanning starts at the first line of the table and yields nothing unless it
// begins with `cityCode`.
QStringList CountyEntries(const QString& cityCode, const QString& cityName);

// The four-character region code of a city and county position (-1: none, counted as 00):
// PadNumber(2, true, "0", city + 1) followed by PadNumber(2, true, "0", county + 1).
QString AreaCode(int cityIndex, int countyIndex);

} // namespace TextRules
