/*
 * Pairs each entry of the field table with the window's control of that name, once, in the
 * constructor; lookups by control then scan those pairs. The pairs hold plain pointers into the
 * window, so they are good only while its controls live, and a control created later is not found.
 * The two static functions need no pairs and go by the control's class.
 */
#include "forms/FieldControls.h"

#include "platform/EditableList.h"
#include "platform/FlatEdit.h"
#include "platform/FlatMemo.h"
#include "platform/SelectList.h"

#include <QHash>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

// A date picker "dtpX" shows its date in the read-only edit "edtX" laid over it.
QString DateTextName(const QString& pickerName)
{
    // Drops the first three characters without checking them: "dtpStart" gives "edtStart".
    return u"edt"_s + pickerName.mid(3);
}

} // namespace

FieldControls::FieldControls(const QWidget& window)
{
    // One walk over the window's controls instead of one search per field.
    QHash<QString, QWidget*> byName;
    for (QWidget* child : window.findChildren<QWidget*>()) {
        const QString name = child->objectName();
        // Of several controls with one name, the first found is kept.
        if (!name.isEmpty() && !byName.contains(name))
            byName.insert(name, child);
    }

    using Declaration::FieldKind;
    const std::span<const Declaration::Field> fields = Declaration::Fields();
    m_bound.reserve(fields.size());
    for (const Declaration::Field& field : fields) {
        const QString name = QString::fromUtf16(field.control);
        // An unknown name yields nullptr; the entry is still added, so the pairs keep the table's
        // length and order.
        Bound bound{&field, byName.value(name)};
        if (field.kind == FieldKind::Date)
            bound.companion = byName.value(DateTextName(name));
        m_bound.push_back(bound);
    }
    // A list followed by a memo of the same record: the memo holds the list's "其他" in words.
    for (std::size_t i = 0; i + 1 < m_bound.size(); ++i) {
        Bound& list = m_bound[i];
        Bound& memo = m_bound[i + 1];
        if (list.field->kind == FieldKind::ListItem && memo.field->kind == FieldKind::Memo &&
            QStringView(list.field->record) == QStringView(memo.field->record)) {
            // The memo's control may be nullptr here, and the memo's entry is marked as part of
            // the list all the same.
            list.companion = memo.control;
            memo.partOfList = true;
        }
    }
}

const FieldControls::Bound* FieldControls::Of(const QWidget* control) const
{
    // Needed because entries without a control hold nullptr and would match a null argument.
    if (!control)
        return nullptr;
    for (const Bound& bound : m_bound)
        if (bound.control == control)
            return &bound;
    return nullptr;
}

QString FieldControls::RecordOf(const QWidget* control) const
{
    const Bound* bound = Of(control);
    return bound ? QString::fromUtf16(bound->field->record) : QString();
}

QString FieldControls::TextOf(const QWidget* control)
{
    if (const auto* edit = qobject_cast<const QLineEdit*>(control))
        return edit->text();
    if (const auto* memo = qobject_cast<const Platform::FlatMemo*>(control))
        return memo->text();
    if (const auto* list = qobject_cast<const Platform::SelectList*>(control))
        return list->selectedText();
    if (const auto* list = qobject_cast<const Platform::EditableList*>(control))
        return list->shownText();
    return QString();
}

void FieldControls::SetMaxByteLength(QWidget* control, int bytes)
{
    if (auto* edit = qobject_cast<Platform::FlatEdit*>(control))
        edit->setMaxByteLength(bytes);
    else if (auto* memo = qobject_cast<Platform::FlatMemo*>(control))
        memo->setMaxByteLength(bytes);
}
