#pragma once

#include <QComboBox>
#include <QString>

namespace Platform {

// A drop-down list whose text can also be typed. The selection is the item chosen (or the item
// equal to the typed text); a typed text that equals no item leaves no selection.
class EditableList : public QComboBox
{
    Q_OBJECT

public:
    explicit EditableList(QWidget* parent = nullptr);
    QString selectedText() const;
    // What the list shows, trimmed (blanks and control characters at both ends): the chosen
    // item's text, or the text typed when it is no item's.
    QString shownText() const;
    // Shows `text` as the program's choice: the item of that text is selected, or, when there is
    // none, no item is and the text stands typed. Raises no change.
    void setShownText(const QString& text);
    void showPopup() override; // as SelectList's

Q_SIGNALS:
    void changed();
    // The focus moved from the list to another control of the same window (as FlatEdit's).
    void exited();

protected:
    void wheelEvent(QWheelEvent* event) override; // never steps: the form scrolls instead
    void focusOutEvent(QFocusEvent* event) override;
};

} // namespace Platform
