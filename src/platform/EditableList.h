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
    void showPopup() override; // as SelectList's

Q_SIGNALS:
    void changed();

protected:
    void wheelEvent(QWheelEvent* event) override;
};

} // namespace Platform
