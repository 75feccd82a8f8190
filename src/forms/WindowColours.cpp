#include "forms/WindowColours.h"

#include <QColor>
#include <QPalette>
#include <QVariant>
#include <QWidget>

#include <array>

namespace WindowColours {

namespace {

constexpr QRgb Shade = qRgb(197, 218, 224);  // the caption cells, 14736069 in the design's terms
constexpr QRgb Rule = qRgb(191, 205, 219);   // the system colour of inactive captions, fixed
constexpr QRgb Silver = qRgb(192, 192, 192); // 12632256
constexpr QRgb White = qRgb(255, 255, 255);
constexpr QRgb Red = qRgb(255, 0, 0);
constexpr QRgb Navy = qRgb(0, 0, 128);

// Every role of the design, with its look. A role missing here leaves its widgets uncoloured.
constexpr std::array Table{
    // The form body inside the scroll box, behind the three sections.
    Look{"body", true, White, Inherited},
    // A caption label in a shaded cell: the cell's colour so that the two blend.
    Look{"caption", true, Shade, Inherited},
    // A shaded box behind captions (the caption column, the right-hand caption cells); the
    // common section's column is drawn with a one-pixel frame, in silver.
    Look{"captionCell", true, Shade, Silver},
    // A two-pixel line between rows or columns, drawn as a filled strip.
    Look{"rule", true, Rule, Inherited},
    // The frame on the four edges of a section, drawn over the section's contents.
    Look{"sectionFrame", false, Inherited, Rule},
    // The required-field marker "*".
    Look{"marker", false, Inherited, Red},
    // A unit label such as "（万元）", right of its input, in the body's colours.
    Look{"unit", false, Inherited, Inherited},
    // The caption of the application-type row.
    Look{"typeCaption", false, Inherited, Navy},
};

void SetInAllGroups(QPalette& palette, QPalette::ColorRole colorRole, QRgb color)
{
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, colorRole, QColor::fromRgb(color));
    }
}

} // namespace

std::span<const Look> Looks()
{
    return Table;
}

QColor HighlightColour()
{
    return QColor::fromRgb(Red);
}

const Look* FindLook(QStringView role)
{
    for (const Look& look : Table) {
        if (role == QLatin1StringView(look.role)) {
            return &look;
        }
    }
    return nullptr;
}

void Apply(QWidget* root)
{
    // One palette for each look, shared by all its widgets: about 150 widgets carry a role, and a
    // palette built for each of them was a third of what colouring the window cost.
    std::array<QPalette, Table.size()> palettes;
    std::array<bool, Table.size()> built{};
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        const QVariant role = widget->property(RoleProperty);
        if (!role.isValid()) {
            continue;
        }
        const Look* look = FindLook(role.toString());
        if (look == nullptr) {
            continue;
        }
        if (look->background != Inherited || look->text != Inherited) {
            const std::size_t index = static_cast<std::size_t>(look - Table.data());
            if (!built[index]) {
                // A palette of only these roles: the rest still follows the parent.
                QPalette& palette = palettes[index];
                if (look->background != Inherited) {
                    SetInAllGroups(palette, QPalette::Window, look->background);
                }
                if (look->text != Inherited) {
                    SetInAllGroups(palette, QPalette::WindowText, look->text);
                }
                built[index] = true;
            }
            widget->setPalette(palettes[index]);
        }
        if (look->fill) {
            widget->setAutoFillBackground(true);
        }
    }
}

} // namespace WindowColours
