#pragma once

#include <QComboBox>
#include <QString>

namespace Platform {

// A select-only drop-down list. `changed` is signalled only for the user's choices (mouse,
// keyboard); setCurrentIndex from the program is silent.
class SelectList : public QComboBox
{
    Q_OBJECT

public:
    explicit SelectList(QWidget* parent = nullptr);
    QString selectedText() const; // the selected item's text, empty when none
    void showPopup() override;    // the drop-down's compact rows are set up on its first showing

Q_SIGNALS:
    void changed();

protected:
    void wheelEvent(QWheelEvent* event) override;  // never steps: the form scrolls instead
    void keyPressEvent(QKeyEvent* event) override; // Space does not open the drop-down
};

} // namespace Platform
