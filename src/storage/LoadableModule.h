#pragma once

#include <QString>

// The parts of the program that need a large library of their own (the XLSX writer, printing) are
// loadable modules, loaded the first time they are used, so that the program does not map and bind
// those libraries at every start. A module is found by its file name through the executable's
// RUNPATH: the build folder of the modules in the build tree, <libdir>/quorvel installed. The
// lookup runs in the code that calls dlopen, so this unit must be linked into the executable (it
// is static) and must not go through a library of its own (QLibrary's dlopen runs inside Qt Core,
// which would search Qt Core's path instead).
//
// A module exports one C function, `entry`, that takes nothing and returns its table of functions.
// A table begins with an int holding the version of its interface; the caller states the version
// it was built against, and a module of another version is refused. A loaded module stays loaded.
namespace Storage {

// The table of module `fileName`, or nullptr with the reason in `error` ("无法加载模块 …：…",
// naming the file and what the loader said). Safe to call from several threads.
const void* LoadModule(const char* fileName, const char* entry, int version, QString& error);

// The same, typed: `Table` has the members `static constexpr int Version`, `FileName` and `Entry`
// and begins with `int version`.
template <class Table>
const Table* LoadModuleTable(QString& error)
{
    return static_cast<const Table*>(LoadModule(Table::FileName, Table::Entry, Table::Version, error));
}

} // namespace Storage
