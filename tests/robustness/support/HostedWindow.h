#pragma once

#include "forms/UnitMain.h"
#include "testing/DialogRecorder.h"
#include "testing/UserDataFolder.h"

#include <QPointer>
#include <QString>
#include <QTemporaryDir>

// A declaration window over an executable folder of its own (`folder`, or a fresh temporary one),
// with the project's template copied in and every dialog answered by `dialogs`. The user's data
// folder, and with it the drafts, is `dataFolder`, or a fresh temporary folder, so that no run
// meets another's drafts.
class HostedWindow
{
public:
    explicit HostedWindow(const QString& folder = QString(), const QString& dataFolder = QString());
    ~HostedWindow();
    HostedWindow(const HostedWindow&) = delete;
    HostedWindow& operator=(const HostedWindow&) = delete;

    TfrmMain& w() { return *m_window; }
    TfrmMain* operator->() { return m_window.data(); }

    // The executable folder, with a trailing "/".
    QString folder() const { return m_folder; }
    QString path(const QString& name) const { return m_folder + name; }

    // Attaches `files` through the attachment buttons, as a user choosing them would: row 0 first,
    // then a new row for each further file.
    void attach(const QStringList& files);

    Platform::DialogRecorder dialogs;

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_dataDir;
    UserDataFolder m_userData;
    QString m_folder;
    QPointer<TfrmMain> m_window;
};
