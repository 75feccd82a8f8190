#pragma once

#include <QFont>
#include <QPaintDevice>
#include <QPainter>
#include <QString>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

// The pieces the declaration's paper is made of (the title, each row of its tables, the block for
// seal and signatures), each cell's text laid out line by line so that a piece can be cut between
// its lines; the builder of table rows in the paper's four columns. Shared by the rows, the
// paginator and the painting of the document unit.
namespace Paper {

using namespace Qt::StringLiterals;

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

} // namespace Paper
