#pragma once

#include "document/DeclarationDocument.h"
#include "document/DocumentPieces.h"

#include <QList>

#include <vector>

namespace Paper {

// How the pieces fall onto pages whose body is `bodyHeight` high: each piece after the one before,
// a piece that does not fit into the rest of a page cut between its text lines (two lines at least
// on either side, its captions with the first part), a heading kept with the row after it, and the
// block for seal and signatures always on a page with the last rows.
class Paginator
{
public:
    using Part = DeclarationDocument::Part;
    using Pages = QList<QList<Part>>;

    // Empty when the last piece is not the block for seal and signatures.
    static Pages Paginate(const std::vector<Piece>& pieces, qreal bodyHeight);
};

} // namespace Paper
