#pragma once

#include "forms/UnitMain.h"
#include "platform/Application.h"
#include "testing/DialogRecorder.h"
#include "testing/UserDataFolder.h"

#include <QPointer>
#include <QString>
#include <QTemporaryDir>

// A declaration window for a test: its executable folder is a fresh temporary directory (with the
// project's template copied in, unless asked otherwise), every dialog goes to `dialogs`, and the
// window is shown and active. The window and the folder go away with the fixture.
class WindowFixture
{
public:
    enum class Template { Project, None };
    explicit WindowFixture(Template tmpl = Template::Project, const QString& templateFile = {});
    ~WindowFixture();
    WindowFixture(const WindowFixture&) = delete;
    WindowFixture& operator=(const WindowFixture&) = delete;

    TfrmMain& w() { return *m_window; }
    TfrmMain* operator->() { return m_window.data(); }
    bool alive() const { return !m_window.isNull(); }

    // The executable folder of this window, with a trailing "/".
    QString folder() const { return m_dir.path() + u'/'; }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Gives `widget` the focus the way a click would and waits until it has it.
    static void focus(QWidget* widget);
    // Types `text` into the focused widget as key presses (digits, letters, ".", Chinese through
    // the input method).
    static void type(QWidget* widget, const QString& text);

    // Scrolls the form body to its end farthest from `control` (a control inside it), which leaves
    // the control out of view wherever the body is taller than its view; true when it is out.
    bool scrollAwayFrom(QWidget* control);
    // Whether `control` lies whole inside the visible part of the form body and of the window,
    // with `margin` pixels around it inside the body's view as well (as far as the body reaches).
    bool inView(const QWidget* control, int margin = 0);

    Platform::DialogRecorder dialogs;

private:
    QTemporaryDir m_dir;
    // Drafts of this window only: none of another test, none of the user's own.
    UserDataFolder m_userData{m_dir.path()};
    QPointer<TfrmMain> m_window;
};
