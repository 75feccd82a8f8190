#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QKeyEvent;

// The base of the program's data-entry windows: emptying inputs by control kind, moving between
// inputs with Enter and the arrow keys, cycling a list with Space, Escape as cancel when shown
// modally, and a few window-styling operations.

// Kinds of controls that ClearText and DisableOrEnabledControl act on, as bits.
enum ControlKind : quint8
{
    ckEdit = 1,      // single-line edit (not the edit inside a list, date or spin control)
    ckList = 2,      // drop-down list
    ckMemo = 4,      // multi-line memo
    ckGrid = 8,      // string grid
    ckListView = 16, // list view
    ckSpin = 32,     // numeric spin edit with decimals
};
using ControlKinds = quint8;

// Modal results.
enum ModalResultCode
{
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2
};

class TBaseForm : public QWidget
{
    Q_OBJECT

public:
    explicit TBaseForm(QWidget* parent = nullptr);
    ~TBaseForm() override;

    // The font of the program's windows: "宋体", 12 pixels high.
    static QFont DesignFont();

    // Empties the controls of the chosen kinds among everything `container` owns (all its
    // descendants, in creation order), through the controls' ordinary setters.
    void ClearText(QObject* container, ControlKinds kinds);
    virtual void DisableOrEnabledControl(QObject* container, bool enable, ControlKinds kinds);

    // The shared key-down handler (see BindSenderKeyDown). `key` is in and out: set to 0 to consume.
    void SenderKeyDown(QWidget* sender, int& key, Qt::KeyboardModifiers shift);
    // The window's own key-down handler; sees every key first (key preview).
    void FormKeyDown(QWidget* sender, int& key, Qt::KeyboardModifiers shift);

    // Installs SenderKeyDown as the key-down handler of `control`.
    void BindSenderKeyDown(QWidget* control);

    // Moves the focus to the next or previous control of the window's tab order that can take it,
    // wrapping at both ends. Returns the control that got the focus, or nullptr.
    QWidget* FocusNeighbour(QWidget* from, bool forward);
    // Gives `control` the focus and scrolls it into view (ScrollIntoView): what the program does
    // when it sends the user to a field after a message, whether or not the window is active yet.
    void FocusAndShow(QWidget* control);

    void HideTitle(QObject* form);
    void MoveControl(QWidget* control, Qt::MouseButtons buttons);
    void TransparenceWindows(QObject* sender, int alpha);

    int ModalResult() const { return m_modalResult; }
    void SetModalResult(int result);
    // Shows the window modally until a modal result is set or it is closed; returns the result.
    int ShowModal();

    bool CancelOnEscape() const { return m_cancelOnEscape; }

protected:
    void FormCreate();
    // Close handler: the window is freed once it has closed.
    void FormClose(QCloseEvent* event);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Scrolls every scroll area around `control` so that the control is seen whole with a margin,
    // as when the focus moves to it. The focus that comes back with the window's activation does
    // not scroll by itself (the view stays where the user rolled it): the program that moves the
    // focus after a dialog calls this itself.
    void ScrollIntoView(QWidget* control);

private:
    // Watches, for the window, every key press aimed at one of its controls (key preview) and
    // the window's own hiding (which ends a modal loop).
    class Watcher;
    friend class Watcher;
    void PreviewKey(QWidget* target, QKeyEvent* event, bool& consumed);
    void WindowHidden();
    // The control whose SenderKeyDown a key press on `watched` runs (the list for the edit
    // inside an editable list), or nullptr when `watched` is not bound.
    QWidget* BoundSender(QObject* watched) const;

    bool m_cancelOnEscape = false;
    int m_modalResult = mrNone;
    class QEventLoop* m_modalLoop = nullptr; // the running modal loop, if any
    bool m_inShowModal = false;
    bool m_restyling = false; // HideTitle re-creates the native window: that hiding is no close
    Watcher* m_watcher = nullptr;
    QList<QPointer<QWidget>> m_boundControls;
};

// A part of a window's design that is built apart from the window and put into it afterwards: the
// contents of a scroll box, a page of a notebook. It carries the window's font from the start, so
// that the controls built into it are laid out once, in the font they keep. (A part built without
// a parent takes the application's font; when it reaches the window, every control below it is
// told of the new font and lays its text out again, and every list makes its drop-down view.)
class TFormBody : public QWidget
{
    Q_OBJECT

public:
    explicit TFormBody(QWidget* parent = nullptr);
};
