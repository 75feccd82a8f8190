#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Points the user's data folder (XDG_DATA_HOME, which the program's data location follows, and the
// drafts with it) at `folder` while it lives, as a user's environment would; the earlier setting
// comes back after. Drafts::Folder() then names the drafts folder of this process.
class UserDataFolder
{
public:
    explicit UserDataFolder(const QString& folder)
        : m_hadValue(qEnvironmentVariableIsSet("XDG_DATA_HOME")), m_before(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", folder.toLocal8Bit());
    }
    ~UserDataFolder()
    {
        if (m_hadValue)
            qputenv("XDG_DATA_HOME", m_before);
        else
            qunsetenv("XDG_DATA_HOME");
    }
    UserDataFolder(const UserDataFolder&) = delete;
    UserDataFolder& operator=(const UserDataFolder&) = delete;

private:
    bool m_hadValue;
    QByteArray m_before;
};
