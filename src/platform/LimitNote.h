#pragma once

#include <QString>

class QWidget;

namespace Platform {

// Tells the user at the field that its length limit has stopped what was typed, pasted or
// dropped: a note like a tooltip just below the field, not a dialog. It goes by itself after a
// few seconds, or with the next click or key. Limits count GBK bytes, two per Chinese character.
void ShowLimitNote(QWidget* field, int limitBytes);

// The note's text for a limit of `limitBytes` bytes.
QString LimitNoteText(int limitBytes);

} // namespace Platform
