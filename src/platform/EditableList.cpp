#include "platform/EditableList.h"

#include "platform/FlatStyle.h"
#include "platform/ListRows.h"
#include "text_rules/TextRules.h"

#include <QFocusEvent>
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

QString EditableList::shownText() const
{
    return TextRules::Trim(currentIndex() >= 0 ? itemText(currentIndex()) : lineEdit()->text());
}

void EditableList::setShownText(const QString& text)
{
    const int match = findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    setCurrentIndex(match);
    if (match < 0)
        lineEdit()->setText(text);
}

void EditableList::showPopup()
{
    Lists::UseCompactRows(this);
    QComboBox::showPopup();
}

void EditableList::wheelEvent(QWheelEvent* event)
{
    // The wheel never steps the selection: it travels on to the form around the list, which scrolls.
    event->ignore();
}
void EditableList::focusOutEvent(QFocusEvent* event)
{
    QComboBox::focusOutEvent(event);
    if (Flat::IsLeaving(this, event))
        emit exited();
}

} // namespace Platform
