// A module under the XLSX writer's file name that does not fit the program: built once per fault
// (FAKE_VERSION: a table of another version; FAKE_NO_TABLE: no table; FAKE_NO_ENTRY: no entry).
#include "summary/XlsxModule.h"

#if defined(FAKE_NO_ENTRY)
extern "C" int quorvel_something_else()
{
    return 0;
}
#else
extern "C" const Summary::XlsxModule* quorvel_summary_xlsx()
{
#if defined(FAKE_NO_TABLE)
    return nullptr;
#else
    static constexpr Summary::XlsxModule table{FAKE_VERSION, nullptr};
    return &table;
#endif
}
#endif
