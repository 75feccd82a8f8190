#include "document/DeclarationDocument.h"

#include "declaration/DeclarationFields.h"
#include "document/PaperFonts.h"
#include "storage/DurableFile.h"
#include "record_store/UnitXML.h"
#include "text_rules/Failure.h"
#include "text_rules/RegionTable.h"
#include "text_rules/TextRules.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <algorithm>
#include <cstdio>
#include <limits>

using namespace Qt::StringLiterals;
using Declaration::Field;
using Declaration::FieldKind;
using Declaration::ListId;

namespace {

// ---------------------------------------------------------------------------------------------
// Paper

// A4 portrait; the wider left margin leaves room for binding the copies handed in.
const QMarginsF PageMarginsMm(25, 15, 15, 15);
// Bands inside the printable area above and below the body: the project name, the page number.
constexpr qreal HeaderBandMm = 11;
constexpr qreal FooterBandMm = 11;

constexpr qreal BodyPointSize = 10.5; // the usual size of official forms
constexpr qreal TitlePointSize = 18;
constexpr qreal BandPointSize = 9;

// The caption cells are shaded as in the window.
const QColor CaptionShade(0xE0, 0xDA, 0xC5);
constexpr qreal RulePixels = 1;    // in 96-dpi pixels, scaled to the device by the layout
constexpr qreal PaddingPixels = 4;

// Property set on the signature block's frame, so that the pagination keeps it in one piece.
constexpr int KeepTogetherProperty = QTextFormat::UserProperty + 1;

qreal MmToDevice(qreal mm, const QPaintDevice& device)
{
    return mm / 25.4 * device.logicalDpiY();
}

// ---------------------------------------------------------------------------------------------
// Values as the window shows them after a load

// The window's rows, by control, left column then right; the table of fields gives caption,
// record, kind and unit. Each section in the order of the window.
struct Row
{
    const char16_t* left;
    const char16_t* right; // nullptr: the left value spans the row
};

constexpr Row CommonRows[] = {
    {u"edtItemName", nullptr},
    {u"cbApplyTime", u"edtItemTakeDept"},
    {u"edtArtMan", u"edtItemPrincipal"},
    {u"edtPrincipalTel", u"edtPrincipalPhone"},
    {u"edtPrincipalEmail", u"edtPrincipalFax"},
    {u"cbIndustry", u"cbDrainage"},
    {u"cbItemAreaCity", u"edtConstructDept"},
    {u"edtInvest", u"edtFactInvest"},
    {u"edtDeclareBonus", nullptr},
    {u"edtPlanningName", nullptr},
    {u"meKeyTechnic", nullptr},
    {u"meItemContentSize", nullptr},
    {u"dtpItemBegainTime", u"dtpFinishTime"},
    {u"edtAttach", nullptr},
};

constexpr Row PointSourceRows[] = {
    {u"edtPreCod", u"edtAftCod"},
    {u"edtCleCod", nullptr},
    {u"edtPreSo", u"edtAftSo"},
    {u"edtCleSo", nullptr},
    {u"edPreNh", u"edtAftNh"},
    {u"edtCleNh", nullptr},
    {u"cbProjectState1", nullptr},
    {u"meOtherBenefit", nullptr},
    {u"edtProjectReadyDone1", u"edtInvestReadyDone1"},
    {u"edtGovInvest", u"edtSelfPrepare"},
    {u"edtCheckDept", u"edtIicenceId"},
};

constexpr Row PublicWelfareRows[] = {
    {u"dtpFirstPassTime", u"dtpResearchPassTime"},
    {u"meItemBackground", nullptr},
    {u"cbProjectState", nullptr},
    {u"edtProjectReadyDone", u"edtInvestReadyDone"},
    {u"edtPhaseFruit", nullptr},
    {u"HJXYEdt", nullptr},
    {u"edtGovInvest1", u"edtBankProvide"},
    {u"edtSelfPrepare1", nullptr},
};

const QString OtherItem = u"其他"_s;

const Field& FieldOf(const char16_t* control)
{
    const Field* field = Declaration::FindByControl(control);
    Q_ASSERT(field);
    return *field;
}

QString ItemAt(ListId list, int index)
{
    const QStringList items = Declaration::ItemsOf(list);
    return index >= 0 && index < items.size() ? items.at(index) : QString();
}

QString ItemEqualTo(ListId list, const QString& text)
{
    return Declaration::ItemsOf(list).contains(text) ? text : QString();
}

// Line breaks of every convention become the document's paragraph breaks.
QString WithLineFeeds(QString text)
{
    text.replace(u"\r\n"_s, u"\n"_s);
    text.replace(u'\r', u'\n');
    return text;
}

// The values of a declaration as the window's load puts them into its controls: list codes as the
// items they select, the region as city and county, the stage as its item or the text typed under
// "其他", the page chosen by the stored table type. A code that the load cannot read stops it; so
// it stops the document (Failure).
class ShownValues
{
public:
    explicit ShownValues(const DeclarationValues& values) : m_values(values) {}

    QString value(const QString& record) const { return m_values.Get(record); }

    bool pointSource() const { return value(u"zxType"_s) == u"1"_s; }

    int applicationType() const
    {
        const QString type = value(u"sqType"_s);
        if (type.isEmpty())
            return -1;
        const int index = TextRules::ReadInteger(type);
        return index == 0 || index == 1 ? index : -1;
    }

    QString applicationTypeText() const { return ItemAt(ListId::ZxType, applicationType()); }

    QString categoryText() const
    {
        const QString category = value(u"itemSort"_s).mid(2, 2);
        if (TextRules::IsBlank(category))
            return {};
        switch (applicationType()) {
        case 0:
            return ItemAt(ListId::ItemSort, TextRules::ReadInteger(category) - 1);
        case 1:
            return ItemAt(ListId::ItemSort1, TextRules::ReadInteger(category) - 1);
        default:
            return {};
        }
    }

    QString tableTypeText() const { return ItemAt(ListId::TableType, pointSource() ? 1 : 0); }

    QString shown(const Field& field) const
    {
        const QString control = QString::fromUtf16(field.control);
        const QString stored = value(QString::fromUtf16(field.record));
        if (control == u"cbIndustry"_s) {
            const QString industry = ItemAt(ListId::Industry, TextRules::ReadInteger(stored));
            return industry == OtherItem ? industry + u"（"_s + value(u"Otherindustry"_s) + u"）"_s : industry;
        }
        if (control == u"cbDrainage"_s)
            return ItemAt(ListId::Drainage, TextRules::ReadInteger(value(u"Drainage"_s)));
        if (control == u"cbItemAreaCity"_s)
            return region(stored);
        if (control == u"edtAttach"_s)
            return attachments(stored);
        switch (field.kind) {
        case FieldKind::ListItem:
            return field.list == ListId::ProjectState ? stage(stored) : ItemEqualTo(field.list, stored);
        case FieldKind::ListCode:
            return ItemAt(field.list, TextRules::ReadInteger(stored));
        case FieldKind::Date:
            if (!stored.isEmpty())
                (void)TextRules::ReadDateText(stored); // the load refuses a date it cannot read
            return stored;
        case FieldKind::Number:
            return stored.isEmpty() || !field.unit ? stored : stored + u' ' + QString::fromUtf16(field.unit);
        case FieldKind::Text:
        case FieldKind::Memo:
        case FieldKind::AttachmentList:
            break;
        }
        return WithLineFeeds(stored);
    }

private:
    static QString region(const QString& code)
    {
        const QStringList& cities = TextRules::CityNames();
        const int city = TextRules::ReadInteger(code.mid(0, 2)) - 1;
        if (city < 0 || city >= cities.size())
            return {};
        const QStringList counties =
            TextRules::CountyEntries(TextRules::PadNumber(2, true, u"0"_s, city + 1), cities.at(city));
        const int county = TextRules::ReadInteger(code.mid(2, 2)) - 1;
        // County entries begin with the blank that parts them from the city.
        return county >= 0 && county < counties.size() ? cities.at(city) + counties.at(county)
                                                        : cities.at(city);
    }

    // A text that is no item of the list, or reads "其他", was typed under "其他".
    static QString stage(const QString& stored)
    {
        const QStringList items = Declaration::ItemsOf(ListId::ProjectState);
        const qsizetype index = items.indexOf(stored);
        if (index >= 0 && items.at(index) != OtherItem)
            return stored;
        return OtherItem + u"：\n"_s + WithLineFeeds(stored);
    }

    // The file names, one a line, without any folder a foreign file may give them.
    static QString attachments(const QString& stored)
    {
        QStringList names;
        (void)TextRules::SplitText(u";"_s, stored, names);
        QStringList shown;
        for (const QString& name : std::as_const(names)) {
            const QString bare = name.mid(std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\')) + 1);
            if (!bare.isEmpty() && bare != u"."_s && bare != u".."_s)
                shown << bare;
        }
        return shown.join(u'\n');
    }

    const DeclarationValues& m_values;
};

// ---------------------------------------------------------------------------------------------
// Building the document

QTextTableFormat RuledTableFormat()
{
    QTextTableFormat format;
    format.setBorder(RulePixels);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    format.setBorderBrush(Qt::black);
    format.setBorderCollapse(true);
    format.setCellSpacing(0);
    format.setCellPadding(PaddingPixels);
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    format.setColumnWidthConstraints({QTextLength(QTextLength::PercentageLength, 19),
                                      QTextLength(QTextLength::PercentageLength, 31),
                                      QTextLength(QTextLength::PercentageLength, 19),
                                      QTextLength(QTextLength::PercentageLength, 31)});
    format.setMargin(0);
    return format;
}

void PutCell(QTextTable* table, int row, int column, const QString& text, bool caption, bool bold = false)
{
    QTextTableCell cell = table->cellAt(row, column);
    if (caption) {
        QTextTableCellFormat format = cell.format().toTableCellFormat();
        format.setBackground(CaptionShade);
        cell.setFormat(format);
    }
    QTextCursor cursor = cell.firstCursorPosition();
    QTextCharFormat chars;
    if (bold)
        chars.setFontWeight(QFont::Bold);
    cursor.insertText(text, chars);
}

QString Caption(const Field& field)
{
    return QString::fromUtf16(field.caption) + u"："_s;
}

void AddSection(QTextCursor& cursor, const ShownValues& shown, const Row* rows, qsizetype count,
                const QString& heading)
{
    const int headingRows = heading.isEmpty() ? 0 : 1;
    QTextTable* table = cursor.insertTable(int(count) + headingRows, 4, RuledTableFormat());
    if (headingRows) {
        table->mergeCells(0, 0, 1, 4);
        PutCell(table, 0, 0, heading, true, true);
    }
    for (qsizetype i = 0; i < count; ++i) {
        const int row = int(i) + headingRows;
        const Field& left = FieldOf(rows[i].left);
        PutCell(table, row, 0, Caption(left), true);
        PutCell(table, row, 1, shown.shown(left), false);
        if (rows[i].right) {
            const Field& right = FieldOf(rows[i].right);
            PutCell(table, row, 2, Caption(right), true);
            PutCell(table, row, 3, shown.shown(right), false);
        } else {
            table->mergeCells(row, 1, 1, 3);
        }
    }
    cursor.movePosition(QTextCursor::End);
}

// The empty paragraph that parts two tables, in a small size: a narrow gap.
void SetGap(QTextCursor& cursor, qreal pointSize)
{
    QTextCharFormat gap;
    gap.setFont(PaperFonts::Font(pointSize));
    cursor.setBlockCharFormat(gap);
    cursor.setCharFormat(QTextCharFormat());
}

// The block for the seal and the signatures, at the right, with room to sign between the lines.
void AddSignatures(QTextCursor& cursor)
{
    QTextTableFormat format;
    format.setBorder(0);
    format.setCellPadding(0);
    format.setCellSpacing(0);
    format.setMargin(0);
    format.setAlignment(Qt::AlignRight);
    format.setWidth(QTextLength(QTextLength::PercentageLength, 50));
    format.setProperty(KeepTogetherProperty, true);
    QTextTable* table = cursor.insertTable(1, 1, format);
    table->cellAt(0, 0).firstCursorPosition().insertText(
        u"\n申报单位（盖章）：\n\n\n法定代表人（签字）：\n\n\n日期：    年  月  日"_s);
    cursor.movePosition(QTextCursor::End);
}

// ---------------------------------------------------------------------------------------------
// Measuring the layout

struct Span
{
    qreal top = std::numeric_limits<qreal>::max();
    qreal bottom = std::numeric_limits<qreal>::lowest();
    QList<QPair<qreal, qreal>> lines;

    void add(const QAbstractTextDocumentLayout& layout, const QTextBlock& block)
    {
        const QRectF rect = layout.blockBoundingRect(block);
        top = std::min(top, rect.top());
        bottom = std::max(bottom, rect.bottom());
        const QTextLayout* text = block.layout();
        const qreal origin = rect.top() - text->boundingRect().top();
        for (int i = 0; i < text->lineCount(); ++i) {
            const QTextLine line = text->lineAt(i);
            lines.append({origin + line.y(), origin + line.y() + line.height()});
        }
    }
    bool empty() const { return top > bottom; }
};

void AddBlocks(Span& span, const QAbstractTextDocumentLayout& layout, int from, int to, const QTextDocument& doc)
{
    for (QTextBlock block = doc.findBlock(from); block.isValid() && block.position() <= to; block = block.next())
        span.add(layout, block);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// DeclarationValues

DeclarationValues::DeclarationValues(const TOperateXML& store)
{
    const TXMLRecords& records = store.Records();
    m_records.reserve(records.Count());
    for (int i = 0; i < records.Count(); ++i)
        m_records.append({records.Items(i).Name, records.Items(i).Value});
}

qsizetype DeclarationValues::find(QStringView name) const
{
    const auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    for (qsizetype i = 0; i < m_records.size(); ++i) {
        const QString& candidate = m_records.at(i).first;
        if (candidate.size() != name.size())
            continue;
        bool same = true;
        for (qsizetype c = 0; same && c < name.size(); ++c)
            same = fold(candidate.at(c).unicode()) == fold(name.at(c).unicode());
        if (same)
            return i;
    }
    return -1;
}

QString DeclarationValues::Get(QStringView name) const
{
    const qsizetype at = find(name);
    return at < 0 ? QString() : m_records.at(at).second;
}

void DeclarationValues::Set(QStringView name, const QString& value)
{
    if (const qsizetype at = find(name); at >= 0)
        m_records[at].second = value;
}

// ---------------------------------------------------------------------------------------------
// DeclarationDocument

struct DeclarationDocument::Built
{
    QTextDocument document;
    QRectF paintRect;  // the printable area, in device units, from its own top left
    qreal headerHeight = 0;
    qreal footerHeight = 0;
    qreal bodyHeight = 0;
    qreal pixel = 0;   // a pixel of the tables' lengths (96 dpi) in device units
    qreal rule = 0;    // the width of a rule in device units
};

QString DeclarationDocument::Title()
{
    return u"Quorvel信息"_s;
}

DeclarationDocument::DeclarationDocument(const DeclarationValues& values) : m_values(values) {}

DeclarationDocument::~DeclarationDocument() = default;

QString DeclarationDocument::ProjectName() const
{
    return m_values.Get(u"itemName");
}

const QTextDocument& DeclarationDocument::Document() const
{
    Q_ASSERT(m_built);
    return m_built->document;
}

void DeclarationDocument::SetUpPage(QPagedPaintDevice& device)
{
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, PageMarginsMm,
                                     QPageLayout::Millimeter));
}

void DeclarationDocument::build(QPagedPaintDevice& device)
{
    const ShownValues shown(m_values);
    auto built = std::make_unique<Built>();
    const int dpi = device.logicalDpiY();
    built->paintRect = QRectF(device.pageLayout().paintRectPixels(dpi));
    built->paintRect.moveTopLeft({0, 0});
    built->headerHeight = MmToDevice(HeaderBandMm, device);
    built->footerHeight = MmToDevice(FooterBandMm, device);
    built->bodyHeight = built->paintRect.height() - built->headerHeight - built->footerHeight;
    built->pixel = dpi / 96.0;
    built->rule = RulePixels * built->pixel;

    QTextDocument& doc = built->document;
    doc.documentLayout()->setPaintDevice(&device);
    doc.setDefaultFont(PaperFonts::Font(BodyPointSize));
    doc.setDocumentMargin(0);
    QTextOption option = doc.defaultTextOption();
    // A long name or number without blanks wraps inside its cell instead of running out of it.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    doc.setDefaultTextOption(option);
    doc.setMetaInformation(QTextDocument::DocumentTitle, Title());

    QTextCursor cursor(&doc);
    QTextBlockFormat title;
    title.setAlignment(Qt::AlignHCenter);
    cursor.setBlockFormat(title);
    QTextCharFormat titleChars;
    titleChars.setFont(PaperFonts::Font(TitlePointSize));
    titleChars.setFontWeight(QFont::Bold);
    cursor.insertText(Title(), titleChars);
    cursor.setCharFormat(QTextCharFormat());

    // The application type and category head the declaration; the category's table type names the
    // page whose fields follow the project basics.
    QTextTable* kind = cursor.insertTable(1, 4, RuledTableFormat());
    PutCell(kind, 0, 0, Caption(FieldOf(u"cbZxType")), true);
    PutCell(kind, 0, 1, shown.applicationTypeText(), false);
    PutCell(kind, 0, 2, Caption(FieldOf(u"cbItemSort")), true);
    const QString category = shown.categoryText();
    PutCell(kind, 0, 3, category.isEmpty() ? QString() : category + u"（"_s + shown.tableTypeText() + u"）"_s,
            false);
    cursor.movePosition(QTextCursor::End);

    SetGap(cursor, 8);
    AddSection(cursor, shown, CommonRows, std::size(CommonRows), u"项目基本信息"_s);
    SetGap(cursor, 8);
    if (shown.pointSource())
        AddSection(cursor, shown, PointSourceRows, std::size(PointSourceRows), shown.tableTypeText());
    else
        AddSection(cursor, shown, PublicWelfareRows, std::size(PublicWelfareRows), shown.tableTypeText());
    SetGap(cursor, 8);
    AddSignatures(cursor);
    SetGap(cursor, 4);

    doc.setTextWidth(built->paintRect.width());
    m_built = std::move(built);
}

DeclarationDocument::Pagination DeclarationDocument::Paginate(QPagedPaintDevice& device)
{
    build(device);
    const QTextDocument& doc = m_built->document;
    const QAbstractTextDocumentLayout& layout = *doc.documentLayout();

    // The pieces to keep together, top to bottom, each with its lines (where a piece taller than a
    // page may be cut).
    QList<Span> units;
    QTextFrame* root = doc.rootFrame();
    for (QTextFrame::iterator it = root->begin(); !it.atEnd(); ++it) {
        if (QTextFrame* frame = it.currentFrame()) {
            auto* table = qobject_cast<QTextTable*>(frame);
            if (!table || frame->frameFormat().property(KeepTogetherProperty).toBool()) {
                Span span;
                AddBlocks(span, layout, frame->firstPosition(), frame->lastPosition(), doc);
                units.append(span);
                continue;
            }
            // A row reaches from its rule above to the rule below it: its cells' text with the
            // padding on either side. The rule between two rows belongs to the lower one; the
            // rule below the last row to the last row.
            const qreal padding = m_built->pixel * PaddingPixels;
            for (int row = 0; row < table->rows(); ++row) {
                Span span;
                for (int column = 0; column < table->columns(); ++column) {
                    const QTextTableCell cell = table->cellAt(row, column);
                    if (cell.row() != row || cell.column() != column)
                        continue;
                    AddBlocks(span, layout, cell.firstPosition(), cell.lastPosition(), doc);
                }
                if (span.empty())
                    continue;
                span.top -= padding + m_built->rule;
                span.bottom += padding + (row + 1 == table->rows() ? m_built->rule : 0);
                units.append(span);
            }
        } else {
            Span span;
            span.add(layout, it.currentBlock());
            units.append(span);
        }
    }

    Pagination pagination;
    pagination.bodyHeight = m_built->bodyHeight;
    pagination.documentHeight = doc.size().height();
    const qreal page = m_built->bodyHeight;
    qreal pageTop = 0;
    pagination.pageTops.append(pageTop);
    for (const Span& unit : std::as_const(units)) {
        pagination.units.append({unit.top, unit.bottom});
        while (unit.bottom > pageTop + page) {
            qreal cut = 0;
            if (unit.top > pageTop && unit.bottom - unit.top <= page) {
                cut = unit.top; // the whole piece moves to the next page
            } else {
                // A piece taller than a page: cut before the last line that does not fit, where no
                // line of any of its cells is cut.
                const qreal limit = pageTop + page;
                cut = pageTop;
                for (const auto& [top, bottom] : unit.lines) {
                    Q_UNUSED(bottom)
                    if (top <= cut || top > limit)
                        continue;
                    const bool straddled = std::any_of(unit.lines.cbegin(), unit.lines.cend(), [top](const auto& line) {
                        return line.first < top && line.second > top;
                    });
                    if (!straddled)
                        cut = top;
                }
                if (cut <= std::max(pageTop, unit.top))
                    cut = unit.top > pageTop ? unit.top : limit; // no line fits: move, or cut hard
            }
            pageTop = cut;
            pagination.pageTops.append(pageTop);
        }
    }
    return pagination;
}

bool DeclarationDocument::Render(QPagedPaintDevice& device, QString& error)
{
    const Pagination pagination = Paginate(device);
    Built& built = *m_built;
    QPainter painter;
    if (!painter.begin(&device)) {
        error = u"无法开始绘制页面"_s;
        return false;
    }
    const qreal width = built.paintRect.width();
    const int pages = int(pagination.pageTops.size());
    const QFont band = PaperFonts::Font(BandPointSize);
    const QString project = ProjectName().simplified();
    const QPen rule(Qt::black, built.rule);
    for (int page = 0; page < pages; ++page) {
        if (page > 0 && !device.newPage()) {
            error = u"无法开始新的一页"_s;
            return false;
        }
        const qreal top = pagination.pageTops.at(page);
        const qreal next = page + 1 < pages ? pagination.pageTops.at(page + 1) : pagination.documentHeight;
        // The rule below the last row of a page belongs to the row that opens the next one; it is
        // drawn on both pages.
        const qreal bottom = std::min(next + 2 * built.rule, top + built.bodyHeight + 2 * built.rule);

        painter.save();
        painter.translate(0, built.headerHeight - top);
        built.document.drawContents(&painter, QRectF(0, top, width, bottom - top));
        painter.restore();

        painter.setFont(band);
        painter.setPen(Qt::black);
        const QFontMetricsF metrics(band, &device);
        const QRectF header(0, 0, width, built.headerHeight - built.rule * 4);
        painter.drawText(header, Qt::AlignLeft | Qt::AlignBottom,
                         metrics.elidedText(project, Qt::ElideRight, width * 0.7));
        painter.drawText(header, Qt::AlignRight | Qt::AlignBottom, Title());
        painter.setPen(rule);
        painter.drawLine(QPointF(0, built.headerHeight - built.rule * 2),
                         QPointF(width, built.headerHeight - built.rule * 2));
        const qreal footerTop = built.paintRect.height() - built.footerHeight;
        painter.drawLine(QPointF(0, footerTop + built.rule * 2), QPointF(width, footerTop + built.rule * 2));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(0, footerTop + built.rule * 4, width, built.footerHeight - built.rule * 4),
                         Qt::AlignHCenter | Qt::AlignTop,
                         u"第 "_s + QString::number(page + 1) + u" 页 共 "_s + QString::number(pages) + u" 页"_s);
    }
    if (!painter.end()) {
        error = u"无法完成页面"_s;
        return false;
    }
    return true;
}

bool DeclarationDocument::WritePdf(const DeclarationValues& values, const QString& path, QString& error)
{
    const auto failed = [&error, &path](const QString& reason) {
        error = u"无法写入文件 "_s + path + u"："_s + reason;
        return false;
    };
    // The pages go straight into the durable file: a write it cannot make (a full disk) ends the
    // file there, and the commit then fails with the reason, since the PDF writer itself does not
    // look at what its device took. A declaration that cannot be shown (a code that the load
    // cannot read throws Failure) leaves no file: the uncommitted temporary goes with the device.
    Storage::DurableFile pages(path);
    if (!pages.open())
        return failed(pages.errorString());
    {
        DeclarationDocument document(values);
        QPdfWriter writer(&pages);
        writer.setTitle(Title());
        writer.setCreator(u"Quorvel"_s);
        SetUpPage(writer);
        QString reason;
        if (!document.Render(writer, reason))
            return failed(reason);
    }
    if (!pages.commit())
        return failed(pages.errorString());
    return true;
}

int DeclarationDocument::RunPdfCommand(int argc, char** argv, const QString& input, const QString& output)
{
    const auto complain = [](const QString& message) {
        std::fputs((u"Quorvel: "_s + message + u'\n').toLocal8Bit().constData(), stderr);
    };
    // Rendering needs fonts, not a screen: no display is opened.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    TOperateXML store;
    if (!store.LoadFromFile(input)) {
        complain(u"无法加载申报文件 "_s + input + u"："_s + store.LastError());
        return 1;
    }
    try {
        QString error;
        if (!WritePdf(DeclarationValues(store), output, error)) {
            complain(error);
            return 1;
        }
    } catch (const Failure& failure) {
        complain(u"无法加载申报文件 "_s + input + u"："_s + failure.message());
        return 1;
    }
    return 0;
}
