#pragma once

#include "declaration/DeclarationFields.h"

#include <QString>
#include <vector>

class QWidget;

// The declaration window's control of every field in the field table, found once by the names the
// table gives, and the reading, setting and limiting of a control's value whatever its kind. The
// save, the load and the start-up reach their fields through this instead of naming records.
class FieldControls
{
public:
    struct Bound
    {
        const Declaration::Field* field;
        QWidget* control; // the window's control named by the field; nullptr when there is none
        // A date picker's date text (empty until a date is picked), or a stage list's memo for the
        // "其他" text; nullptr for other fields.
        QWidget* companion = nullptr;
        // The memo that holds the stage in words: its record is written and read through the
        // stage list that comes before it in the table.
        bool partOfList = false;
    };

    // Looks the controls up among the descendants of `window`, once.
    explicit FieldControls(const QWidget& window);

    // Every field, in the table's order (the save's order).
    const std::vector<Bound>& All() const { return m_bound; }
    // The entry whose control is `control`; nullptr when it holds no field.
    const Bound* Of(const QWidget* control) const;
    // The record of the field that `control` holds; empty when it holds none.
    QString RecordOf(const QWidget* control) const;

    // An edit's or a memo's whole text; a list's selected item's text (empty when none); what an
    // editable list shows, trimmed (its chosen item's text or the text typed).
    static QString TextOf(const QWidget* control);
    // The length limit in GBK bytes of an edit or a memo (0: none); other kinds have none.
    static void SetMaxByteLength(QWidget* control, int bytes);

private:
    std::vector<Bound> m_bound;
};
