#pragma once

#include <QByteArray>

#include <optional>

// GB2312 declarations (read as GBK, the part of GB18030 that uses one and two bytes) made into
// UTF-8 before libxml2 parses them. libxml2 converts through iconv, which for GB18030 goes by way
// of UCS-4, opens a converter per parse under the C library's process-wide lock of converters, and
// took a fifth of the instructions of reading such a file. The table here is libxml2's own
// converter's answer for every two-byte code, asked once, so the text is exactly what that
// converter gives; a file with anything else (a four-byte GB18030 sequence, a byte that does not
// read) is left to the converter, which reports it as it always did.
namespace GbkText {

// `bytes` in UTF-8, or nothing when some byte is not ASCII or a two-byte code of the table.
std::optional<QByteArray> ToUtf8(const QByteArray& bytes);

} // namespace GbkText
