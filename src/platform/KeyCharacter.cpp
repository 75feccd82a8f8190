/*
 * Reads key presses in two ways: CharacterOfKey gives a single character and includes control
 * codes, while TypedText gives the event's whole text and leaves control codes out.
 */
#include "platform/KeyCharacter.h"

#include <QKeyEvent>

namespace Platform {

std::optional<QChar> CharacterOfKey(const QKeyEvent* event)
{
    if (!event)
        return std::nullopt;
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods.testFlag(Qt::ControlModifier);
    const bool alt = mods.testFlag(Qt::AltModifier);
    switch (event->key()) {
    case Qt::Key_Backspace:
        return QChar(ctrl ? 127 : 8);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QChar(ctrl ? 10 : 13);
    case Qt::Key_Escape:
        return QChar(27);
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
        return std::nullopt;
    default:
        break;
    }
    if (ctrl && !alt) {
        // Derived from the key, not from the text: some platforms deliver no text with Ctrl.
        const int key = event->key();
        if (key >= Qt::Key_A && key <= Qt::Key_Z)
            return QChar(key - Qt::Key_A + 1);
        // Ctrl with a digit or a sign gives no character.
        return std::nullopt;
    }
    if (alt && !ctrl)
        return std::nullopt; // a menu accelerator, not a character
    // Reached with neither Ctrl nor Alt, or with both, as AltGr may report itself.
    const QString text = event->text();
    if (text.isEmpty() || !text.front().isPrint())
        return std::nullopt;
    return text.front();
}

QString TypedText(const QKeyEvent* event)
{
    // Unlike CharacterOfKey, this needs a non-null event.
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods.testFlag(Qt::ControlModifier);
    const bool alt = mods.testFlag(Qt::AltModifier);
    // Unequal flags mean Ctrl alone or Alt alone; both together pass.
    if (ctrl != alt || mods.testFlag(Qt::MetaModifier))
        return {};
    const QString text = event->text();
    // Enter's text is a control character and ends here, which is why FlatMemo supplies the line
    // break itself.
    if (text.isEmpty() || !text.front().isPrint())
        return {};
    return text;
}

} // namespace Platform
