#include "document/DeclarationDocument.h"

#include "declaration/DeclarationFields.h"
#include "document/PaperFonts.h"
#include "pdf_data/PdfData.h"
#include "storage/DurableFile.h"
#include "storage/SafeRead.h"
#include "record_store/UnitXML.h"
#include "text_rules/Failure.h"
#include "text_rules/RecordNames.h"
#include "text_rules/RegionTable.h"
#include "text_rules/TextRules.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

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
constexpr qreal SubtitlePointSize = 12;
constexpr qreal BandPointSize = 9;

// The caption cells are shaded as in the window.
const QColor CaptionShade(0xE0, 0xDA, 0xC5);
constexpr qreal RulePixels = 1;    // in 96-dpi pixels, scaled to the device by the layout
constexpr qreal PaddingPixels = 4;

// The most text the paper takes, all values together: a little more than the longest memo a
// declaration holds in practice many times over, laid out and written within a few seconds. More
// is refused before any work, so that no file keeps the program busy for minutes.
constexpr qsizetype MaxCharacters = 4'000'000;
// A declaration file is read at most to the record store's limit.
constexpr qint64 MaxDeclarationBytes = 32LL * 1024 * 1024;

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
            const QString bare = TextRules::AttachmentFileName(name);
            if (!bare.isEmpty())
                shown << bare;
        }
        return shown.join(u'\n');
    }

    const DeclarationValues& m_values;
};

// ---------------------------------------------------------------------------------------------
// Laying out text

// A long paragraph is laid out in chunks of this many characters, each chunk starting where the
// line the chunk before left unfinished begins, so that the work grows with the text (one layout
// of a whole memo of a million characters took minutes); the lines are those of one layout.
constexpr qsizetype ChunkCharacters = 2000;
constexpr qreal Epsilon = 0.01;

struct Line
{
    qreal top = 0;
    qreal bottom = 0;
    int layout = 0;
    int line = 0;
};

// Text in lines of one width, paragraph after paragraph, from y = 0 down.
struct TextBox
{
    std::vector<std::unique_ptr<QTextLayout>> layouts;
    std::vector<Line> lines; // by top
    qreal height = 0;

    void lay(const QString& text, const QFont& font, qreal width, Qt::Alignment alignment, QPaintDevice* device)
    {
        QTextOption option(alignment);
        // A long name or number without blanks wraps inside its cell instead of running out of it.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        // Every line of a font takes the height of a line that holds both its Latin and its Chinese
        // face, with the baselines at one height, so that the lines of cells side by side line up
        // and a row can be cut between lines of all its cells at once.
        QTextLayout probe(u"Ag治"_s, font, device);
        probe.beginLayout();
        const QTextLine probeLine = probe.createLine();
        probe.endLayout();
        const qreal pitch = probeLine.isValid() ? probeLine.height() : 0;
        const qreal ascent = probeLine.isValid() ? probeLine.ascent() : 0;
        qreal y = height;
        qsizetype from = 0;
        while (from <= text.size()) {
            qsizetype end = text.indexOf(u'\n', from);
            if (end < 0)
                end = text.size();
            const QStringView paragraph = QStringView(text).mid(from, end - from);
            qsizetype start = 0;
            do {
                qsizetype stop = std::min(paragraph.size(), start + ChunkCharacters);
                if (stop < paragraph.size() && paragraph.at(stop - 1).isHighSurrogate())
                    --stop;
                auto layout = std::make_unique<QTextLayout>(paragraph.mid(start, stop - start).toString(), font, device);
                layout->setTextOption(option);
                layout->beginLayout();
                for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine())
                    line.setLineWidth(width);
                layout->endLayout();
                int keep = layout->lineCount();
                qsizetype next = stop;
                if (stop < paragraph.size() && keep > 1) {
                    --keep; // laid out again at the start of the next chunk
                    next = start + layout->lineAt(keep).textStart();
                }
                for (int i = 0; i < keep; ++i) {
                    QTextLine line = layout->lineAt(i);
                    const qreal lineHeight = std::max(pitch, line.height());
                    line.setPosition(QPointF(0, y + std::max<qreal>(0, std::min(ascent - line.ascent(),
                                                                                 lineHeight - line.height()))));
                    lines.push_back({y, y + lineHeight, int(layouts.size()), i});
                    y += lineHeight;
                }
                layouts.push_back(std::move(layout));
                start = next;
            } while (start < paragraph.size());
            from = end + 1;
        }
        height = y;
    }

    // The lines whose top is in [from, to), drawn with the box's top at `origin`.
    void draw(QPainter& painter, QPointF origin, qreal from, qreal to) const
    {
        auto it = std::lower_bound(lines.begin(), lines.end(), from - Epsilon,
                                   [](const Line& line, qreal y) { return line.top < y; });
        for (; it != lines.end() && it->top < to - Epsilon; ++it)
            layouts[std::size_t(it->layout)]->lineAt(it->line).draw(&painter, origin);
    }

    // The top of the line that y falls inside, if it falls inside one.
    std::optional<qreal> straddled(qreal y) const
    {
        auto it = std::upper_bound(lines.begin(), lines.end(), y - Epsilon,
                                   [](qreal at, const Line& line) { return at < line.top; });
        if (it == lines.begin())
            return std::nullopt;
        --it;
        if (it->top < y - Epsilon && it->bottom > y + Epsilon)
            return it->top;
        return std::nullopt;
    }

    qreal naturalWidth() const
    {
        qreal width = 0;
        for (const Line& line : lines)
            width = std::max(width, layouts[std::size_t(line.layout)]->lineAt(line.line).naturalTextWidth());
        return width;
    }
};

// ---------------------------------------------------------------------------------------------
// The pieces of the document

enum class PieceKind
{
    Text,      // the title: centred lines, no rules
    Row,       // a row of a table: cells with rules around them
    Signatures // the block for seal and signatures
};

struct Cell
{
    qreal x = 0;
    qreal width = 0;
    bool caption = false;   // shaded; a continued part shows `continued` in its place
    TextBox text;
    TextBox continued;
};

struct Piece
{
    PieceKind kind = PieceKind::Row;
    std::vector<Cell> cells;
    qreal padding = 0;
    qreal height = 0;
    qreal spaceBefore = 0;    // dropped at the top of a page
    bool keepWithNext = false;
    int mainCell = 0;         // the cell with the most lines: cuts are tried at its lines
    qreal captionBottom = 0;  // a first part holds at least the captions
    qreal continuedHeight = 0;

    const std::vector<Line>& mainLines() const { return cells[std::size_t(mainCell)].text.lines; }
    qreal lineTop(std::size_t k) const { return padding + mainLines()[k].top; }

    // The highest top of a line of any cell that a cut at y would go through.
    std::optional<qreal> straddledTop(qreal y) const
    {
        std::optional<qreal> top;
        for (const Cell& cell : cells)
            if (const std::optional<qreal> at = cell.text.straddled(y - padding))
                top = std::min(top.value_or(*at + padding), *at + padding);
        return top;
    }
    bool cutsALine(qreal y) const { return straddledTop(y).has_value(); }

    // The height on a page of the part [from, to).
    qreal partHeight(qreal from, qreal to) const
    {
        qreal h = to - from;
        if (from > Epsilon)
            h += padding;
        if (to < height - Epsilon)
            h += padding;
        if (from > Epsilon)
            h = std::max(h, continuedHeight);
        return h;
    }

    // The lowest cut after `from` whose part [from, cut) takes at most `room`: at a line of the
    // main cell that cuts no line of another cell. `strict` keeps two lines on either side and the
    // captions with the first part (a part alone on an empty page is cut wherever it must).
    std::optional<qreal> findCut(qreal from, qreal room, bool strict) const
    {
        if (kind == PieceKind::Signatures)
            return std::nullopt;
        const std::vector<Line>& lines = mainLines();
        const std::size_t n = lines.size();
        if (n < 2 || (strict && n < 4))
            return std::nullopt;
        if (from > Epsilon && continuedHeight > room + Epsilon)
            return std::nullopt;
        const qreal limit = from + room - padding - (from > Epsilon ? padding : 0);
        // The first main line at or after `from`.
        const std::size_t first =
            std::size_t(std::lower_bound(lines.begin(), lines.end(), from - padding - Epsilon,
                                         [](const Line& line, qreal y) { return line.top < y; }) -
                        lines.begin());
        auto above = std::upper_bound(lines.begin(), lines.end(), limit - padding + Epsilon,
                                      [](qreal y, const Line& line) { return y < line.top; });
        if (above == lines.begin())
            return std::nullopt;
        std::size_t k = std::size_t(above - lines.begin()) - 1;
        const std::size_t lowest = strict ? first + (from > Epsilon ? 1 : 2) : first + 1;
        if (strict)
            k = std::min(k, n - 2);
        if (lowest >= n || k < lowest)
            return std::nullopt;
        qreal least = from + Epsilon;
        if (strict) {
            least = std::max(least, lineTop(lowest) - Epsilon);
            if (from <= Epsilon)
                least = std::max(least, captionBottom - Epsilon);
        }
        // Where a line of another cell goes through the cut, the cut moves up to that line's top.
        for (qreal y = lineTop(k); y >= least;) {
            const std::optional<qreal> higher = straddledTop(y);
            if (!higher)
                return y;
            y = *higher;
        }
        return std::nullopt;
    }

    // The least a first part can be: the whole piece, or its first two lines.
    qreal leastFirstPart() const
    {
        if (kind != PieceKind::Signatures && mainLines().size() >= 4)
            return partHeight(0, std::max(lineTop(2), captionBottom));
        return height;
    }
};

// Column edges of the tables: caption, value, caption, value.
constexpr qreal ColumnEdges[] = {0, 0.19, 0.50, 0.69, 1.0};

struct Builder
{
    QPaintDevice* device = nullptr;
    qreal width = 0;
    qreal padding = 0;
    QFont body;
    QFont bold;

    Cell cell(int firstColumn, int lastColumn, const QString& text, bool caption, const QFont& font) const
    {
        Cell made;
        made.x = ColumnEdges[firstColumn] * width;
        made.width = ColumnEdges[lastColumn + 1] * width - made.x;
        made.caption = caption;
        made.text.lay(text, font, made.width - 2 * padding, Qt::AlignLeft, device);
        if (caption)
            made.continued.lay(text + u"（续）"_s, font, made.width - 2 * padding, Qt::AlignLeft, device);
        return made;
    }

    Piece row(std::vector<Cell> cells, qreal spaceBefore = 0) const
    {
        Piece piece;
        piece.kind = PieceKind::Row;
        piece.cells = std::move(cells);
        piece.padding = padding;
        piece.spaceBefore = spaceBefore;
        qreal content = 0;
        std::size_t most = 0;
        for (std::size_t i = 0; i < piece.cells.size(); ++i) {
            const Cell& c = piece.cells[i];
            content = std::max(content, c.text.height);
            if (c.caption) {
                piece.captionBottom = std::max(piece.captionBottom, padding + c.text.height);
                piece.continuedHeight = std::max(piece.continuedHeight, 2 * padding + c.continued.height);
            }
            if (c.text.lines.size() > most) {
                most = c.text.lines.size();
                piece.mainCell = int(i);
            }
        }
        piece.height = content + 2 * padding;
        return piece;
    }
};

QString Caption(const Field& field)
{
    return QString::fromUtf16(field.caption) + u"："_s;
}

void AddSection(std::vector<Piece>& pieces, const Builder& b, const ShownValues& shown, const Row* rows,
                qsizetype count, const QString& heading, qreal gap)
{
    std::vector<Cell> head;
    head.push_back(b.cell(0, 3, heading, true, b.bold));
    Piece headingRow = b.row(std::move(head), gap);
    headingRow.keepWithNext = true;
    pieces.push_back(std::move(headingRow));
    for (qsizetype i = 0; i < count; ++i) {
        const Field& left = FieldOf(rows[i].left);
        std::vector<Cell> cells;
        cells.push_back(b.cell(0, 0, Caption(left), true, b.body));
        if (rows[i].right) {
            const Field& right = FieldOf(rows[i].right);
            cells.push_back(b.cell(1, 1, shown.shown(left), false, b.body));
            cells.push_back(b.cell(2, 2, Caption(right), true, b.body));
            cells.push_back(b.cell(3, 3, shown.shown(right), false, b.body));
        } else {
            cells.push_back(b.cell(1, 3, shown.shown(left), false, b.body));
        }
        pieces.push_back(b.row(std::move(cells)));
    }
}

// The block for the seal and the signatures, in the right part of the width: room above and
// below "申报单位（盖章）：" for a round seal of 40 mm pressed on its line, a line to sign on after
// each caption, and the date with room to write the year, month and day. The last page's QR code
// stands at its left.
struct SignatureLayout
{
    TextBox unit;
    TextBox representative;
    TextBox date;
    qreal left = 0;
    qreal unitTop = 0;
    qreal representativeTop = 0;
    qreal dateTop = 0;
    qreal height = 0;
    qreal qrTop = 0;
    qreal qrSize = 0;
};

constexpr qreal SealMm = 40;

// ---------------------------------------------------------------------------------------------
// Pagination

struct PageParts
{
    QList<DeclarationDocument::Part> parts;
    qreal used = 0;
};

DeclarationDocument::Part MakePart(const std::vector<Piece>& pieces, int index, qreal from, qreal to)
{
    const Piece& piece = pieces[std::size_t(index)];
    DeclarationDocument::Part part;
    part.piece = index;
    part.from = from;
    part.to = to;
    part.height = piece.partHeight(from, to);
    part.continued = from > Epsilon;
    part.ruled = piece.kind == PieceKind::Row;
    part.signatures = piece.kind == PieceKind::Signatures;
    return part;
}

void Append(PageParts& page, const std::vector<Piece>& pieces, DeclarationDocument::Part part)
{
    part.top = page.used + (page.parts.isEmpty() ? 0 : pieces[std::size_t(part.piece)].spaceBefore);
    page.used = part.top + part.height;
    page.parts.append(part);
}

void Relayout(PageParts& page, const std::vector<Piece>& pieces)
{
    const QList<DeclarationDocument::Part> parts = page.parts;
    page = PageParts();
    for (const DeclarationDocument::Part& part : parts)
        Append(page, pieces, part);
}

QList<QList<DeclarationDocument::Part>> Paginate(const std::vector<Piece>& pieces, qreal body)
{
    std::vector<PageParts> pages(1);
    const auto place = [&](int index, qreal from, qreal to) { Append(pages.back(), pieces, MakePart(pieces, index, from, to)); };
    const int count = int(pieces.size());
    for (int i = 0; i < count; ++i) {
        const Piece& piece = pieces[std::size_t(i)];
        if (piece.kind == PieceKind::Signatures)
            break;
        qreal from = 0;
        for (;;) {
            PageParts& page = pages.back();
            const bool empty = page.parts.isEmpty();
            const qreal room = body - page.used - (empty ? 0 : piece.spaceBefore);
            const qreal whole = piece.partHeight(from, piece.height);
            qreal following = 0;
            if (piece.keepWithNext && i + 1 < count)
                following = pieces[std::size_t(i + 1)].spaceBefore + pieces[std::size_t(i + 1)].leastFirstPart();
            if (whole + following <= room + Epsilon || (empty && whole <= room + Epsilon)) {
                place(i, from, piece.height);
                break;
            }
            if (!piece.keepWithNext) {
                if (const std::optional<qreal> cut = piece.findCut(from, room, !empty)) {
                    place(i, from, *cut);
                    pages.emplace_back();
                    from = *cut;
                    continue;
                }
            }
            if (!empty) {
                pages.emplace_back();
                continue;
            }
            // Not one line fits on an empty page: cut where the page ends.
            const qreal cut = std::min(piece.height, from + std::max(room - 2 * piece.padding, body / 2));
            place(i, from, cut);
            if (cut >= piece.height - Epsilon)
                break;
            pages.emplace_back();
            from = cut;
        }
    }

    // The block for seal and signatures never stands alone: when it does not fit below the last
    // rows, the end of the last row (or the whole row, with a heading right above it) goes with it.
    const int signatures = count - 1;
    if (signatures < 0 || pieces[std::size_t(signatures)].kind != PieceKind::Signatures)
        return {};
    const Piece& block = pieces[std::size_t(signatures)];
    PageParts& page = pages.back();
    const bool holdsRow = std::any_of(page.parts.cbegin(), page.parts.cend(), [](const auto& p) { return p.ruled; });
    if (!(holdsRow && page.used + block.spaceBefore + block.height <= body + Epsilon) && !page.parts.isEmpty()) {
        const qreal room = body - block.height - block.spaceBefore;
        DeclarationDocument::Part last = page.parts.takeLast();
        Relayout(page, pieces);
        const Piece& piece = pieces[std::size_t(last.piece)];
        PageParts next;
        std::optional<qreal> cut;
        // The smallest tail of two lines or more that fits above the block.
        if (piece.kind == PieceKind::Row && piece.mainLines().size() >= 4) {
            const std::vector<Line>& lines = piece.mainLines();
            for (std::size_t k = lines.size() - 2; k >= 1; --k) {
                const qreal y = piece.lineTop(k);
                if (y <= last.from + Epsilon || (last.from <= Epsilon && (k < 2 || y < piece.captionBottom - Epsilon)))
                    break;
                if (piece.cutsALine(y))
                    continue;
                if (piece.partHeight(y, last.to) > room + Epsilon)
                    break;
                cut = y;
                break;
            }
        }
        if (cut && piece.partHeight(last.from, *cut) <= body) {
            Append(page, pieces, MakePart(pieces, last.piece, last.from, *cut));
            Append(next, pieces, MakePart(pieces, last.piece, *cut, last.to));
        } else {
            // The whole part goes, and a heading that would be left above it goes with it.
            QList<DeclarationDocument::Part> moved{last};
            while (!page.parts.isEmpty() && pieces[std::size_t(page.parts.last().piece)].keepWithNext)
                moved.prepend(page.parts.takeLast());
            for (const auto& part : std::as_const(moved))
                Append(next, pieces, part);
            Relayout(page, pieces);
            if (page.parts.isEmpty())
                pages.pop_back();
        }
        pages.push_back(next);
    }
    Append(pages.back(), pieces, MakePart(pieces, signatures, 0, block.height));

    QList<QList<DeclarationDocument::Part>> result;
    for (const PageParts& p : pages)
        result.append(p.parts);
    return result;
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
    for (qsizetype i = 0; i < m_records.size(); ++i) {
        if (TextRules::SameRecordName(m_records.at(i).first, name))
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
    std::vector<Piece> pieces;
    SignatureLayout signatures;
    QRectF paintRect;  // the printable area, in device units, from its own top left
    qreal headerHeight = 0;
    qreal footerHeight = 0;
    qreal bodyHeight = 0;
    qreal rule = 0;    // the width of a rule in device units
    qreal mm = 0;      // a millimetre in device units
};

QString DeclarationDocument::Title()
{
    return u"Quorvel专项资金申报书"_s;
}

DeclarationDocument::DeclarationDocument(const DeclarationValues& values, PaperSource source)
    : m_values(values), m_source(std::move(source))
{
}

DeclarationDocument::~DeclarationDocument() = default;

QString DeclarationDocument::ProjectName() const
{
    return m_values.Get(u"itemName");
}

QString DeclarationDocument::ApplicantUnit() const
{
    return m_values.Get(u"itemTakeDept");
}

void DeclarationDocument::SetUpPage(QPagedPaintDevice& device)
{
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, PageMarginsMm,
                                     QPageLayout::Millimeter));
}

QString DeclarationDocument::Refusal(const DeclarationValues& values)
{
    const qsizetype attachments = values.Get(u"attach").count(u';') + 1;
    if (attachments > Declaration::MaxAttachments)
        return u"无法生成申报书：它列出了 %1 个附件，超过了一份申报书最多允许的 %2 个。"_s.arg(attachments).arg(
            Declaration::MaxAttachments);
    qsizetype characters = 0;
    for (const Field& field : Declaration::Fields())
        characters += values.Get(QString::fromUtf16(field.record)).size();
    if (characters > MaxCharacters)
        return u"无法生成申报书：它的文字共有 %1 个字符，超过了纸面上最多能排的 %2 个字符。"_s.arg(characters).arg(
            MaxCharacters);
    return {};
}

void DeclarationDocument::build(QPagedPaintDevice& device)
{
    const ShownValues shown(m_values);
    auto built = std::make_unique<Built>();
    const int dpi = device.logicalDpiY();
    built->paintRect = QRectF(device.pageLayout().paintRectPixels(dpi));
    built->paintRect.moveTopLeft({0, 0});
    built->mm = MmToDevice(1, device);
    built->headerHeight = HeaderBandMm * built->mm;
    built->footerHeight = FooterBandMm * built->mm;
    built->bodyHeight = built->paintRect.height() - built->headerHeight - built->footerHeight;
    const qreal pixel = dpi / 96.0;
    built->rule = RulePixels * pixel;

    Builder b;
    b.device = &device;
    b.width = built->paintRect.width();
    b.padding = PaddingPixels * pixel;
    b.body = PaperFonts::Font(BodyPointSize);
    b.bold = b.body;
    b.bold.setWeight(QFont::Bold);
    const qreal gap = 3 * built->mm;
    std::vector<Piece>& pieces = built->pieces;

    // The title, and under it the project and the year it is declared for.
    {
        Piece title;
        title.kind = PieceKind::Text;
        title.keepWithNext = true;
        Cell c;
        c.width = b.width;
        QFont big = PaperFonts::Font(TitlePointSize);
        big.setWeight(QFont::Bold);
        c.text.lay(Title(), big, c.width, Qt::AlignHCenter, &device);
        c.text.height += 2 * built->mm;
        const QFont sub = PaperFonts::Font(SubtitlePointSize);
        c.text.lay(shown.value(u"itemName"_s).simplified(), sub, c.width, Qt::AlignHCenter, &device);
        const QString year = shown.value(u"applyTime"_s).simplified();
        c.text.lay(year.isEmpty() ? QString() : u"申请年度：%1"_s.arg(year), sub, c.width, Qt::AlignHCenter, &device);
        c.text.height += 2 * built->mm;
        title.cells.push_back(std::move(c));
        title.height = title.cells.front().text.height;
        pieces.push_back(std::move(title));
    }

    // The application type and category head the declaration; the category's table type names the
    // page whose fields follow the project basics.
    {
        std::vector<Cell> cells;
        cells.push_back(b.cell(0, 0, Caption(FieldOf(u"cbZxType")), true, b.body));
        cells.push_back(b.cell(1, 1, shown.applicationTypeText(), false, b.body));
        cells.push_back(b.cell(2, 2, Caption(FieldOf(u"cbItemSort")), true, b.body));
        const QString category = shown.categoryText();
        cells.push_back(b.cell(3, 3, category.isEmpty() ? QString() : category + u"（"_s + shown.tableTypeText() + u"）"_s,
                               false, b.body));
        pieces.push_back(b.row(std::move(cells)));
    }
    AddSection(pieces, b, shown, CommonRows, std::size(CommonRows), u"项目基本信息"_s, gap);
    if (shown.pointSource())
        AddSection(pieces, b, shown, PointSourceRows, std::size(PointSourceRows), shown.tableTypeText(), gap);
    else
        AddSection(pieces, b, shown, PublicWelfareRows, std::size(PublicWelfareRows), shown.tableTypeText(), gap);

    // The block for seal and signatures.
    {
        SignatureLayout& s = built->signatures;
        const qreal mm = built->mm;
        s.left = b.width * 0.38;
        const qreal width = b.width - s.left;
        s.unit.lay(u"申报单位（盖章）："_s, b.body, width, Qt::AlignLeft, &device);
        s.representative.lay(u"法定代表人（签字）："_s, b.body, width, Qt::AlignLeft, &device);
        QFont spaced = b.body;
        // Room to write the year, the month and the day.
        spaced.setWordSpacing(3 * mm);
        s.date.lay(u"日期：    年    月    日"_s, spaced, width, Qt::AlignLeft, &device);
        // A round seal of 40 mm pressed on the unit's line needs half its size above and below.
        s.unitTop = SealMm / 2 * mm;
        s.representativeTop = s.unitTop + s.unit.height + SealMm / 2 * mm + 2 * mm;
        s.dateTop = s.representativeTop + s.representative.height + 10 * mm;
        s.height = s.dateTop + s.date.height + 3 * mm;
        s.qrSize = 34 * mm;
        s.qrTop = 2 * mm;
        Piece block;
        block.kind = PieceKind::Signatures;
        block.height = s.height;
        block.spaceBefore = gap;
        Cell empty;
        block.cells.push_back(std::move(empty));
        pieces.push_back(std::move(block));
    }
    m_built = std::move(built);
}

DeclarationDocument::Pagination DeclarationDocument::Paginate(QPagedPaintDevice& device)
{
    build(device);
    Pagination pagination;
    pagination.bodyHeight = m_built->bodyHeight;
    pagination.pages = ::Paginate(m_built->pieces, m_built->bodyHeight);
    for (const Piece& piece : m_built->pieces) {
        QList<QPair<qreal, qreal>> lines;
        for (const Cell& cell : piece.cells)
            for (const Line& line : cell.text.lines)
                lines.append({piece.padding + line.top, piece.padding + line.bottom});
        pagination.lines.append(lines);
        pagination.pieceHeights.append(piece.height);
    }
    return pagination;
}

bool DeclarationDocument::Render(QPagedPaintDevice& device, QString& error)
{
    const Pagination pagination = Paginate(device);
    const Built& built = *m_built;

    std::optional<PdfData::QrCode> qr;
    QString code;
    if (!m_source.xml.isEmpty()) {
        code = PdfData::VerificationCode(m_source.xml);
        qr = PdfData::EncodeQr(PdfData::QrText(m_source.xml, ProjectName(), m_values.Get(u"applyTime")), error);
        if (!qr)
            return false;
    }

    QPainter painter;
    if (!painter.begin(&device)) {
        error = u"无法开始绘制页面"_s;
        return false;
    }
    const qreal width = built.paintRect.width();
    const int pages = int(pagination.pages.size());
    const QFont band = PaperFonts::Font(BandPointSize);
    const QFontMetricsF metrics(band, &device);
    const QString project = ProjectName().simplified();
    const QString fileName = metrics.elidedText(m_source.fileName, Qt::ElideMiddle, width * 0.34);
    const QPen rule(Qt::black, built.rule);
    for (int page = 0; page < pages; ++page) {
        if (page > 0 && !device.newPage()) {
            error = u"无法开始新的一页"_s;
            return false;
        }
        for (const Part& part : pagination.pages.at(page)) {
            const Piece& piece = built.pieces[std::size_t(part.piece)];
            const qreal y = built.headerHeight + part.top;
            if (piece.kind == PieceKind::Signatures) {
                const SignatureLayout& s = built.signatures;
                painter.setPen(rule);
                const auto signLine = [&](const TextBox& text, qreal top) {
                    text.draw(painter, QPointF(s.left, y + top), 0, text.height + 1);
                    const qreal baseline = y + top + text.height;
                    painter.setPen(rule);
                    painter.drawLine(QPointF(s.left + text.naturalWidth() + built.mm, baseline),
                                     QPointF(width, baseline));
                };
                signLine(s.unit, s.unitTop);
                signLine(s.representative, s.representativeTop);
                s.date.draw(painter, QPointF(s.left, y + s.dateTop), 0, s.date.height + 1);
                if (qr && qr->width > 0) {
                    const qreal module = s.qrSize / qr->width;
                    painter.save();
                    painter.setPen(Qt::NoPen);
                    for (int r = 0; r < qr->width; ++r) {
                        for (int c = 0; c < qr->width;) {
                            if (!qr->modules.at(qsizetype(r) * qr->width + c)) {
                                ++c;
                                continue;
                            }
                            int run = c;
                            while (run < qr->width && qr->modules.at(qsizetype(r) * qr->width + run))
                                ++run;
                            painter.fillRect(QRectF(c * module, y + s.qrTop + r * module, (run - c) * module, module),
                                             Qt::black);
                            c = run;
                        }
                    }
                    painter.restore();
                }
                continue;
            }
            const qreal offset = part.continued ? piece.padding : 0;
            for (const Cell& cell : piece.cells) {
                const QRectF box(cell.x, y, cell.width, part.height);
                if (piece.kind == PieceKind::Row && cell.caption)
                    painter.fillRect(box, CaptionShade);
                painter.setPen(Qt::black);
                if (part.continued && cell.caption) {
                    cell.continued.draw(painter, QPointF(cell.x + piece.padding, y + piece.padding), 0,
                                        cell.continued.height + 1);
                } else {
                    cell.text.draw(painter, QPointF(cell.x + piece.padding, y + piece.padding + offset - part.from),
                                   part.from - piece.padding, part.to - piece.padding);
                }
                if (piece.kind == PieceKind::Row) {
                    // Each part is closed by its own rules, so that every page's table ends with one.
                    painter.setPen(rule);
                    painter.setBrush(Qt::NoBrush);
                    painter.drawRect(box);
                }
            }
        }

        painter.setFont(band);
        painter.setPen(Qt::black);
        const QRectF header(0, 0, width, built.headerHeight - built.rule * 4);
        painter.drawText(header, Qt::AlignLeft | Qt::AlignBottom,
                         metrics.elidedText(project, Qt::ElideRight, width * 0.6));
        painter.drawText(header, Qt::AlignRight | Qt::AlignBottom, Title());
        painter.setPen(rule);
        painter.drawLine(QPointF(0, built.headerHeight - built.rule * 2),
                         QPointF(width, built.headerHeight - built.rule * 2));
        const qreal footerTop = built.paintRect.height() - built.footerHeight;
        painter.drawLine(QPointF(0, footerTop + built.rule * 2), QPointF(width, footerTop + built.rule * 2));
        painter.setPen(Qt::black);
        const QRectF footer(0, footerTop + built.rule * 4, width, built.footerHeight - built.rule * 4);
        if (!code.isEmpty())
            painter.drawText(footer, Qt::AlignLeft | Qt::AlignTop, u"校验码 "_s + code);
        painter.drawText(footer, Qt::AlignHCenter | Qt::AlignTop,
                         u"第 "_s + QString::number(page + 1) + u" 页 共 "_s + QString::number(pages) + u" 页"_s);
        if (!fileName.isEmpty())
            painter.drawText(footer, Qt::AlignRight | Qt::AlignTop, fileName);
    }
    if (!painter.end()) {
        error = u"无法完成页面"_s;
        return false;
    }
    return true;
}

bool DeclarationDocument::WritePdf(const DeclarationValues& values, const QString& path, QString& error)
{
    return WritePdf(values, PaperSource{}, path, error);
}

bool DeclarationDocument::WritePdf(const DeclarationValues& values, const PaperSource& source, const QString& path,
                                   QString& error)
{
    const auto failed = [&error, &path](const QString& reason) {
        error = u"无法写入文件 "_s + path + u"："_s + reason;
        return false;
    };
    if (const QString refusal = Refusal(values); !refusal.isEmpty()) {
        error = refusal;
        return false;
    }
    // The pages are made in memory first and then written in one piece by a writer that checks
    // every write: the PDF writer does not look at what its device took, so a write cut short at
    // the end (a full disk) would otherwise pass unnoticed. A declaration that cannot be shown (a
    // code that the load cannot read throws Failure) stops before the file is opened.
    QBuffer pages;
    pages.open(QIODevice::WriteOnly);
    DeclarationDocument document(values, source);
    const QString title = document.ProjectName().simplified().isEmpty() ? Title() : document.ProjectName().simplified();
    const QString creator = QCoreApplication::applicationName() + u' ' + QCoreApplication::applicationVersion();
    {
        QPdfWriter writer(&pages);
        writer.setTitle(title);
        writer.setCreator(creator);
        SetUpPage(writer);
        QString reason;
        if (!document.Render(writer, reason))
            return failed(reason);
    }
    QByteArray bytes = pages.data();
    if (!source.xml.isEmpty()) {
        // The declaration goes into the PDF before the one durable write.
        QString reason;
        std::optional<QByteArray> carrying = PdfData::AttachDeclaration(
            bytes, source.xml, {title, document.ApplicantUnit().simplified(), creator}, reason);
        if (!carrying)
            return failed(reason);
        bytes = std::move(*carrying);
    }
    const Storage::WriteResult written = Storage::WriteFileDurably(path, bytes);
    if (!written.ok)
        return failed(written.error);
    return true;
}

bool DeclarationDocument::WritePdfOfFile(const QString& declaration, const QString& output, QString& error)
{
    // The PDF is made from the exact bytes of the file, so that its verification code is theirs.
    TOperateXML store;
    const Storage::ReadResult read = Storage::ReadRegularFile(declaration, MaxDeclarationBytes);
    const bool loaded = read.ok() ? store.LoadFromBytes(read.bytes, declaration) : store.LoadFromFile(declaration);
    if (!loaded) {
        error = u"无法加载申报文件 "_s + declaration + u"："_s + store.LastError();
        return false;
    }
    try {
        return WritePdf(DeclarationValues(store), PaperSource{read.bytes, QFileInfo(declaration).fileName()}, output,
                        error);
    } catch (const Failure& failure) {
        error = u"无法加载申报文件 "_s + declaration + u"："_s + failure.message();
        return false;
    }
}
