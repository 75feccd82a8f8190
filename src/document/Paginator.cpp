/*
 * Fills pages from top to bottom in two stages. The first puts each piece on the last page, whole
 * or as a range of its height, and opens a new page when the rest does not fit. The second adds
 * the closing block and may take the last part off its page again, to carry it or its tail to a
 * new one. Parts get their place from the running height of their page, so a page that loses a
 * part is laid out again. Parts name their piece by index and mean something only beside the same
 * vector.
 */
#include "document/Paginator.h"

namespace Paper {
namespace {

struct PageParts
{
    QList<Paginator::Part> parts;
    // The bottom of the last part, measured from the top of the body.
    qreal used = 0;
};

// Leaves `top` unset: it depends on the page, and Append fills it in.
Paginator::Part MakePart(const std::vector<Piece>& pieces, int index, qreal from, qreal to)
{
    const Piece& piece = pieces[std::size_t(index)];
    Paginator::Part part;
    part.piece = index;
    part.from = from;
    part.to = to;
    part.height = piece.partHeight(from, to);
    part.continued = from > Epsilon;
    part.ruled = piece.kind == PieceKind::Row;
    part.signatures = piece.kind == PieceKind::Signatures;
    return part;
}

void Append(PageParts& page, const std::vector<Piece>& pieces, Paginator::Part part)
{
    // The first part of a page drops its space before. With 100 used, a space of 6 and a height of
    // 20, the part starts at 106 and the page is used to 126.
    part.top = page.used + (page.parts.isEmpty() ? 0 : pieces[std::size_t(part.piece)].spaceBefore);
    page.used = part.top + part.height;
    page.parts.append(part);
}

// Needed after a part is taken away, because `used` still counts it.
void Relayout(PageParts& page, const std::vector<Piece>& pieces)
{
    const QList<Paginator::Part> parts = page.parts;
    page = PageParts();
    for (const Paginator::Part& part : parts)
        Append(page, pieces, part);
}

Paginator::Pages PagesOf(const std::vector<Piece>& pieces, qreal body)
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
            // Fetched anew on each pass: adding a page may move the vector's elements.
            PageParts& page = pages.back();
            const bool empty = page.parts.isEmpty();
            const qreal room = body - page.used - (empty ? 0 : piece.spaceBefore);
            const qreal whole = piece.partHeight(from, piece.height);
            qreal following = 0;
            if (piece.keepWithNext && i + 1 < count)
                following = pieces[std::size_t(i + 1)].spaceBefore + pieces[std::size_t(i + 1)].leastFirstPart();
            // On an empty page the row after a heading no longer counts, since a new page would
            // offer no more room.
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
            // The cut lies at least half a body below `from`, or at the piece's end, so the loop
            // ends even when padding takes up the room. With a body of 800 and padding of 5, the
            // first such part runs from 0 to 790.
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
    // Also catches an empty vector, where the index is -1.
    if (signatures < 0 || pieces[std::size_t(signatures)].kind != PieceKind::Signatures)
        return {};
    const Piece& block = pieces[std::size_t(signatures)];
    PageParts& page = pages.back();
    const bool holdsRow = std::any_of(page.parts.cbegin(), page.parts.cend(), [](const auto& p) { return p.ruled; });
    if (!(holdsRow && page.used + block.spaceBefore + block.height <= body + Epsilon) && !page.parts.isEmpty()) {
        const qreal room = body - block.height - block.spaceBefore;
        Paginator::Part last = page.parts.takeLast();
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
                // Cuts further up would only make the tail taller.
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
            QList<Paginator::Part> moved{last};
            // Prepending keeps the headings in their order above the part.
            while (!page.parts.isEmpty() && pieces[std::size_t(page.parts.last().piece)].keepWithNext)
                moved.prepend(page.parts.takeLast());
            for (const auto& part : std::as_const(moved))
                Append(next, pieces, part);
            Relayout(page, pieces);
            // Otherwise a blank page would stay before the new one.
            if (page.parts.isEmpty())
                pages.pop_back();
        }
        pages.push_back(next);
    }
    Append(pages.back(), pieces, MakePart(pieces, signatures, 0, block.height));

    Paginator::Pages result;
    for (const PageParts& p : pages)
        result.append(p.parts);
    return result;
}

} // namespace

Paginator::Pages Paginator::Paginate(const std::vector<Piece>& pieces, qreal bodyHeight)
{
    return PagesOf(pieces, bodyHeight);
}

} // namespace Paper
