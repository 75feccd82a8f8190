#pragma once

#include <QChar>
#include <QString>
#include <optional>

class QKeyEvent;

namespace Platform {

// The character a key press delivers to a control, as a desktop edit sees it: printable text,
// backspace (8), Enter (13), Escape (27), and Ctrl+letter as codes 1 to 26 (Ctrl+C is 3,
// Ctrl+V 22, Ctrl+X 24). Keys without a character (Delete, arrows, Home, End, F-keys, Tab) give none.
std::optional<QChar> CharacterOfKey(const QKeyEvent* event);

// The text a key press types into an edit, if it is text an edit inserts: printable and not part
// of a shortcut (Ctrl alone or Alt alone). Ctrl+Alt is AltGr on some keyboards. Empty otherwise.
QString TypedText(const QKeyEvent* event);

} // namespace Platform
