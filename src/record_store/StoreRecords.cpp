// The records of a document: read by position from the record container, each with its name,
// description, value and length limit; and values written back into their elements.
#include "record_store/StoreXml.h"

#include <libxml/parser.h>

#include <algorithm>
#include <climits>
#include <new>
#include <optional>

using namespace Qt::StringLiterals;

namespace RecordStore {
namespace {

// Text content of a node and its descendants, as the record fields take it.
QString contentOf(const xmlNode* node)
{
    // Nearly every field is an element (or the name attribute) holding one text node: its content
    // is the whole text, and converting it in place spares a copy of every text at load.
    // An element without children (<value/>, a third of a template's values) holds the empty text.
    const xmlNode* only = node->children;
    const bool field = node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE;
    if (field && only && !only->next && only->type == XML_TEXT_NODE && only->content)
        return fromXml(only->content);
    if (node->type == XML_ELEMENT_NODE && !only)
        return fromXml(reinterpret_cast<const xmlChar*>(""));
    XmlPtr<xmlChar> text(xmlNodeGetContent(node));
    return fromXml(text.get());
}

// The text of a record's field: a text made only of white space (the indentation of a file whose
// empty fields are laid out on lines of their own) is no text, as white space between elements is.
QString fieldText(const xmlNode* field)
{
    QString text = contentOf(field);
    const auto isWhite = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    if (!text.isEmpty() && std::all_of(text.cbegin(), text.cend(), isWhite))
        text.resize(0);
    return text;
}

QString lineOf(const xmlNode* node)
{
    const long line = xmlGetLineNo(node);
    return line > 0 ? u"（第 %1 行）"_s.arg(line) : QString();
}

// The length limit: empty is 0; otherwise leading blanks, an optional sign and decimal digits,
// nothing after them, within 32 bits.
Result<qint32> readLengthLimit(const QString& text)
{
    if (text.isEmpty())
        return 0;
    const auto refuse = [&text]() { return Problem::Because(u"长度限制“%1”不是整数"_s.arg(text)); };
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        return refuse();
    qint64 magnitude = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return refuse();
        magnitude = magnitude * 10 + (c - u'0');
        if (magnitude > qint64(INT_MAX) + 1)
            return refuse();
    }
    if (!negative && magnitude > INT_MAX)
        return refuse();
    return static_cast<qint32>(negative ? -magnitude : magnitude);
}

// The length limit of the element `field` read straight from its text where that is plainly a
// number within 32 bits or empty, the common case, without making a text of it; nullopt for
// everything else, which readLengthLimit then reads (or refuses with its reason).
std::optional<qint32> plainLengthLimit(const xmlNode* field)
{
    if (field->type != XML_ELEMENT_NODE)
        return std::nullopt;
    const xmlNode* only = field->children;
    if (!only)
        return 0;
    if (only->next || only->type != XML_TEXT_NODE || !only->content)
        return std::nullopt;
    const xmlChar* c = only->content;
    while (*c == ' ')
        ++c;
    const bool negative = *c == '-';
    if (*c == '+' || *c == '-')
        ++c;
    if (!*c)
        return std::nullopt;
    qint64 magnitude = 0;
    for (; *c; ++c) {
        if (*c < '0' || *c > '9')
            return std::nullopt;
        magnitude = magnitude * 10 + (*c - '0');
        if (magnitude > INT_MAX)
            return std::nullopt;
    }
    return static_cast<qint32>(negative ? -magnitude : magnitude);
}

bool isBlankText(const xmlNode* node)
{
    return node->type == XML_TEXT_NODE && xmlIsBlankNode(const_cast<xmlNode*>(node));
}

QString describeNode(const xmlNode* node)
{
    switch (node->type) {
    case XML_ELEMENT_NODE:
        return u"元素 <%1>"_s.arg(fromXml(node->name));
    case XML_COMMENT_NODE:
        return u"注释"_s;
    case XML_PI_NODE:
        return u"处理指令"_s;
    case XML_CDATA_SECTION_NODE:
        return u"CDATA 段"_s;
    case XML_TEXT_NODE:
        return u"文本“%1”"_s.arg(contentOf(node).trimmed().left(40));
    default:
        return u"类型为 %1 的节点"_s.arg(int(node->type));
    }
}

// An element whose content is only markup is indented on writing; inside xml:space="preserve" the
// indentation is read back as part of its text.
bool isPlainField(const xmlNode* field)
{
    const xmlNode* only = field->children;
    return field->type != XML_ELEMENT_NODE || !only || (!only->next && only->type == XML_TEXT_NODE);
}

} // namespace

Result<bool> readRecords(xmlDoc* doc, TXMLRecords& records, std::vector<xmlNode*>& values)
{
    // The record container must be the first node after the XML declaration.
    if (doc->standalone == -1)
        return Problem::Because(u"文件在根元素之前没有 XML 声明（<?xml ...?>）"_s);
    const xmlNode* root = xmlDocGetRootElement(doc);
    if (!root)
        return Problem::Because(u"文件没有根元素"_s);
    if (doc->children != root) {
        return Problem::Because(u"XML 声明与根元素之间有%1%2；声明之后只能是根元素"_s.arg(
            describeNode(doc->children), lineOf(doc->children)));
    }

    bool plain = true;
    int position = 0;
    for (xmlNode* record = root->children; record; record = record->next) {
        if (isBlankText(record))
            continue;
        ++position;
        // Where a faulty record stands; made only for the message of the failure.
        const auto at = [&]() { return u"第 %1 条记录%2"_s.arg(position).arg(lineOf(record)); };
        if (record->type != XML_ELEMENT_NODE)
            return Problem::Because(u"%1：%2不是记录元素"_s.arg(at(), describeNode(record)));
        if (!record->properties)
            return Problem::Because(u"%1：元素 <%2> 没有记录名称的属性"_s.arg(at(), fromXml(record->name)));
        TXMLRecord item;
        item.Name = contentOf(reinterpret_cast<const xmlNode*>(record->properties));
        const auto where = [&]() {
            return u"第 %1 条记录“%2”%3"_s.arg(position).arg(item.Name, lineOf(record));
        };

        xmlNode* fields[3] = {};
        int count = 0;
        for (xmlNode* child = record->children; child && count < 3; child = child->next) {
            if (!isBlankText(child))
                fields[count++] = child;
        }
        if (count < 3) {
            return Problem::Because(
                u"%1只有 %2 个子节点；一条记录需要说明、值和长度限制"_s.arg(where()).arg(count));
        }
        if (fields[1]->type != XML_ELEMENT_NODE)
            return Problem::Because(
                u"%1：第二个子节点是%2，不是值元素"_s.arg(where(), describeNode(fields[1])));
        item.Description = fieldText(fields[0]);
        item.Value = fieldText(fields[1]);
        if (const std::optional<qint32> plainLimit = plainLengthLimit(fields[2])) {
            item.LengthLimit = *plainLimit;
        } else {
            const Result<qint32> limit = readLengthLimit(fieldText(fields[2]));
            if (!limit)
                return Problem::Because(u"%1：%2"_s.arg(where(), limit.problem().detail));
            item.LengthLimit = *limit;
        }
        plain = plain && isPlainField(fields[0]) && isPlainField(fields[2]);
        records.Add() = std::move(item);
        values.push_back(fields[1]);
    }
    return plain;
}

// One text node, or none for an empty value.
bool holdsAsText(const xmlNode* element, const QString& value)
{
    const xmlNode* only = element->children;
    if (!only)
        return value.isEmpty();
    return !only->next && only->type == XML_TEXT_NODE && !value.isEmpty();
}

// libxml2 escapes the text on writing.
void setText(xmlDoc* doc, xmlNode* element, const QString& value)
{
    for (xmlNode* child = element->children; child;) {
        xmlNode* next = child->next;
        xmlUnlinkNode(child);
        xmlFreeNode(child);
        child = next;
    }
    if (value.isEmpty())
        return;
    const QByteArray utf8 = value.toUtf8();
    xmlNode* text =
        xmlNewDocTextLen(doc, reinterpret_cast<const xmlChar*>(utf8.constData()), int(utf8.size()));
    if (!text || !xmlAddChild(element, text)) {
        xmlFreeNode(text);
        throw std::bad_alloc();
    }
}

// XML 1.0 cannot hold every character: libxml2 would drop such a value, or the whole text, on
// writing, and the file would no longer read back. Such a value is refused before anything is
// written.
Result<void> checkStorable(const QString& name, const QString& value)
{
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        const char32_t code = c.unicode();
        if (c.isHighSurrogate() && i + 1 < value.size() && value[i + 1].isLowSurrogate()) {
            ++i;
            continue; // a pair stands for a character beyond U+FFFF, all of which XML allows
        }
        const bool allowed = code == 0x9 || code == 0xA || code == 0xD ||
                             (code >= 0x20 && !c.isSurrogate() && code != 0xFFFE && code != 0xFFFF);
        if (!allowed) {
            return Problem::Because(
                u"the value of the record \"%1\" holds the character U+%2, which an XML file cannot hold"_s
                    .arg(name, QString::number(quint32(code), 16).toUpper().rightJustified(4, u'0')));
        }
    }
    return {};
}

} // namespace RecordStore
