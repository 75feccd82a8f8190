#pragma once

#include <QString>

#include "text_rules/Problem.h"

// The parts of the program that need a large library of their own (the XLSX writer, printing, the
// PDF's data) are loadable modules, loaded the first time they are used, so that the program does
// not map and bind those libraries at every start. A module is opened by its absolute path in the
// program's own folder of modules (AppLocations::ModuleFolder: <libdir>/quorvel relative to the
// executable's folder, in the build tree as installed), never looked up on a search path.
//
// A module exports one C function, `entry`, that takes nothing and returns its table of functions.
// A table begins with an int holding the version of its interface; the caller states the version
// it was built against, and a module of another version is refused. A loaded module stays loaded.
namespace Storage {

// The table of module `fileName` (never null), or the problem: "无法加载模块 …：…", naming the
// module's path, with what the loader said as its detail. Safe to call from several threads.
Result<const void*> LoadModule(const char* fileName, const char* entry, int version);

// The same, typed: `Table` has the members `static constexpr int Version`, `FileName` and `Entry`
// and begins with `int version`.
template <class Table> Result<const Table*> LoadModuleTable()
{
    Result<const void*> table = LoadModule(Table::FileName, Table::Entry, Table::Version);
    if (!table)
        return table.problem();
    return static_cast<const Table*>(*table);
}

} // namespace Storage
