#pragma once

class QComboBox;

// What the select-only and the editable list share.
namespace Platform::Lists {

// White background, focus by click and Tab but not by the wheel: turning the wheel over a list
// while scrolling the form must not select it (and then change it).
void SetUpList(QComboBox* list);

// Rows of the drop-down are compact, as in the design, but tall enough for a CJK glyph. Given when
// the drop-down is first opened, not at creation: setting a delegate makes the list build its
// drop-down view at once, and most lists of a window are never opened.
void UseCompactRows(QComboBox* list);

} // namespace Platform::Lists
