#include "storage/LoadableModule.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>

using namespace Qt::StringLiterals;

namespace Storage {
namespace {

QString CannotLoad(const QString& file, const QString& reason)
{
    return u"无法加载模块 %1：%2"_s.arg(file, reason);
}

QString LoaderError()
{
    const char* said = ::dlerror();
    return said ? QString::fromLocal8Bit(said) : u"未知错误"_s;
}

// The module's file in the folders the dynamic loader searches for the executable's own libraries
// (LD_LIBRARY_PATH, then the executable's RUNPATH with $ORIGIN expanded, then the system's), as the
// loader itself reports them; empty when none holds it. Asked of the loader rather than left to
// dlopen's own search, because that search follows the RUNPATH of whoever calls dlopen, and a
// library that interposes dlopen (the sanitizers' run-time does) would be that caller.
QByteArray FindBesideTheProgram(const char* fileName)
{
    void* program = ::dlopen(nullptr, RTLD_NOW);
    if (!program)
        return {};
    Dl_serinfo size{};
    QByteArray found;
    if (::dlinfo(program, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size >= sizeof(Dl_serinfo)) {
        const std::unique_ptr<void, decltype(&std::free)> buffer(std::malloc(size.dls_size), &std::free);
        auto* info = static_cast<Dl_serinfo*>(buffer.get());
        if (info) {
            info->dls_size = size.dls_size;
            info->dls_cnt = size.dls_cnt;
            if (::dlinfo(program, RTLD_DI_SERINFO, info) == 0) {
                for (unsigned int i = 0; i < info->dls_cnt && found.isEmpty(); ++i) {
                    QByteArray candidate(info->dls_serpath[i].dls_name);
                    candidate += '/';
                    candidate += fileName;
                    struct stat status{};
                    if (::stat(candidate.constData(), &status) == 0 && S_ISREG(status.st_mode))
                        found = candidate;
                }
            }
        }
    }
    ::dlclose(program);
    return found;
}

} // namespace

const void* LoadModule(const char* fileName, const char* entry, int version, QString& error)
{
    // dlerror() is per thread but the table of loaded modules is not: one load at a time.
    static QMutex mutex;
    static QHash<QByteArray, const void*> loaded;
    const QMutexLocker lock(&mutex);
    if (const void* known = loaded.value(QByteArray(fileName)))
        return known;

    const QString file = QString::fromLocal8Bit(fileName);
    ::dlerror();
    // Every symbol bound now, so that a module that does not fit its libraries fails here and not
    // in the middle of a write; local, so that its symbols never stand in for the program's.
    // Where none holds it, dlopen's own search says why in its own words.
    const QByteArray located = FindBesideTheProgram(fileName);
    void* handle = ::dlopen(located.isEmpty() ? fileName : located.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        error = CannotLoad(file, LoaderError());
        return nullptr;
    }
    using Entry = const void* (*)();
    auto* function = reinterpret_cast<Entry>(::dlsym(handle, entry));
    if (!function) {
        error = CannotLoad(file, LoaderError());
        ::dlclose(handle);
        return nullptr;
    }
    // Named by its full path from here on: the user sees which file on the disk is the wrong one.
    QString path = file;
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(function), &info) != 0 && info.dli_fname)
        path = QString::fromLocal8Bit(info.dli_fname);
    const void* table = function();
    if (!table) {
        error = CannotLoad(path, u"模块没有提供功能表"_s);
        ::dlclose(handle);
        return nullptr;
    }
    const int found = *static_cast<const int*>(table);
    if (found != version) {
        error = CannotLoad(path, u"模块的版本为 %1，本程序需要版本 %2"_s.arg(found).arg(version));
        ::dlclose(handle);
        return nullptr;
    }
    loaded.insert(QByteArray(fileName), table);
    return table;
}

} // namespace Storage
