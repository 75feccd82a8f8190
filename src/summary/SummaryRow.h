#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

class TOperateXML;
namespace Declaration {
struct Field;
enum class ListId;
}

// One declaration as a row of the summary table: the columns, and the cells of one store.
namespace Summary {

// A cell: its text as stored (or as the list names it), and for numbers and dates the value a
// spreadsheet keeps. The CSV writes the text; the XLSX writes the number or date where there is one.
struct Cell
{
    enum class Type
    {
        Text,
        Number,
        Date
    };
    Type type = Type::Text;
    QString text;
    double number = 0;  // Type::Number
    QString format;     // Type::Number: a number format that shows exactly the stored digits
    QDate date;         // Type::Date
};

// What a column shows.
enum class ColumnRole
{
    Value,      // the record's value, converted by its field's kind
    PageValue,  // the record of the declaration's page: `record` on the point-source page,
                // `otherRecord` on the public-welfare one (the government and own funds)
    CityName,   // the city of "itemAreaCity", beside its code
    CountyName, // the county of "itemAreaCity"
    FilePath,   // the declaration file's path (the last column)
};

// How a column's cells look in a spreadsheet: the number format, the width, wrapping.
enum class ColumnStyle
{
    Text,
    Memo,    // several lines: wrapped, top-aligned, of a fixed width
    Money,   // 万元, two decimals
    Tonnage, // 吨/年, three decimals
    Percent, // the stored number of percent, kept as a fraction shown with "%"
    Year,    // a whole number without separators
    Date,
    Path,
};

struct Column
{
    ColumnRole role = ColumnRole::Value;
    QString record;      // Value, PageValue: the record name as the save writes it
    QString otherRecord; // PageValue: the record of the public-welfare page
    QString description; // the header: the form's caption with its unit ("总投资（万元）")
    QString name;        // the record name, or a name for the added columns
    const Declaration::Field* field = nullptr; // Value, PageValue: the record's field, for its kind and list
    ColumnStyle style = ColumnStyle::Text;
};

// The columns, and how the values of a declaration become cells. Built once on one thread from the
// template (its descriptions and record names); used read-only by every reading thread.
class RowMaker
{
public:
    // `templateStore` holds the template: a file is a declaration only if it has every one of its
    // records, and one whose values are all the template's is an empty copy of it.
    explicit RowMaker(const TOperateXML& templateStore);

    const std::vector<Column>& Columns() const { return m_columns; }
    QStringList Names() const;

    // The template's records that `store` lacks (empty for a declaration of the template).
    QStringList MissingRecords(const TOperateXML& store) const;
    // True when no record of the save holds anything but the template's value: a copy of the
    // empty template, which is no declaration of a project.
    bool HoldsNoEnteredValue(const TOperateXML& store) const;
    // The cells of the declaration in `store`, read from `path`, one per column.
    std::vector<Cell> Cells(const TOperateXML& store, const QString& path) const;

    // The conversions, for the tests: a number text as a number cell (text when it does not read
    // as a plain decimal number whose digits a double keeps), a stored date, the attachment names
    // (the files they refer to, as the load reads them).
    static Cell NumberCell(const QString& text);
    static Cell DateCell(const QString& text);
    static QString AttachmentNames(const QString& stored);
    // A number cell in the column's style: its format, and for a percentage the fraction.
    static Cell Styled(Cell cell, ColumnStyle style);

private:
    Cell ValueCell(const Column& column, const QString& record, const TOperateXML& store) const;
    // The item a list code names; the code as stored when it names none.
    static QString ListText(Declaration::ListId list, const QString& code);

    std::vector<Column> m_columns;
    QStringList m_required;                // the template's record names
    QHash<QString, QString> m_defaults;    // the template's values, by record name folded
    std::vector<std::pair<QString, QString>> m_recordDefaults; // the save's records, template value
    QHash<QString, QString> m_counties;    // "0702" -> "宝应县"
};

} // namespace Summary
