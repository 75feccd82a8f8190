#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

class TOperateXML;
namespace Declaration {
struct Field;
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
    CityName,   // the city of "itemAreaCity", beside its code
    CountyName, // the county of "itemAreaCity"
    FilePath,   // the declaration file's path (the last column)
};

struct Column
{
    ColumnRole role = ColumnRole::Value;
    QString record;      // Value: the record name as the save writes it
    QString description; // header row 1: the template's description, or a caption of the table
    QString name;        // header row 2: the record name, or a name for the added columns
    const Declaration::Field* field = nullptr; // Value: the record's field, for its kind and list
};

// The columns, and how the values of a declaration become cells. Built once on one thread from the
// template (its descriptions and record names); used read-only by every reading thread.
class RowMaker
{
public:
    // `templateStore` holds the template: its descriptions head the columns, and a file is a
    // declaration only if it has every one of its records.
    explicit RowMaker(const TOperateXML& templateStore);

    const std::vector<Column>& Columns() const { return m_columns; }
    QStringList Descriptions() const;
    QStringList Names() const;

    // The template's records that `store` lacks (empty for a declaration of the template).
    QStringList MissingRecords(const TOperateXML& store) const;
    // The cells of the declaration in `store`, read from `path`, one per column.
    std::vector<Cell> Cells(const TOperateXML& store, const QString& path) const;

    // The conversions, for the tests: a number text as a number cell (text when it does not read
    // as a plain decimal number whose digits a double keeps), a stored date, the attachment names.
    static Cell NumberCell(const QString& text);
    static Cell DateCell(const QString& text);
    static QString AttachmentNames(const QString& stored);

private:
    Cell ValueCell(const Column& column, const TOperateXML& store) const;
    QString ListText(int list, const QString& code) const;

    std::vector<Column> m_columns;
    QStringList m_required;                // the template's record names
    std::vector<QStringList> m_items;      // list items, by Declaration::ListId
    QHash<QString, QString> m_counties;    // "0702" -> "宝应县"
};

} // namespace Summary
