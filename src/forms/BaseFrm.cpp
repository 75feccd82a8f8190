#include "forms/BaseFrm.h"

#include "text_rules/Failure.h"
#include "ui_BaseFrm.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QWindow>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The modifier keys that make SenderKeyDown leave a key alone. The keypad flag is no key held.
constexpr Qt::KeyboardModifiers HeldModifiers = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;

// Single-line edits that are a part of another control: the text field of a list, of a date or
// spin control, of a key-sequence field, or the cell editor of an item view. They belong to
// their control and are neither inputs of their own nor stops of the tab order.
bool IsPartOfCompositeControl(const QWidget* widget)
{
    const QWidget* parent = widget->parentWidget();
    if (parent == nullptr) {
        return false;
    }
    if (qobject_cast<const QComboBox*>(parent) || qobject_cast<const QAbstractSpinBox*>(parent) ||
        qobject_cast<const QKeySequenceEdit*>(parent)) {
        return true;
    }
    const auto* view = qobject_cast<const QAbstractItemView*>(parent->parentWidget());
    return view != nullptr && view->viewport() == parent;
}

bool IsKind(const QObject* object, ControlKind kind)
{
    switch (kind) {
    case ckEdit: {
        const auto* edit = qobject_cast<const QLineEdit*>(object);
        return edit != nullptr && !IsPartOfCompositeControl(edit);
    }
    case ckList:
        return qobject_cast<const QComboBox*>(object) != nullptr;
    case ckMemo:
        return qobject_cast<const QPlainTextEdit*>(object) != nullptr ||
               qobject_cast<const QTextEdit*>(object) != nullptr;
    case ckGrid:
        return qobject_cast<const QTableWidget*>(object) != nullptr;
    case ckListView:
        return qobject_cast<const QTreeWidget*>(object) != nullptr ||
               qobject_cast<const QListWidget*>(object) != nullptr;
    case ckSpin:
        return qobject_cast<const QDoubleSpinBox*>(object) != nullptr;
    }
    return false;
}

void Clear(QObject* object, ControlKind kind)
{
    switch (kind) {
    case ckEdit:
        static_cast<QLineEdit*>(object)->setText(QString());
        break;
    case ckList:
        static_cast<QComboBox*>(object)->setCurrentIndex(-1);
        break;
    case ckMemo:
        if (auto* plain = qobject_cast<QPlainTextEdit*>(object)) {
            plain->clear();
        } else {
            static_cast<QTextEdit*>(object)->clear();
        }
        break;
    case ckGrid: {
        auto* grid = static_cast<QTableWidget*>(object);
        grid->setRowCount(1);
        for (int column = 0; column < grid->columnCount(); ++column) {
            if (QTableWidgetItem* cell = grid->item(0, column)) {
                cell->setText(QString());
            }
        }
        break;
    }
    case ckListView:
        if (auto* list = qobject_cast<QListWidget*>(object)) {
            for (int row = 0; row < list->count(); ++row) {
                list->item(row)->setText(QString());
            }
        } else {
            for (QTreeWidgetItemIterator it(static_cast<QTreeWidget*>(object)); *it; ++it) {
                for (int column = 0; column < (*it)->columnCount(); ++column) {
                    (*it)->setText(column, QString());
                }
            }
        }
        break;
    case ckSpin:
        static_cast<QDoubleSpinBox*>(object)->setValue(0);
        break;
    }
}

constexpr ControlKind KindsInOrder[] = {ckEdit, ckList, ckMemo, ckGrid, ckListView, ckSpin};

// Runs `action` for every kind in `kinds` that each descendant of `container` is of, the
// descendants in creation order and the kinds in bit order. A change handler run by an action
// may delete controls further on; those are skipped.
template <typename Action> void ForEachOwnedOfKinds(QObject* container, ControlKinds kinds, Action action)
{
    if (container == nullptr) {
        return;
    }
    const QList<QObject*> owned = container->findChildren<QObject*>(Qt::FindChildrenRecursively);
    QList<QPointer<QObject>> guarded;
    guarded.reserve(owned.size());
    for (QObject* object : owned) {
        guarded.append(object);
    }
    for (const QPointer<QObject>& object : guarded) {
        for (ControlKind kind : KindsInOrder) {
            if ((kinds & kind) != 0 && object && IsKind(object, kind)) {
                action(object.data(), kind);
            }
        }
    }
}

// Pixels of the form kept in view around a control that the view scrolls to, so that its frame
// and a line of its neighbours show; less when the view has no room for them.
constexpr int ScrollMargin = 12;

// Moves `bar` the least that shows the span [begin, end) of the content, with the margin around
// it, in a view `extent` long; a span longer than the view shows its beginning. (The scroll area's
// own ensureWidgetVisible takes an edit's text cursor for the edit and leaves the last pixel row
// outside; its margin is the same.)
void ScrollToShow(QScrollBar* bar, int begin, int end, int extent)
{
    const int margin = std::clamp((extent - (end - begin)) / 2, 0, ScrollMargin);
    begin -= margin;
    end += margin;
    if (end - begin > extent || begin < bar->value()) {
        bar->setValue(begin);
    } else if (end > bar->value() + extent) {
        bar->setValue(end - extent);
    }
}

// The widget that takes the focus when `widget` is given it.
QWidget* FocusTarget(QWidget* widget)
{
    while (widget->focusProxy() != nullptr) {
        widget = widget->focusProxy();
    }
    return widget;
}

} // namespace

// One object for the window's two watches, so that they are told apart from the window's own
// event filter on the bound controls (an application filter and an object filter are called with
// the same arguments).
class TBaseForm::Watcher : public QObject
{
public:
    explicit Watcher(TBaseForm* form) : QObject(form), m_form(form) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (auto* target = qobject_cast<QWidget*>(watched);
                target != nullptr && IsFirstDelivery(target, event)) {
                bool consumed = false;
                m_form->PreviewKey(target, static_cast<QKeyEvent*>(event), consumed);
                return consumed;
            }
            break;
        case QEvent::KeyRelease:
            m_lastPress = nullptr;
            break;
        case QEvent::FocusIn:
            // The focus coming back with the window's activation or from a popup is no move to
            // the control: the view stays where the user scrolled it.
            if (auto* target = qobject_cast<QWidget*>(watched);
                target != nullptr && target->window() == m_form) {
                const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
                if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
                    m_form->ScrollIntoView(target);
                }
            }
            break;
        case QEvent::Hide:
            if (watched == m_form) {
                m_form->WindowHidden();
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    // A key press that its target ignores travels on to the target's parents as the same event;
    // the window previews it once, on its way to the first target.
    // A new press may reuse the address of the last one (events live on the stack), so the key
    // and its time must match too.
    bool IsFirstDelivery(QWidget* target, QEvent* event)
    {
        const auto* press = static_cast<const QKeyEvent*>(event);
        if (event == m_lastPress && press->key() == m_lastKey && press->timestamp() == m_lastTime &&
            m_lastTarget && target != m_lastTarget && target->isAncestorOf(m_lastTarget)) {
            return false;
        }
        m_lastPress = event;
        m_lastKey = press->key();
        m_lastTime = press->timestamp();
        m_lastTarget = target;
        return true;
    }

    TBaseForm* m_form;
    const QEvent* m_lastPress = nullptr; // compared only, never read: it may be gone
    int m_lastKey = 0;
    quint64 m_lastTime = 0;
    QPointer<QWidget> m_lastTarget;
};

TBaseForm::TBaseForm(QWidget* parent) : QWidget(parent, Qt::Window)
{
    Ui::BaseForm design;
    design.setupUi(this);
    setFont(DesignFont());

    m_watcher = new Watcher(this);
    qApp->installEventFilter(m_watcher); // key preview
    installEventFilter(m_watcher);

    FormCreate();
}

QFont TBaseForm::DesignFont()
{
    // The design file holds point sizes only; the window's font is given by its pixel height.
    QFont font(u"宋体"_s);
    font.setPixelSize(12);
    return font;
}

TFormBody::TFormBody(QWidget* parent) : QWidget(parent)
{
    setFont(TBaseForm::DesignFont());
}

TBaseForm::~TBaseForm()
{
    // The watcher goes first: the window's destruction hides it, which is no close.
    qApp->removeEventFilter(m_watcher);
    removeEventFilter(m_watcher);
    delete m_watcher;
    if (m_modalLoop != nullptr) {
        m_modalLoop->exit(mrCancel);
    }
}

void TBaseForm::FormCreate()
{
    // The translucency of TransparenceWindows needs no entry point to be looked up here: the
    // window's opacity is a property of every window.
    m_cancelOnEscape = true;
}

void TBaseForm::FormClose(QCloseEvent* /*event*/)
{
    setAttribute(Qt::WA_DeleteOnClose);
}

void TBaseForm::closeEvent(QCloseEvent* event)
{
    FormClose(event);
    event->accept();
}

void TBaseForm::ClearText(QObject* container, ControlKinds kinds)
{
    ForEachOwnedOfKinds(container, kinds, [](QObject* object, ControlKind kind) { Clear(object, kind); });
}

void TBaseForm::DisableOrEnabledControl(QObject* container, bool enable, ControlKinds kinds)
{
    ForEachOwnedOfKinds(container, kinds, [enable](QObject* object, ControlKind) {
        static_cast<QWidget*>(object)->setEnabled(enable);
    });
}

void TBaseForm::SenderKeyDown(QWidget* sender, int& key, Qt::KeyboardModifiers shift)
{
    if ((shift & HeldModifiers) != 0) {
        return;
    }
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
        FocusNeighbour(sender, true);
        key = 0;
        break;
    case Qt::Key_Up:
        FocusNeighbour(sender, false);
        key = 0;
        break;
    case Qt::Key_Space:
        if (auto* list = qobject_cast<QComboBox*>(sender)) {
            // Set from the program, so the list's change handler (run by the user's choices only)
            // does not run.
            const int count = list->count();
            const int index = list->currentIndex();
            list->setCurrentIndex(count == 0 ? -1 : (index < 0 || index >= count - 1 ? 0 : index + 1));
            // A Space that reaches a closed list opens its drop-down (and types a blank into an
            // editable one); the advance is all the key is meant to do here.
            key = 0;
        }
        break;
    default:
        break;
    }
}

void TBaseForm::FormKeyDown(QWidget* /*sender*/, int& key, Qt::KeyboardModifiers /*shift*/)
{
    if (key == Qt::Key_Escape && m_cancelOnEscape) {
        SetModalResult(mrCancel);
    }
}

void TBaseForm::PreviewKey(QWidget* target, QKeyEvent* event, bool& consumed)
{
    if (target->window() != this) {
        return;
    }
    int key = event->key();
    FormKeyDown(target, key, event->modifiers());
    consumed = key == 0;
}

void TBaseForm::BindSenderKeyDown(QWidget* control)
{
    if (control == nullptr || m_boundControls.contains(control)) {
        return;
    }
    m_boundControls.removeAll(nullptr); // controls deleted since
    m_boundControls.append(control);
    control->installEventFilter(this);
    if (auto* list = qobject_cast<QComboBox*>(control); list != nullptr && list->lineEdit() != nullptr) {
        list->lineEdit()->installEventFilter(this);
    }
}

QWidget* TBaseForm::BoundSender(QObject* watched) const
{
    auto isBound = [this](const QObject* object) {
        return std::any_of(m_boundControls.begin(), m_boundControls.end(),
                           [object](const QPointer<QWidget>& bound) { return bound == object; });
    };
    if (auto* control = qobject_cast<QWidget*>(watched); control != nullptr && isBound(control)) {
        return control;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(watched)) {
        auto* list = qobject_cast<QComboBox*>(edit->parentWidget());
        if (list != nullptr && list->lineEdit() == edit && isBound(list)) {
            return list;
        }
    }
    return nullptr;
}

bool TBaseForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        if (QWidget* sender = BoundSender(watched)) {
            auto* keyEvent = static_cast<QKeyEvent*>(event);
            int key = keyEvent->key();
            SenderKeyDown(sender, key, keyEvent->modifiers());
            if (key == 0) {
                keyEvent->accept();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

QWidget* TBaseForm::FocusNeighbour(QWidget* from, bool forward)
{
    if (from == nullptr || from->window() != this) {
        return nullptr;
    }
    const QWidget* fromTarget = FocusTarget(from);
    auto canTakeFocus = [this, fromTarget](QWidget* widget) {
        if (widget == this || widget->window() != this || IsPartOfCompositeControl(widget)) {
            return false;
        }
        QWidget* target = FocusTarget(widget);
        return target != fromTarget && target->window() == this &&
               (target->focusPolicy() & Qt::TabFocus) != 0 && widget->isEnabled() && target->isEnabled() &&
               widget->isVisibleTo(this) && target->isVisibleTo(this);
    };
    // The focus chain is a ring over every widget of the window, so walking it wraps by itself.
    for (QWidget* widget = forward ? from->nextInFocusChain() : from->previousInFocusChain(); widget != from;
         widget = forward ? widget->nextInFocusChain() : widget->previousInFocusChain()) {
        if (canTakeFocus(widget)) {
            QWidget* target = FocusTarget(widget);
            target->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return target;
        }
    }
    return nullptr;
}

void TBaseForm::FocusAndShow(QWidget* control)
{
    control->setFocus(Qt::OtherFocusReason);
    ScrollIntoView(control);
}

void TBaseForm::ScrollIntoView(QWidget* control)
{
    // The text field of a list or a date control stands for its control.
    if (IsPartOfCompositeControl(control)) {
        control = control->parentWidget();
    }
    for (QWidget* ancestor = control->parentWidget(); ancestor != nullptr && ancestor != this;
         ancestor = ancestor->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(ancestor);
        if (area != nullptr && area->widget() != nullptr && area->widget()->isAncestorOf(control)) {
            const QRect place(control->mapTo(area->widget(), QPoint(0, 0)), control->size());
            ScrollToShow(area->horizontalScrollBar(), place.left(), place.right() + 1,
                         area->viewport()->width());
            ScrollToShow(area->verticalScrollBar(), place.top(), place.bottom() + 1,
                         area->viewport()->height());
            control = area; // a scroll area inside another one is brought into view in turn
        }
    }
}

void TBaseForm::HideTitle(QObject* form)
{
    auto* window = qobject_cast<QWidget*>(form);
    if (window == nullptr || !window->isWindow()) {
        throw Failure(u"Invalid class typecast"_s);
    }
    if (window->windowFlags().testFlag(Qt::FramelessWindowHint)) {
        return;
    }
    // Changing the flags re-creates the native window and hides it; the client area keeps its size.
    const QSize clientSize = window->size();
    const bool wasVisible = window->isVisible();
    auto* base = qobject_cast<TBaseForm*>(window);
    const bool wasRestyling = base != nullptr && base->m_restyling;
    if (base != nullptr) {
        base->m_restyling = true;
    }
    window->setWindowFlag(Qt::FramelessWindowHint, true);
    window->resize(clientSize);
    if (wasVisible) {
        window->show();
    }
    if (base != nullptr) {
        base->m_restyling = wasRestyling;
    }
}

void TBaseForm::MoveControl(QWidget* control, Qt::MouseButtons buttons)
{
    if (control == nullptr || !buttons.testFlag(Qt::LeftButton)) {
        return;
    }
    if (QWindow* handle = control->window()->windowHandle()) {
        handle->startSystemMove();
    }
}

void TBaseForm::TransparenceWindows(QObject* /*sender*/, int alpha)
{
    setWindowOpacity(qBound(0, alpha, 255) / 255.0);
}

void TBaseForm::SetModalResult(int result)
{
    m_modalResult = result;
    if (result != mrNone && m_modalLoop != nullptr) {
        m_modalLoop->exit(result);
    }
}

void TBaseForm::WindowHidden()
{
    // A modal window that is closed or hidden ends its loop with Cancel.
    if (m_modalLoop != nullptr && !m_restyling) {
        if (m_modalResult == mrNone) {
            m_modalResult = mrCancel;
        }
        m_modalLoop->exit(m_modalResult);
    }
}

int TBaseForm::ShowModal()
{
    if (m_inShowModal) {
        throw Failure(u"Cannot make a visible window modal"_s);
    }
    m_inShowModal = true;
    m_modalResult = mrNone;
    if (isVisible()) {
        hide(); // the modality of a shown window takes effect when it is shown again
    }
    setWindowModality(Qt::ApplicationModal);
    show();

    const QPointer<TBaseForm> self(this);
    QEventLoop loop;
    for (;;) {
        m_modalLoop = &loop;
        const int exitCode = loop.exec(QEventLoop::DialogExec);
        if (!self) {
            return exitCode == mrNone ? int(mrCancel) : exitCode; // destroyed while shown
        }
        m_modalLoop = nullptr;
        // Closed by the user: the result is set. A result set by the program closes the window,
        // through its close handler; if that refuses, the window stays modal.
        if (!isVisible() || close()) {
            break;
        }
        m_modalResult = mrNone;
    }
    m_inShowModal = false;
    if (isVisible()) {
        hide();
    }
    setWindowModality(Qt::NonModal);
    return m_modalResult;
}
