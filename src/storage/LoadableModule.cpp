#include "storage/LoadableModule.h"

#include "storage/AppLocations.h"

#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>

using namespace Qt::StringLiterals;

namespace Storage {
namespace {

Problem CannotLoad(const QString& path, const QString& reason)
{
    return Problem{u"无法加载模块 %1：%2"_s.arg(path, reason), reason};
}

// What the dynamic loader said, out of the sentence QLibrary wraps it in ("Cannot load library
// %1: (%2)", in Qt's own language where Qt's translations are loaded), which names the file a
// second time; the whole sentence when it has another shape.
QString LoaderWords(const QString& said, const QString& sentence)
{
    const qsizetype at = sentence.indexOf(u"%2"_s);
    if (at < 0)
        return said;
    const QString before = sentence.left(at);
    const QString after = sentence.mid(at + 2);
    if (!said.startsWith(before) || !said.endsWith(after))
        return said;
    QString words = said.mid(before.size(), said.size() - before.size() - after.size());
    if (words.startsWith(u'(') && words.endsWith(u')'))
        words = words.mid(1, words.size() - 2);
    return words.isEmpty() ? said : words;
}

} // namespace

Result<const void*> LoadModule(const char* fileName, const char* entry, int version)
{
    // One load at a time: the table of loaded modules is shared by every thread.
    static QMutex mutex;
    static QHash<QByteArray, const void*> loaded;
    const QMutexLocker lock(&mutex);
    if (const void* known = loaded.value(QByteArray(fileName)))
        return known;

    // Only the program's own folder of modules, found from where the executable is: never a search
    // path, which the environment or the caller's libraries would choose.
    const QString folder = AppLocations::ModuleFolder();
    const QString path = folder + QString::fromLocal8Bit(fileName);
    if (folder.isEmpty()) {
        return CannotLoad(path, u"找不到程序所在的文件夹"_s);
    }
    // Asked here, because for a name that is not there QLibrary goes on to try others of its own
    // making ("lib" before it) and reports the last of those.
    if (!QFileInfo(path).isFile()) {
        return CannotLoad(path, u"文件不存在"_s);
    }
    QLibrary library(path);
    // Every symbol bound now (RTLD_NOW), so that a module that does not fit its libraries fails
    // here and not in the middle of a write; local (RTLD_LOCAL, QLibrary's default without
    // ExportExternalSymbolsHint), so that its symbols never stand in for the program's.
    library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!library.load()) {
        const QString sentence = QLibrary::tr("Cannot load library %1: %2").arg(path);
        return CannotLoad(path, LoaderWords(library.errorString(), sentence));
    }
    using Entry = const void* (*)();
    auto* function = reinterpret_cast<Entry>(library.resolve(entry));
    if (!function) {
        // Said in the program's words: QLibrary keeps no reason of its own for a missing symbol.
        library.unload();
        return CannotLoad(path, u"模块没有入口 %1"_s.arg(QString::fromLatin1(entry)));
    }
    const void* table = function();
    if (!table) {
        library.unload();
        return CannotLoad(path, u"模块没有提供功能表"_s);
    }
    const int found = *static_cast<const int*>(table);
    if (found != version) {
        library.unload();
        return CannotLoad(path, u"模块的版本为 %1，本程序需要版本 %2"_s.arg(found).arg(version));
    }
    // Left loaded (QLibrary unloads only when asked): the table points into the module.
    loaded.insert(QByteArray(fileName), table);
    return table;
}

} // namespace Storage
