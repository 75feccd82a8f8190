/*
 * Prepares combo boxes in two independent steps: SetUpList sets the focus policy and the colours,
 * UseCompactRows installs a delegate that fixes the row height.
 */
#include "platform/ListRows.h"

#include "platform/FlatStyle.h"

#include <QComboBox>
#include <QStyledItemDelegate>

namespace Platform::Lists {

namespace {

class CompactRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // The width stays as the base class measured it.
        size.setHeight(16);
        return size;
    }
};

} // namespace

void UseCompactRows(QComboBox* list)
{
    // A repeated call finds the delegate in place and creates no second one; the list is its
    // parent and deletes it.
    if (!dynamic_cast<CompactRowDelegate*>(list->itemDelegate()))
        list->setItemDelegate(new CompactRowDelegate(list));
}

void SetUpList(QComboBox* list)
{
    list->setFocusPolicy(Qt::StrongFocus);
    QPalette palette = list->palette();
    Flat::SetAllGroups(palette, QPalette::Base, Flat::kWhite);
    Flat::SetAllGroups(palette, QPalette::Button, Flat::kWhite);
    list->setPalette(palette);
}

} // namespace Platform::Lists
