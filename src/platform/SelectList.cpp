#include "platform/SelectList.h"

#include "platform/ListRows.h"

#include <QKeyEvent>
#include <QWheelEvent>

namespace Platform {

SelectList::SelectList(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    Lists::SetUpList(this);
    // activated is raised for the user's choices only, never by setCurrentIndex.
    connect(this, &QComboBox::activated, this, &SelectList::changed);
}

QString SelectList::selectedText() const
{
    return currentIndex() >= 0 ? itemText(currentIndex()) : QString();
}

void SelectList::showPopup()
{
    Lists::UseCompactRows(this);
    QComboBox::showPopup();
}

void SelectList::wheelEvent(QWheelEvent* event)
{
    // The wheel never steps the selection: it travels on to the form around the list, which scrolls.
    event->ignore();
}

void SelectList::keyPressEvent(QKeyEvent* event)
{
    // Space steps the selection through the window's key handler; opening the drop-down as well
    // would take the focus away from the list. F4 and Alt+Down still open it.
    if (event->key() == Qt::Key_Space && !(event->modifiers() & ~Qt::KeypadModifier)) {
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}
} // namespace Platform
