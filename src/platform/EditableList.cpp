#include "platform/EditableList.h"

#include "platform/ListRows.h"

#include <QLineEdit>
#include <QWheelEvent>

namespace Platform {

EditableList::EditableList(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // No inline completion: what the user types is what the edit shows, and the selection
    // follows it exactly.
    setCompleter(nullptr);
    Lists::SetUpList(this);
    connect(this, &QComboBox::activated, this, &EditableList::changed);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        const int match = findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (match == currentIndex())
            return;
        const int cursor = lineEdit()->cursorPosition();
        setCurrentIndex(match);
        if (match < 0)
            lineEdit()->setText(text); // dropping the selection empties the edit; keep what was typed
        lineEdit()->setCursorPosition(cursor);
        emit changed();
    });
}

QString EditableList::selectedText() const
{
    return currentIndex() >= 0 ? itemText(currentIndex()) : QString();
}

void EditableList::showPopup()
{
    Lists::UseCompactRows(this);
    QComboBox::showPopup();
}

void EditableList::wheelEvent(QWheelEvent* event)
{
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}
} // namespace Platform
