#pragma once

#include "document/DocumentPieces.h"

#include <vector>

class DeclarationValues;

namespace Paper {

// The rows of the declaration's tables, as the window shows the declaration after a load: the
// application type and category first, the project basics, then the fields of the page the stored
// table type chooses, each value decoded by the declaration codec (list codes as the items they
// select, the region as city and county, the stage as its item or the text typed under "其他").
// A value the load cannot read throws Failure with the load's message, before any row is made.
void AddDeclarationRows(std::vector<Piece>& pieces, const Builder& builder, const DeclarationValues& values,
                        qreal sectionGap);

} // namespace Paper
