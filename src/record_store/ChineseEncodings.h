#pragma once

// libxml2's converters for the Chinese encodings, made on the storage unit's conversion (the
// system's own converter) and registered under every name the store reads: GB2312 and its other
// names, GBK and GB18030. Where libxml2 has no converter of its own for them (a Windows build has
// no iconv) these are the only ones; elsewhere they convert as libxml2's would, through the same
// system converter. Once per process, before any document is read or written.
namespace RecordStore {

void RegisterChineseEncodings();

} // namespace RecordStore
