#include "forms/AttachmentRows.h"

#include "platform/Dialogs.h"
#include "platform/FlatEdit.h"
#include "platform/PushButton.h"
#include "text_rules/Failure.h"
#include "text_rules/RecordNames.h"
#include "text_rules/TextRules.h"

#include <QLayout>
#include <QPushButton>

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QString EditName = u"edtAttach"_s;
const QString ButtonName = u"btnLl"_s;

} // namespace

AttachmentRows::AttachmentRows(const Design& design) : m_design(design)
{
    KeepOneName(m_design.edit0);
}

QString AttachmentRows::StorableName(const QString& name)
{
    QString storable = name;
    storable.replace(u';', NameSeparatorStandIn);
    return TextRules::Trim(storable);
}

// The attachment value joins the rows' names with ";", so a ";" in a row's name would make two
// rows of it on loading. A typed ";" becomes "_" at once, as in the names of the copies: the user
// sees what will be stored. A ";" pasted through the context menu (which passes by the filter) is
// replaced when the row is left, and by the save.
void AttachmentRows::KeepOneName(QLineEdit* edit)
{
    auto* flat = qobject_cast<Platform::FlatEdit*>(edit);
    if (!flat)
        return;
    flat->keyPressFilter = [](QChar& key) {
        if (key == u';')
            key = NameSeparatorStandIn;
    };
    QObject::connect(flat, &Platform::FlatEdit::exited, flat, [flat] {
        if (flat->text().contains(u';'))
            flat->setText(QString(flat->text()).replace(u';', NameSeparatorStandIn));
    });
}

QLineEdit* AttachmentRows::Edit(int row) const
{
    if (row == 0)
        return m_design.edit0;
    if (row < 0 || row > m_added.size())
        return nullptr;
    return m_added.at(row - 1).edit.data();
}

QPushButton* AttachmentRows::Button(int row) const
{
    if (row == 0)
        return m_design.button0;
    if (row < 0 || row > m_added.size())
        return nullptr;
    return m_added.at(row - 1).button.data();
}

bool AttachmentRows::Add(const QString& text)
{
    return AddAll({text}) == 1;
}

int AttachmentRows::AddAll(const QStringList& texts)
{
    const int firstRow = m_count;
    // The panel grows by one row step per row added, once the rows are in place, so that adding
    // many rows lays the window out once instead of once per row. A failure keeps the rows added
    // before it, and the growth that belongs to them.
    // Groups and blocks made for these rows are shown once their rows are in, the groups before
    // the blocks that hold them: showing a block shows its groups and their rows in one pass,
    // without a look for the widget under the pointer per row.
    QList<QPointer<QWidget>> madeGroups;
    QList<QPointer<QWidget>> madeBlocks;
    const auto showMade = [&madeGroups, &madeBlocks] {
        for (const QList<QPointer<QWidget>>* made : {&madeGroups, &madeBlocks}) {
            for (const QPointer<QWidget>& container : *made) {
                if (container)
                    container->show();
            }
        }
    };
    try {
        for (const QString& text : texts) {
            const int row = m_count;
            QWidget* referenceEdit = Edit(row - 1);
            QPushButton* referenceButton = Button(row - 1);
            if (!referenceEdit || !referenceButton)
                throw Failure(u"找不到附件行 "_s + QString::number(row - 1) + u"，无法添加附件行。"_s);
            // The last control of the panel's tab order, after which the new row goes.
            QWidget* tabPredecessor = row == 1 ? m_design.tabPredecessor : referenceButton;
            const QRect editAbove = PlaceInPanel(referenceEdit);
            const QRect buttonAbove = PlaceInPanel(referenceButton);
            const QRect editPlace(editAbove.x(), editAbove.y() + editAbove.height() + 8, editAbove.width(), 19);
            const QRect buttonPlace(buttonAbove.x(), buttonAbove.y() + buttonAbove.height() + 5,
                                    buttonAbove.width(), 21);

            // A group and its block grow with each row they take. Their top left stays that of
            // their first row, so that the rows placed in them earlier keep their places.
            const QRect rowPlace = editPlace.united(buttonPlace);
            QWidget* group = GroupFor(row, madeGroups, madeBlocks);
            QWidget* block = group->parentWidget();
            const bool newBlock = (row - 1) % (RowsPerGroup * GroupsPerBlock) == 0;
            block->setGeometry(newBlock ? rowPlace : block->geometry().united(rowPlace));
            const QRect placeInBlock = rowPlace.translated(-block->pos());
            const bool newGroup = (row - 1) % RowsPerGroup == 0;
            group->setGeometry(newGroup ? placeInBlock : group->geometry().united(placeInBlock));
            const QPoint origin = block->pos() + group->pos();

            auto* edit = new Platform::FlatEdit(group);
            edit->setGeometry(editPlace.translated(-origin));
            edit->setBorderColor(QColor(192, 192, 192));
            edit->setFocusedColor(Qt::white);
            edit->setObjectName(EditName + QString::number(row));
            edit->setText(text);
            KeepOneName(edit);
            edit->show();

            auto* button = new Platform::PushButton(group);
            button->setGeometry(buttonPlace.translated(-origin));
            // A button whose size can change asks its parent to lay out again once it is polished;
            // Qt files each such request against every event still waiting, which over thousands of
            // rows grows with the square of their number. The rows are placed, never laid out.
            button->setFixedSize(buttonPlace.size());
            button->setText(referenceButton->text());
            QObject::connect(button, &QPushButton::clicked, button, [this, button] {
                if (onBrowseClicked)
                    onBrowseClicked(button);
            });
            button->setObjectName(ButtonName + QString::number(row));
            button->show();

            QWidget::setTabOrder(tabPredecessor, edit);
            QWidget::setTabOrder(edit, button);

            m_added.resize(row - 1);
            m_added.append({edit, button});
            ++m_count;
        }
        showMade();
        GrowBy(m_count - firstRow);
        return m_count - firstRow;
    } catch (const Failure& failure) {
        showMade();
        GrowBy(m_count - firstRow);
        Platform::InfoBox(failure.message());
    } catch (const std::exception& error) {
        showMade();
        GrowBy(m_count - firstRow);
        Platform::InfoBox(QString::fromLocal8Bit(error.what()));
    }
    return m_count - firstRow;
}

QRect AttachmentRows::PlaceInPanel(const QWidget* control) const
{
    QRect place = control->geometry();
    for (const QWidget* parent = control->parentWidget(); parent && parent != m_design.panel;
         parent = parent->parentWidget())
        place.translate(parent->pos());
    return place;
}

QWidget* AttachmentRows::GroupFor(int row, QList<QPointer<QWidget>>& madeGroups,
                                  QList<QPointer<QWidget>>& madeBlocks)
{
    const qsizetype index = (row - 1) / RowsPerGroup;
    const qsizetype blockIndex = index / GroupsPerBlock;
    m_blocks.resize(std::max(m_blocks.size(), blockIndex + 1));
    if (!m_blocks.at(blockIndex)) {
        m_blocks[blockIndex] =
            MakeContainer(m_design.panel, u"attachmentRowBlock"_s + QString::number(blockIndex + 1));
        madeBlocks.append(m_blocks.at(blockIndex));
    }
    m_groups.resize(std::max(m_groups.size(), index + 1));
    if (!m_groups.at(index)) {
        m_groups[index] =
            MakeContainer(m_blocks.at(blockIndex), u"attachmentRowGroup"_s + QString::number(index + 1));
        madeGroups.append(m_groups.at(index));
    }
    return m_groups.at(index);
}

QWidget* AttachmentRows::MakeContainer(QWidget* parent, const QString& name)
{
    // Transparent and without focus: only its rows are seen and take the focus. It stays hidden
    // until its first rows are in.
    auto* container = new QWidget(parent);
    container->setObjectName(name);
    container->hide();
    // Every widget stands in its window's focus chain, a new one at the end. Moving a widget in
    // the chain, Qt walks back over the widgets without focus before it, and each new row starts
    // at the end: containers left there would cost every later row a step per container. They
    // join the chain after row 0's button instead, in the order they are made, where Tab passes
    // them by as it passes by every widget that takes no focus. Qt moves only widgets that take
    // focus, so the two take it for the move.
    QWidget* after = m_lastContainer ? m_lastContainer.data() : static_cast<QWidget*>(m_design.button0);
    const Qt::FocusPolicy afterPolicy = after->focusPolicy();
    if (afterPolicy == Qt::NoFocus)
        after->setFocusPolicy(Qt::TabFocus);
    container->setFocusPolicy(Qt::TabFocus);
    QWidget::setTabOrder(after, container);
    after->setFocusPolicy(afterPolicy);
    container->setFocusPolicy(Qt::NoFocus);
    m_lastContainer = container;
    return container;
}

void AttachmentRows::GrowBy(int rows)
{
    if (rows == 0)
        return;
    // The panel's caption column follows its height, the sections below it in the scroll box move
    // and the scroll range follows the content. The panel's resize runs the window's layout pass.
    const int step = rows * RowStep;
    const int height = m_design.panel->height() + step;
    m_design.panel->setFixedHeight(height);
    QWidget* column = m_design.captionColumn;
    column->resize(column->width(), rows > 0 ? height : column->height() + step);
    if (QLayout* stack = m_design.scrollContents->layout())
        stack->activate();
}

void AttachmentRows::Browse(const QObject* button)
{
    if (!button)
        return;
    const QString name = TextRules::Trim(button->objectName());
    if (!name.startsWith(ButtonName))
        return;
    int row = 0;
    if (name != ButtonName) {
        bool isNumber = false;
        row = name.mid(ButtonName.size()).toInt(&isNumber);
        if (!isNumber || row < 1)
            return;
    }
    QLineEdit* edit = Edit(row);
    if (!edit)
        return;

    const std::optional<QString> chosen = Platform::Dialogs().openFileName(u"*.*|*.*"_s, QString());
    if (!chosen)
        return;
    edit->setText(TextRules::AttachmentFileName(*chosen));
    // Entry n belongs to row n: rows browsed out of order leave empty entries for the rows
    // above them, which their own browse fills later.
    while (m_paths.size() < row)
        m_paths << QString();
    if (row < m_paths.size())
        m_paths[row] = *chosen;
    else
        m_paths << *chosen;
}

QString AttachmentRows::LoadedFolderOf(int row) const
{
    if (row < 0 || row >= m_loadedPaths.size() || row >= m_paths.size() || m_loadedPaths.at(row).isEmpty() ||
        m_paths.at(row) != m_loadedPaths.at(row))
        return QString();
    return m_loadedFolder;
}

void AttachmentRows::SetLoaded(const QStringList& loadedPaths, const QString& loadedFolder)
{
    m_loadedPaths = loadedFolder.isEmpty() ? QStringList() : loadedPaths;
    m_loadedFolder = loadedFolder;
}

bool AttachmentRows::Refill(const QStringList& texts, const QStringList& paths, const QString& loadedFolder)
{
    // Rows or entries left from earlier work would shift the entries against the rows the save
    // reads them by.
    RemoveAdded();
    m_paths.clear();
    m_design.edit0->setText(texts.value(0));
    // All further rows in one go, so that the panel grows and lays out once, not once per row.
    const int added = texts.size() > 1 ? AddAll(texts.mid(1)) : 0;
    for (qsizetype row = 0; row <= added; ++row)
        m_paths.append(paths.value(row));
    m_loadedPaths = loadedFolder.isEmpty() ? QStringList() : m_paths;
    m_loadedFolder = loadedFolder;
    return added == std::max<qsizetype>(texts.size() - 1, 0);
}

void AttachmentRows::RemoveAdded()
{
    // Last row first; a control already gone is skipped.
    for (qsizetype index = m_added.size() - 1; index >= 0; --index) {
        delete m_added.at(index).edit.data();
        delete m_added.at(index).button.data();
    }
    m_added.clear();
    for (const QPointer<QWidget>& group : std::as_const(m_groups))
        delete group.data();
    m_groups.clear();
    for (const QPointer<QWidget>& block : std::as_const(m_blocks))
        delete block.data();
    m_blocks.clear();
    const int removed = m_count - 1;
    m_count = 1;
    // The reverse of the growth per added row. Destroying the controls has taken them out of the
    // tab order, which is the design's again.
    if (removed > 0)
        GrowBy(-removed);
}

void AttachmentRows::Reset()
{
    RemoveAdded();
    m_paths.clear();
    m_loadedPaths.clear();
    m_loadedFolder.clear();
}
