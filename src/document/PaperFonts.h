#pragma once

#include <QFont>
#include <QString>

// The faces of the printed declaration. Call after the application object exists.
namespace PaperFonts {

// A font of `pointSize` whose families are a Latin face first, then a Chinese one, both embedded
// in a PDF with a text layer that extracts as written.
//
// Two faults of Qt's PDF writer are worked around here:
// - with a Chinese family alone, digits that follow Latin letters are lost from the text layer
//   ("SO2" extracts as "SO"); with a Latin family first, Latin runs are set in it and extract whole;
// - the writer maps each embedded glyph back to the lowest code point that the font maps to it.
//   The common Chinese faces draw the Kangxi radicals and the CJK radical supplement with the
//   glyphs of the ideographs, so "水" would extract as the radical "⽔" and "页" as "⻚", and a
//   search for the word would fail. The Chinese face is therefore registered once more under a
//   family of its own whose character map leaves out those two blocks (U+2E80 to U+2FDF); the
//   ideographs then map back to themselves.
QFont Font(qreal pointSize);

// The Chinese family that Font() uses (the re-registered one where that worked), for tests.
QString ChineseFamily();

} // namespace PaperFonts
