#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <span>

// The fields of a declaration, as data: for every input of the declaration window, the record
// that holds its value, the control that shows it, what kind of value it is, the page it stands
// on and where its length limit comes from. The window's save and load, its start-up limits and
// its checks read this table; so do the draft, the printed document and the summary table, none
// of which has a window. What a stored value means (the codes, the dates, the attachment names)
// is the codec's (DeclarationCodec.h); rules that need an order or a decision of their own (which
// page's stage is written, when a date is written, the load's order) stay beside their users.
namespace Declaration {

enum class FieldKind {
    Text,           // a single-line edit, stored as typed
    Memo,           // a multi-line edit, stored with its line breaks
    Number,         // a single-line edit that takes a decimal number, stored as typed
    ListItem,       // a list whose chosen item's text is stored ("applyTime", "projectState")
    ListCode,       // a list whose chosen position is stored as a code ("industry", "sqType" ...)
    Date,           // a date picker with its date text, stored as "YYYY-MM-DD" once chosen
    AttachmentList, // the attachment rows, stored as file names joined by ";"
};

enum class Page {
    Common,        // panTop and the application-type row, always shown
    PointSource,   // page 0 of Notebook1
    PublicWelfare, // page 1 of Notebook1
};

// The lists whose items a value names; their items are ItemsOf(list).
enum class ListId {
    None,
    ApplyTime,    // cbApplyTime
    Industry,     // cbIndustry
    Drainage,     // cbDrainage
    ZxType,       // cbZxType: the application type, stored in "sqType"
    ItemSort,     // cbItemSort: categories of application type 0
    ItemSort1,    // cbItemSort1: categories of application type 1
    TableType,    // cbTableType, stored in "zxType"
    ProjectState, // cbProjectState and cbProjectState1 (the same items)
    Region,       // cbItemAreaCity with cbItemCounty: the region table
};

struct Field
{
    const char16_t* record;      // record name in the declaration file, as the save writes it
    const char16_t* control;     // object name of the window's control that holds the value
    FieldKind kind;
    Page page;
    const char16_t* limitRecord; // template record whose length limit applies, or nullptr
    int fixedLimit;              // fixed length limit in GBK bytes when limitRecord is nullptr (0: none)
    ListId list;                 // the list whose items the value names, ListId::None otherwise
    const char16_t* caption;     // the window's caption of the field, without its colon
    const char16_t* unit;        // the unit shown beside the value ("万元", "%", "吨/年"), or nullptr
};

// Every field, in the order in which the save writes the records. A record that two controls
// share (one per page, or a list with its "其他" memo) has one entry per control, the list first.
std::span<const Field> Fields();

// The first field whose record name matches `record` without regard to the case of A-Z, as the
// store looks records up; nullptr when none.
const Field* FindByRecord(QStringView record);
// The first field of `record` that stands on `page` or on every page ("projectState" on the
// point-source page is the list cbProjectState1); nullptr when none.
const Field* FindByRecord(QStringView record, Page page);
// The field whose control is named `control` exactly; nullptr when none.
const Field* FindByControl(QStringView control);

// The record names in the save's order, each once.
QStringList RecordNames();

// The items of a list, position 0 first, as the window's design gives them. Empty for
// ListId::None and ListId::Region (the region table has its own unit). The years of application
// are those of ApplyYears for the year of the system's clock.
QStringList ItemsOf(ListId list);

// The years of application: from the first year of the fund, 2008, to the year after
// `currentYear` (a declaration is often prepared for the coming year), so that the current year
// is always listed; none before 2008.
constexpr int FirstApplyYear = 2008;
QStringList ApplyYears(int currentYear);
// Whether `text` (blanks at both ends aside) can stand as a year of application, listed or typed:
// four digits 0-9.
bool IsApplyYear(const QString& text);

// The most attachments one declaration may name: the window's load and the document on paper take
// no declaration that names more.
constexpr qsizetype MaxAttachments = 10000;

} // namespace Declaration
