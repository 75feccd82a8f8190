#pragma once

#include "declaration/DeclarationFields.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

// What the stored values of a declaration mean, typed, in both directions: the window's save
// writes through the Write functions, its load and everything that reads a declaration without a
// window (the paper, the summary table, the drafts' check) read through the Read functions, so
// that a code is given its meaning in one place. The Read functions read exactly as the window's
// load reads: a value it cannot read throws Failure with the load's message ("'x' is not a valid
// integer value"). The Try functions read the same values without throwing, for readers that
// show what they cannot decode as it is stored.
namespace Declaration {

namespace Codec {

// ---- list positions: "industry", "drainage" (two digits), "sqType" (a number)

// The position a list code names (0 the first item). The load reads the code as a decimal integer.
int ReadPosition(const QString& stored);
std::optional<int> TryPosition(const QString& stored);
// The code of position `position` of `list`: two digits for the industry and the basin, the
// number for the application type.
QString WritePosition(ListId list, int position);
// The text of item `position` of `list`; empty for a position the list does not have.
QString ItemText(ListId list, int position);

// ---- "sqType": the application type, 0 or 1; an empty record selects none.
std::optional<int> ReadApplicationType(const QString& stored);

// ---- "itemSort": "010n" or "020n", the category's position from 1 in characters 3-4, in the list
// of the application type ("010": ListId::ItemSort, "020": ListId::ItemSort1).

// The list of the categories of application type `type` (0 or 1); ListId::None for another.
ListId CategoryList(int applicationType);
// The category's position from 0; none when characters 3-4 are blank.
std::optional<int> ReadCategory(const QString& stored);
std::optional<int> TryCategory(const QString& stored);
QString WriteCategory(int applicationType, int position);

// ---- "zxType": the table type, "1" the point-source table, anything else the public-welfare one.
bool IsPointSource(const QString& stored);
QString WriteTableType(bool pointSource);
// The text of the table type, as ListId::TableType names it: "点源类" or "公益类".
QString TableTypeText(bool pointSource);
// The text of a stored table type that names one ("1" or "2"); empty for anything else.
QString StoredTableTypeText(const QString& stored);

// ---- "itemAreaCity": two digits of the city's position from 1, two of the county's.
struct RegionPositions
{
    int city = -1;   // from 0; -1 for none
    int county = -1; // from 0; -1 for none
};
RegionPositions ReadRegion(const QString& stored);
// The parts one at a time, for a reader that acts on the city before it reads the county.
int ReadCity(const QString& stored);
int ReadCounty(const QString& stored);
// Each part read on its own: a part that is no number is none.
struct TryRegionPositions
{
    std::optional<int> city;   // from 0
    std::optional<int> county; // from 0
};
TryRegionPositions TryRegion(const QString& stored);
QString WriteRegion(int city, int county);
// The city's name ("南京"); empty for a position the table does not have.
QString CityName(int city);
// The county's entry as the county list shows it, with its leading blank (" 玄武区"); empty for
// a position the city does not have.
QString CountyEntry(int city, int county);

// ---- "projectState": the stage's item text, or a text typed under "其他".
struct Stage
{
    int item = -1;    // the position in ListId::ProjectState: a listed stage, or StageOther
    QString typed;    // the text typed under "其他" (the stored value), when item is StageOther
};
constexpr int StageOther = 5;
// A stored text that is no item of the list, or that reads "其他", was typed under "其他".
Stage ReadStage(const QString& stored);
QString WriteStage(const QString& itemText, int item, const QString& typed);

// ---- dates: "YYYY-MM-DD", written once the user picked one; an empty record holds none.
std::optional<QDate> ReadDate(const QString& stored);
QString WriteDate(const QDate& date);
// The date of a value exactly as WriteDate writes it (four, two and two digits 0-9 between "-",
// nothing around them, a day the calendar has); none for anything else, without throwing.
std::optional<QDate> ReadWrittenDate(const QString& stored);

// ---- "attach": file names joined by ";", each the file directly inside the declaration's folder.
// One entry per part, in order, trimmed and without any folder part (empty for a part that names
// no file); an empty value is no entry.
QStringList ReadAttachments(const QString& stored);
// The names that name a file, without the empty entries.
QStringList AttachmentNames(const QString& stored);
// How many entries the value names, as the load counts them against MaxAttachments.
qsizetype AttachmentCount(const QString& stored);

// Throws Failure, with the load's message, when the window's load could not read `stored` as the
// value of `field` (a list code or a date that is none). The draft's check before a restore asks
// this of each field.
void CheckReadable(const Field& field, const QString& stored);

} // namespace Codec
} // namespace Declaration
