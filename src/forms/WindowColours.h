#pragma once

#include <QColor>
#include <QRgb>
#include <QStringView>
#include <span>

class QWidget;

// The fixed colours of the declaration window's form body. Its design marks every shaded caption
// cell, caption, rule, section frame, required-field marker and unit label with what it is (the
// dynamic property `role`); this table gives each role its colours, and Apply() hands them out
// once the design is built. The design itself holds no palettes, so a new caption drawn in the
// designer only needs its role to look like the others. The window's own background is the base
// form's (BaseFrm.ui).
namespace WindowColours {

// The name of the dynamic property that carries a widget's role in the design.
inline constexpr char RoleProperty[] = "role";

// A colour that the widget takes from its parent instead of a colour of its own.
inline constexpr QRgb Inherited = 0;

struct Look
{
    const char* role;
    bool fill;       // paints its whole rectangle in `background` (the shaded cells, the rules)
    QRgb background; // the Window colour, or Inherited
    QRgb text;       // the WindowText colour (text, and the frame line of a framed box), or Inherited
};

// Every role the design may carry, with its look.
std::span<const Look> Looks();
// The look of `role`, or nullptr for a role that the table does not know.
const Look* FindLook(QStringView role);
// The colour of the short frame around a field that a refused entry sends the user to: the
// required-field marker's.
QColor HighlightColour();
// Gives every widget below `root` that carries a known role its look, in all colour groups.
void Apply(QWidget* root);

} // namespace WindowColours
