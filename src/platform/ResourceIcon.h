#pragma once

#include <QIcon>
#include <QString>

namespace Platform {

// An icon from a PNG picture compiled into the program (":/..."), read with the toolkit's own PNG
// reader. A plain QIcon(path) asks every image plugin installed on the machine whether it can read
// the file first, which loads each of them (and the libraries they need) during start-up; the
// program's pictures are PNG by construction, so nothing needs to be asked.
// A picture that does not read gives an empty icon, as QIcon(path) does.
QIcon ResourceIcon(const QString& path);

// The same for one picture drawn at several sizes: `pattern` holds "%1" for the size in pixels.
QIcon ResourceIcon(const QString& pattern, std::initializer_list<int> sizes);

} // namespace Platform
