#include "record_store/UnitXML.h"

#include "record_store/GbkText.h"

#include "storage/DurableFile.h"
#include "storage/SafeRead.h"
#include "text_rules/Failure.h"
#include "text_rules/RecordNames.h"

#include <QScopeGuard>

#include <libxml/SAX2.h>
#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

using namespace Qt::StringLiterals;

namespace {

// Every object that libxml2 hands out is owned by one of these.
struct XmlDeleter
{
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
    void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
    void operator()(xmlChar* text) const { xmlFree(text); }
};
template <typename T> using XmlPtr = std::unique_ptr<T, XmlDeleter>;

QString fromXml(const xmlChar* text)
{
    return text ? QString::fromUtf8(reinterpret_cast<const char*>(text)) : QString();
}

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
qint32 readLengthLimit(const QString& text)
{
    if (text.isEmpty())
        return 0;
    const auto refuse = [&text]() {
        return Failure(u"长度限制“%1”不是整数"_s.arg(text));
    };
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        throw refuse();
    qint64 magnitude = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            throw refuse();
        magnitude = magnitude * 10 + (c - u'0');
        if (magnitude > qint64(INT_MAX) + 1)
            throw refuse();
    }
    if (!negative && magnitude > INT_MAX)
        throw refuse();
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

// XML 1.0 cannot hold every character: libxml2 would drop such a value, or the whole text, on
// writing, and the file would no longer read back. Such a value is refused before anything is
// written.
void checkStorable(const QString& name, const QString& value)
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
            throw Failure(
                u"the value of the record \"%1\" holds the character U+%2, which an XML file cannot hold"_s
                    .arg(name, QString::number(quint32(code), 16).toUpper().rightJustified(4, u'0')));
        }
    }
}

// What one parse found beside the tree: the first error, and whether a document type was met.
struct ParseState
{
    bool documentType = false;
    int documentTypeLine = 0;
    bool hasError = false;
    QString errorMessage;
    int errorLine = 0;
};

ParseState& stateOf(void* context)
{
    return *static_cast<ParseState*>(static_cast<xmlParserCtxtPtr>(context)->_private);
}

// The first error is the cause; later ones are mostly its consequences.
void keepFirstError(void* context, xmlErrorPtr error)
{
    ParseState& state = stateOf(context);
    // "internal error" is what the parser says when a construct it was inside broke off, not why.
    if (!error || error->level < XML_ERR_ERROR || state.hasError || error->code == XML_ERR_INTERNAL_ERROR)
        return;
    state.hasError = true;
    state.errorMessage = QString::fromUtf8(error->message).simplified();
    state.errorLine = error->line;
}

// A document type could declare entities that expand without bound or name other files. A record
// file has no use for one, so the parse stops at its start, before anything in it takes effect.
void refuseDocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
{
    ParseState& state = stateOf(context);
    state.documentType = true;
    state.documentTypeLine = xmlSAX2GetLineNumber(context);
    xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
}

constexpr qint64 MaxFileBytes = 32LL * 1024 * 1024;

QByteArray readFile(const QString& path)
{
    // A declaration is a few kilobytes; a file many times larger is not one, and reading it whole
    // with its tree would take memory without bound. The limit holds whatever size the file
    // reports (a file in /proc reports 0); a named pipe or a device is not read at all.
    Storage::ReadResult read = Storage::ReadRegularFile(path, MaxFileBytes);
    if (read.status == Storage::ReadResult::Status::TooLarge && read.size > MaxFileBytes + 1) {
        throw Failure(u"文件大小为 %1 MB，超过了记录文件允许的 %2 MB"_s
                          .arg(read.size / (1024 * 1024))
                          .arg(MaxFileBytes / (1024 * 1024)));
    }
    if (read.status == Storage::ReadResult::Status::TooLarge)
        throw Failure(u"文件超过了记录文件允许的 %1 MB"_s.arg(MaxFileBytes / (1024 * 1024)));
    if (!read.ok())
        throw Failure(read.error);
    return std::move(read.bytes);
}

// The encoding named by the XML declaration that `bytes` begin with; empty when they begin
// otherwise (a byte-order mark, which decides by itself, or no declaration).
QByteArray declaredEncoding(const QByteArray& bytes)
{
    if (!bytes.startsWith("<?xml"))
        return {};
    const qsizetype end = bytes.indexOf("?>");
    const QByteArray declaration = bytes.left(end < 0 ? 0 : end);
    qsizetype at = declaration.indexOf("encoding");
    if (at < 0)
        return {};
    at += 8;
    const auto skipBlanks = [&] {
        while (at < declaration.size() && QByteArrayView(" \t\r\n").contains(declaration.at(at)))
            ++at;
    };
    skipBlanks();
    if (at >= declaration.size() || declaration.at(at) != '=')
        return {};
    ++at;
    skipBlanks();
    if (at >= declaration.size() || (declaration.at(at) != '"' && declaration.at(at) != '\''))
        return {};
    const char quote = declaration.at(at++);
    const qsizetype close = declaration.indexOf(quote, at);
    return close < 0 ? QByteArray() : declaration.mid(at, close - at);
}

// GB2312 and its other names. On the systems where declarations are written, a file labelled so
// is read as the system's GBK, and holds GBK characters that GB2312 lacks ("喆", "镕", "堃" are
// common in names); such a file is read with GB18030, which holds all of GBK.
bool isGb2312Label(const QByteArray& encoding)
{
    for (const char* alias : {"GB2312", "GB_2312-80", "csGB2312", "EUC-CN", "EUCCN", "x-euc-cn", "CN-GB",
                              "iso-ir-58", "csISO58GB231280", "chinese"}) {
        if (QByteArrayView(encoding).compare(QByteArrayView(alias), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Keeps libxml2 from printing the errors of this thread while it lives.
class SilentErrors
{
public:
    SilentErrors() : m_handler(xmlStructuredError), m_context(xmlStructuredErrorContext)
    {
        xmlSetStructuredErrorFunc(nullptr, [](void*, xmlErrorPtr) {});
    }
    ~SilentErrors() { xmlSetStructuredErrorFunc(m_context, m_handler); }
    SilentErrors(const SilentErrors&) = delete;
    SilentErrors& operator=(const SilentErrors&) = delete;

private:
    xmlStructuredErrorFunc m_handler;
    void* m_context;
};

// A parser context of this thread, made once and reset by every parse. libxml2 guards the
// making and freeing of a context's name dictionary, and every document's reference to it, with
// one process-wide lock: with a context per parse and the names in its dictionary, threads that
// read many files at once (the summary table) took turns on that lock more than they parsed.
// A reset keeps the options a context was once given (a GB2312 file's "ignore the declared
// encoding" would stay for the UTF-8 files after it), so each set of options has its own context.
xmlParserCtxt* threadContext(bool ignoreEncoding)
{
    thread_local XmlPtr<xmlParserCtxt> contexts[2] = {XmlPtr<xmlParserCtxt>(xmlNewParserCtxt()),
                                                      XmlPtr<xmlParserCtxt>(xmlNewParserCtxt())};
    xmlParserCtxt* context = contexts[ignoreEncoding ? 1 : 0].get();
    if (!context || !context->sax)
        throw std::bad_alloc();
    return context;
}

// `bytes` parsed; `declared` is their declared encoding, `asGbk` that it is a GB2312 label, and
// `madeUtf8` that the bytes are such a file's text made UTF-8 already (GbkText).
XmlPtr<xmlDoc> parseAs(const QByteArray& bytes, const QByteArray& declared, bool asGbk, bool madeUtf8)
{
    xmlParserCtxt* const context = threadContext(asGbk);
    ParseState state;
    context->_private = &state;
    const auto forget = qScopeGuard([context] { context->_private = nullptr; });
    context->sax->serror = keepFirstError;
    // What the parser reports goes to keepFirstError; the input's conversion (bytes that do not
    // read in the declared encoding) reports without the context and would print on stderr,
    // beside the reason the load gives.
    const SilentErrors silent;
    context->sax->internalSubset = refuseDocumentType;
    // White space after the document's end means nothing, but megabytes of it make the parser
    // stop as if the document had been cut short: it is left out.
    qsizetype length = bytes.size();
    while (length > 0 && (bytes.at(length - 1) == ' ' || bytes.at(length - 1) == '\t' ||
                          bytes.at(length - 1) == '\r' || bytes.at(length - 1) == '\n'))
        --length;
    // No network, no entity substitution, no external subset, no huge-document mode.
    // The document's names are its own (no dictionary shared with the context), so that freeing
    // it takes no lock either.
    XmlPtr<xmlDoc> doc(xmlCtxtReadMemory(context, bytes.constData(), int(length), nullptr,
                                         asGbk && !madeUtf8 ? "GB18030" : nullptr,
                                         XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_COMPACT |
                                             XML_PARSE_NODICT | (asGbk ? XML_PARSE_IGNORE_ENC : 0)));
    if (doc && asGbk) {
        xmlFree(const_cast<xmlChar*>(doc->encoding));
        doc->encoding = xmlStrdup(reinterpret_cast<const xmlChar*>(declared.constData()));
    }
    if (state.documentType) {
        throw Failure(
            u"记录文件中不允许有文档类型声明（<!DOCTYPE ...>）（第 %1 行）"_s.arg(
                state.documentTypeLine));
    }
    if (!doc || !context->wellFormed) {
        QString message = state.errorMessage;
        int line = state.errorLine;
        if (!state.hasError) {
            const xmlError* last = xmlCtxtGetLastError(context);
            message =
                last && last->message ? QString::fromUtf8(last->message).simplified() : u"不是 XML 文件"_s;
            line = last ? last->line : 0;
        }
        // A conversion failure is reported past the context, which then only sees the text end early.
        // A decoder that stops at bytes it cannot convert leaves them unread in its raw buffer,
        // and the parser reports only that the text ended early.
        const xmlParserInput* input = context->input;
        const bool undecoded =
            input && input->buf && input->buf->encoder && input->buf->raw && xmlBufUse(input->buf->raw) > 0;
        if (!state.hasError && message.startsWith(u"internal error"_s) && !undecoded)
            message = u"文件在文档完整之前就结束了（可能被截断）"_s;
        if (input && input->buf && (input->buf->error == XML_IO_ENCODER || undecoded)) {
            const char* encoding = asGbk                 ? declared.constData()
                                   : context->encoding   ? reinterpret_cast<const char*>(context->encoding)
                                   : input->buf->encoder ? input->buf->encoder->name
                                                         : "UTF-8";
            message = u"文件中有不符合其编码 %1 的字节"_s.arg(
                QString::fromUtf8(encoding));
        }
        throw Failure(line > 0 ? u"%1（第 %2 行）"_s.arg(message).arg(line) : message);
    }
    if (doc->intSubset || doc->extSubset)
        throw Failure(u"记录文件中不允许有文档类型声明"_s);
    return doc;
}

XmlPtr<xmlDoc> parse(const QByteArray& bytes)
{
    // A GB2312 label is read as GBK (a subset of GB18030); the document keeps its label, so that
    // a save writes GB2312 again, with what GB2312 cannot hold as character references.
    const QByteArray declared = declaredEncoding(bytes);
    const bool asGbk = isGb2312Label(declared);
    if (asGbk) {
        if (const std::optional<QByteArray> utf8 = GbkText::ToUtf8(bytes)) {
            // A file that does not parse so is parsed again as it always was, so that the reason
            // given is the one it always was.
            try {
                if (XmlPtr<xmlDoc> doc = parseAs(*utf8, declared, true, true))
                    return doc;
            } catch (const Failure&) {
            }
        }
    }
    return parseAs(bytes, declared, asGbk, false);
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

} // namespace

struct TOperateXML::Document
{
    XmlPtr<xmlDoc> doc;
    // The value element of record i, so that saving writes record i back into child i.
    std::vector<xmlNode*> values;
    // Whether value element i holds record i's value as the one literal text that saving would
    // put there (or nothing, for an empty value): such an element is left as it is.
    std::vector<bool> holdsValue;
    // No description or length limit is an element holding more than one text node (isPlainField).
    bool plainFields = true;
    // Whether the document is one that PlainOutput writes, once a save has looked. A save only
    // ever puts texts into value elements, which leaves such a document one.
    std::optional<bool> plainOutput;
    bool writesPlainly();
};

namespace {

// An element whose content is only markup is indented on writing; inside xml:space="preserve" the
// indentation is read back as part of its text.
bool isPlainField(const xmlNode* field)
{
    const xmlNode* only = field->children;
    return field->type != XML_ELEMENT_NODE || !only || (!only->next && only->type == XML_TEXT_NODE);
}

// Reads the whole document into new records; nothing of the store is touched until all is read.
// True when every record's description and length limit is plain (isPlainField).
bool readRecords(xmlDoc* doc, TXMLRecords& records, std::vector<xmlNode*>& values)
{
    // The record container must be the first node after the XML declaration.
    if (doc->standalone == -1)
        throw Failure(u"文件在根元素之前没有 XML 声明（<?xml ...?>）"_s);
    const xmlNode* root = xmlDocGetRootElement(doc);
    if (!root)
        throw Failure(u"文件没有根元素"_s);
    if (doc->children != root) {
        throw Failure(u"XML 声明与根元素之间有%1%2；声明之后只能是根元素"_s.arg(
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
            throw Failure(u"%1：%2不是记录元素"_s.arg(at(), describeNode(record)));
        if (!record->properties)
            throw Failure(u"%1：元素 <%2> 没有记录名称的属性"_s.arg(
                at(), fromXml(record->name)));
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
            throw Failure(u"%1只有 %2 个子节点；一条记录需要说明、值和长度限制"_s
                              .arg(where())
                              .arg(count));
        }
        if (fields[1]->type != XML_ELEMENT_NODE)
            throw Failure(u"%1：第二个子节点是%2，不是值元素"_s.arg(
                where(), describeNode(fields[1])));
        item.Description = fieldText(fields[0]);
        item.Value = fieldText(fields[1]);
        try {
            const std::optional<qint32> plain = plainLengthLimit(fields[2]);
            item.LengthLimit = plain ? *plain : readLengthLimit(fieldText(fields[2]));
        } catch (const Failure& failure) {
            throw Failure(u"%1：%2"_s.arg(where(), failure.message()));
        }
        plain = plain && isPlainField(fields[0]) && isPlainField(fields[2]);
        records.Add() = std::move(item);
        values.push_back(fields[1]);
    }
    return plain;
}

// Whether `element` holds `value` exactly as setText would leave it: one text node, or none for an
// empty value.
bool holdsAsText(const xmlNode* element, const QString& value)
{
    const xmlNode* only = element->children;
    if (!only)
        return value.isEmpty();
    return !only->next && only->type == XML_TEXT_NODE && !value.isEmpty();
}

// Replaces the whole content of a value element by one literal text; libxml2 escapes it on writing.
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

// libxml2's indented output of a document, made here for documents of the plain kind that
// templates and declarations are (elements without namespaces, attributes and texts, in UTF-8):
// libxml2 hands its output on in many small pieces, which costs as much as all the rest of a save.
// The bytes are exactly libxml2's; any document of another kind is written by libxml2 itself.
namespace PlainOutput {

constexpr int DeepestLevel = 30; // libxml2 stops indenting deeper than this

bool isUtf8(const xmlChar* encoding)
{
    if (!encoding)
        return false;
    const QByteArrayView name(reinterpret_cast<const char*>(encoding));
    return name.compare("UTF-8", Qt::CaseInsensitive) == 0 || name.compare("UTF8", Qt::CaseInsensitive) == 0;
}

bool unquoted(const xmlChar* text)
{
    return text && !std::strchr(reinterpret_cast<const char*>(text), '"');
}

bool isPlainText(const xmlNode* node)
{
    return node->type == XML_TEXT_NODE && xmlStrEqual(node->name, reinterpret_cast<const xmlChar*>("text"));
}

bool isPlainElement(const xmlNode* element, int level)
{
    if (element->type != XML_ELEMENT_NODE || element->ns || element->nsDef || level > DeepestLevel)
        return false;
    for (const xmlAttr* attribute = element->properties; attribute; attribute = attribute->next) {
        if (attribute->ns)
            return false;
        for (const xmlNode* text = attribute->children; text; text = text->next) {
            if (!isPlainText(text))
                return false;
        }
    }
    for (const xmlNode* child = element->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE ? !isPlainElement(child, level + 1) : !isPlainText(child))
            return false;
    }
    return true;
}

// Whether the document is of the kind written here.
bool applies(const xmlDoc* doc)
{
    const xmlNode* root = doc->children;
    return doc->type == XML_DOCUMENT_NODE && unquoted(doc->version) && isUtf8(doc->encoding) &&
           unquoted(doc->encoding) && !doc->intSubset && !doc->extSubset && root && !root->next &&
           root->type == XML_ELEMENT_NODE && isPlainElement(root, 0);
}

class Writer
{
public:
    // `file`: where the output goes piece by piece; null: it is all kept in bytes().
    Writer(Storage::DurableFile* file, qsizetype expected) : m_file(file)
    {
        m_out.resize(file ? Piece + Piece / 2 : std::max<qsizetype>(expected, 4096));
    }

    bool document(const xmlDoc* doc)
    {
        put("<?xml version=\"");
        put(doc->version);
        put("\" encoding=\"");
        put(doc->encoding);
        put("\"");
        if (doc->standalone == 0)
            put(" standalone=\"no\"");
        else if (doc->standalone == 1)
            put(" standalone=\"yes\"");
        put("?>\n");
        element(doc->children, 0, true);
        put("\n");
        return flush();
    }

    bool flush()
    {
        if (m_file && m_ok && m_size > 0)
            m_ok = m_file->append(QByteArrayView(m_out.constData(), m_size));
        if (m_file)
            m_size = 0;
        return m_ok;
    }
    QByteArray bytes()
    {
        m_out.resize(m_size);
        return std::move(m_out);
    }

private:
    static constexpr qsizetype Piece = 256 * 1024;

    // The output is gathered in m_out's first m_size bytes, past which it has room.
    void append(const char* data, qsizetype size)
    {
        if (m_size + size > m_out.size())
            m_out.resize(std::max(m_out.size() * 2, m_size + size));
        std::memcpy(m_out.data() + m_size, data, size_t(size));
        m_size += size;
    }
    void put(const char* text) { append(text, qsizetype(std::strlen(text))); }
    void put(const xmlChar* text) { put(reinterpret_cast<const char*>(text)); }

    void indent(int level)
    {
        for (int i = 0; i < level; ++i)
            append("  ", 2);
    }

    // What xmlEscapeContent escapes in a text.
    static const char* TextEscape(char c)
    {
        switch (c) {
        case '<': return "&lt;";
        case '>': return "&gt;";
        case '&': return "&amp;";
        case '\r': return "&#13;";
        default: return nullptr;
        }
    }

    // What xmlBufAttrSerializeTxtContent escapes in an attribute of a document with an encoding.
    static const char* AttributeEscape(char c)
    {
        switch (c) {
        case '\n': return "&#10;";
        case '\r': return "&#13;";
        case '\t': return "&#9;";
        case '"': return "&quot;";
        case '<': return "&lt;";
        case '>': return "&gt;";
        case '&': return "&amp;";
        default: return nullptr;
        }
    }

    // Appends `content` with each character that `Escape` names replaced; the runs between whole.
    template <const char* (*Escape)(char)>
    void escaped(const xmlChar* content)
    {
        const char* run = reinterpret_cast<const char*>(content);
        for (const char* c = run; *c != '\0'; ++c) {
            if (const char* replacement = Escape(*c)) {
                append(run, c - run);
                put(replacement);
                run = c + 1;
            }
        }
        put(run);
    }

    void text(const xmlChar* content) { escaped<TextEscape>(content); }
    void attributeText(const xmlChar* content) { escaped<AttributeEscape>(content); }

    // As xmlNodeDumpOutputInternal: children that are all elements go on lines of their own, indented
    // by their level; an element holding a text is written on one line, and so is all inside it.
    void element(const xmlNode* node, int level, bool format)
    {
        put("<");
        put(node->name);
        for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
            put(" ");
            put(attribute->name);
            put("=\"");
            for (const xmlNode* part = attribute->children; part; part = part->next) {
                if (part->content)
                    attributeText(part->content);
            }
            put("\"");
        }
        if (!node->children) {
            put("/>");
            return;
        }
        bool inner = format;
        for (const xmlNode* child = node->children; inner && child; child = child->next)
            inner = child->type != XML_TEXT_NODE;
        put(">");
        if (inner)
            put("\n");
        for (const xmlNode* child = node->children; child; child = child->next) {
            if (child->type == XML_ELEMENT_NODE) {
                if (inner)
                    indent(level + 1);
                element(child, level + 1, inner);
            } else if (child->content) {
                text(child->content);
            }
            if (inner)
                put("\n");
        }
        if (inner)
            indent(level);
        put("</");
        put(node->name);
        put(">");
        if (m_file && m_size >= Piece)
            flush();
    }

    Storage::DurableFile* m_file;
    QByteArray m_out;
    qsizetype m_size = 0;
    bool m_ok = true;
};

} // namespace PlainOutput

// `plain`: the document is one that PlainOutput writes.
QByteArray serialise(xmlDoc* doc, bool plain)
{
    if (plain) {
        PlainOutput::Writer writer(nullptr, 64 * 1024);
        writer.document(doc);
        return writer.bytes();
    }
    xmlChar* memory = nullptr;
    int size = 0;
    // The document keeps the encoding that its declaration names (none means UTF-8).
    const char* encoding = reinterpret_cast<const char*>(doc->encoding);
    xmlDocDumpFormatMemoryEnc(doc, &memory, &size, encoding, 1);
    XmlPtr<xmlChar> owned(memory);
    if (!memory || size <= 0) {
        throw Failure(u"文档无法以编码 %1 写出"_s.arg(
            encoding ? QString::fromUtf8(encoding) : u"UTF-8"_s));
    }
    return QByteArray(reinterpret_cast<const char*>(memory), size);
}

// Encodings that write every character a value may hold, either as itself or as a character
// reference, and read it back as the same character. Not GBK and GB2312: their converter drops the
// tag characters U+E0000 to U+E007F without a word.
bool roundTrips(const xmlDoc* doc)
{
    if (!doc->encoding)
        return true; // written as UTF-8
    const QByteArrayView encoding(reinterpret_cast<const char*>(doc->encoding));
    for (const char* known :
         {"UTF-8", "UTF8", "UTF-16", "UTF16", "GB18030", "ISO-8859-1", "ASCII", "US-ASCII"}) {
        if (encoding.compare(QByteArrayView(known), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Whether what a save writes reads back as the records without reading it again: checking that is
// a second parse, only worth it where the text may differ.
bool readsBackAsIs(bool plainFields, const xmlDoc* doc)
{
    return plainFields && roundTrips(doc);
}

// Some encodings that libxml2 reads it cannot write back as XML (UTF-7 turns the markup itself into
// escapes), and the indentation of a field holding markup may read back as text. Unless neither can
// happen, what is written has to read back with the same records, or the save is refused.
void checkReadsBack(const QByteArray& bytes, const xmlDoc* doc, const TXMLRecords& records)
{
    const QString encoding = doc->encoding ? fromXml(doc->encoding) : u"UTF-8"_s;
    TXMLRecords reread;
    std::vector<xmlNode*> values;
    try {
        XmlPtr<xmlDoc> copy = parse(bytes);
        readRecords(copy.get(), reread, values);
    } catch (const Failure& failure) {
        throw Failure(u"以编码 %1 写出的文档无法读回：%2"_s.arg(
            encoding, failure.message()));
    }
    bool same = reread.Count() == records.Count();
    for (int i = 0; same && i < records.Count(); ++i) {
        const TXMLRecord& a = records.Items(i);
        const TXMLRecord& b = reread.Items(i);
        same = a.Name == b.Name && a.Value == b.Value && a.LengthLimit == b.LengthLimit;
    }
    if (!same)
        throw Failure(
            u"以编码 %1 写出的文档无法读回原样"_s.arg(encoding));
}

// Collects what libxml2 writes into pieces of a useful size for the file it goes to; libxml2 hands
// its output over a few kilobytes at a time.
class PieceWriter
{
public:
    explicit PieceWriter(Storage::DurableFile& file) : m_file(file) { m_piece.reserve(Piece); }

    static int write(void* context, const char* data, int length)
    {
        auto& self = *static_cast<PieceWriter*>(context);
        if (!self.m_ok || length < 0)
            return -1;
        self.m_piece.append(data, length);
        if (self.m_piece.size() >= Piece)
            self.flush();
        return self.m_ok ? length : -1;
    }
    static int close(void*) { return 0; }

    bool flush()
    {
        if (m_ok && !m_piece.isEmpty())
            m_ok = m_file.append(m_piece);
        m_piece.clear();
        return m_ok;
    }
    bool ok() const { return m_ok; }

private:
    static constexpr qsizetype Piece = 256 * 1024;
    Storage::DurableFile& m_file;
    QByteArray m_piece;
    bool m_ok = true;
};

// The document written straight into the durable file, without its whole text in memory; the
// same bytes as serialise gives (both are libxml2's indented output of the document in its
// encoding).
void writeDocumentAtomically(const QString& path, xmlDoc* doc, bool plain)
{
    const char* encoding = reinterpret_cast<const char*>(doc->encoding);
    const auto refuse = [encoding] {
        return Failure(u"文档无法以编码 %1 写出"_s.arg(
            encoding ? QString::fromUtf8(encoding) : u"UTF-8"_s));
    };
    // The document's text is UTF-8 already: written in UTF-8 it needs no converter (which would
    // only copy it), and libxml2 writes the same bytes without one.
    const bool utf8 = !encoding || QByteArrayView(encoding).compare("UTF-8", Qt::CaseInsensitive) == 0 ||
                      QByteArrayView(encoding).compare("UTF8", Qt::CaseInsensitive) == 0;
    xmlCharEncodingHandler* encoder = nullptr;
    if (!utf8 && !(encoder = xmlFindCharEncodingHandler(encoding)))
        throw refuse();
    Storage::DurableFile file(path);
    if (!file.open()) {
        xmlCharEncCloseFunc(encoder);
        throw Failure(file.errorString());
    }
    if (plain) {
        PlainOutput::Writer writer(&file, 0);
        if (!writer.document(doc) || !file.commit())
            throw Failure(file.errorString());
        return;
    }
    PieceWriter writer(file);
    // A failed write is reported with the file's reason; libxml2 would print its own as well.
    const SilentErrors silent;
    xmlOutputBuffer* output = xmlOutputBufferCreateIO(&PieceWriter::write, &PieceWriter::close, &writer, encoder);
    if (!output) {
        xmlCharEncCloseFunc(encoder);
        throw std::bad_alloc();
    }
    // Takes the output buffer (and with it the encoder) and closes it.
    const int written = xmlSaveFormatFileTo(output, doc, encoding, 1);
    if (!writer.ok() || !writer.flush())
        throw Failure(file.errorString());
    if (written <= 0)
        throw refuse();
    if (!file.commit())
        throw Failure(file.errorString());
}

void writeAtomically(const QString& path, const QByteArray& bytes)
{
    // Written beside the target and renamed over it once synced: until then the old file stays as
    // it was, and a failed write leaves no temporary behind.
    const Storage::WriteResult written = Storage::WriteFileDurably(path, bytes);
    if (!written.ok)
        throw Failure(written.error);
}

QString describe(const std::exception& error)
{
    return QString::fromLocal8Bit(error.what());
}

} // namespace

bool TOperateXML::Document::writesPlainly()
{
    if (!plainOutput)
        plainOutput = PlainOutput::applies(doc.get());
    return *plainOutput;
}

TXMLRecord& TXMLRecords::Add()
{
    return m_items.emplace_back();
}

TXMLRecord& TXMLRecords::Items(int index)
{
    return m_items.at(static_cast<std::size_t>(index));
}

const TXMLRecord& TXMLRecords::Items(int index) const
{
    return m_items.at(static_cast<std::size_t>(index));
}

TOperateXML::TOperateXML()
{
    xmlInitParser();
}

TOperateXML::~TOperateXML() = default;

bool TOperateXML::HasDocument() const
{
    return m_document != nullptr;
}

bool TOperateXML::LoadFromFile(const QString& path)
{
    return load(path, nullptr);
}

bool TOperateXML::LoadFromBytes(const QByteArray& bytes, const QString& name)
{
    if (bytes.size() > MaxFileBytes) {
        m_loadFailure = LoadFailure::Read;
        m_lastError = LoadFailureText(name, u"它超过了记录文件允许的 %1 字节"_s.arg(MaxFileBytes));
        return false;
    }
    return load(name, &bytes);
}

bool TOperateXML::load(const QString& path, const QByteArray* given)
{
    m_loadFailure = LoadFailure::Read;
    try {
        auto loaded = std::make_unique<Document>();
        const QByteArray bytes = given ? *given : readFile(path);
        m_loadFailure = LoadFailure::Parse;
        loaded->doc = parse(bytes);
        m_loadFailure = LoadFailure::Layout;
        TXMLRecords records;
        loaded->plainFields = readRecords(loaded->doc.get(), records, loaded->values);
        // The values were just read from these elements.
        loaded->holdsValue.resize(loaded->values.size());
        for (std::size_t i = 0; i < loaded->values.size(); ++i)
            loaded->holdsValue[i] = holdsAsText(loaded->values[i], records.Items(int(i)).Value);
        // Backwards, so that the first record of a name is the one left in the index.
        QHash<QString, int> index;
        index.reserve(records.Count());
        for (int i = records.Count() - 1; i >= 0; --i)
            index.insert(TextRules::FoldRecordName(records.Items(i).Name), i);
        // Only a document read to the end replaces what the store held.
        m_document = std::move(loaded);
        m_records = std::move(records);
        m_index = std::move(index);
        m_loadFailure = LoadFailure::None;
        return true;
    } catch (const Failure& failure) {
        m_lastError = LoadFailureText(path, failure.message());
    } catch (const std::exception& error) {
        m_lastError = LoadFailureText(path, describe(error));
    } catch (...) {
        m_lastError = LoadFailureText(path, u"未知错误"_s);
    }
    return false;
}

bool TOperateXML::SaveToFile(const QString& path)
{
    try {
        if (!m_document)
            throw Failure(u"存储中没有文档：还没有成功加载过文件"_s);
        if (!readsBackAsIs(m_document->plainFields, m_document->doc.get())) {
            const std::optional<QByteArray> bytes = SaveToBytes(path);
            if (!bytes)
                return false;
            writeAtomically(path, *bytes);
            return true;
        }
        updateDocument();
        writeDocumentAtomically(path, m_document->doc.get(), m_document->writesPlainly());
        return true;
    } catch (const Failure& failure) {
        NoteSaveFailure(path, failure.message());
    } catch (const std::exception& error) {
        NoteSaveFailure(path, describe(error));
    } catch (...) {
        NoteSaveFailure(path, u"未知错误"_s);
    }
    return false;
}

void TOperateXML::updateDocument()
{
    if (!m_document)
        throw Failure(u"存储中没有文档：还没有成功加载过文件"_s);
    // Only the values set since they were last written into the document are written again;
    // every one of them is checked before anything is changed.
    std::vector<bool>& holds = m_document->holdsValue;
    for (int i = 0; i < m_records.Count(); ++i) {
        if (!holds.at(static_cast<std::size_t>(i)))
            checkStorable(m_records.Items(i).Name, m_records.Items(i).Value);
    }
    xmlDoc* doc = m_document->doc.get();
    for (int i = 0; i < m_records.Count(); ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (holds.at(at))
            continue;
        setText(doc, m_document->values.at(at), m_records.Items(i).Value);
        holds[at] = true;
    }
}

std::optional<QByteArray> TOperateXML::SaveToBytes(const QString& path)
{
    try {
        updateDocument();
        xmlDoc* doc = m_document->doc.get();
        QByteArray bytes = serialise(doc, m_document->writesPlainly());
        if (!readsBackAsIs(m_document->plainFields, m_document->doc.get()))
            checkReadsBack(bytes, doc, m_records);
        return bytes;
    } catch (const Failure& failure) {
        NoteSaveFailure(path, failure.message());
    } catch (const std::exception& error) {
        NoteSaveFailure(path, describe(error));
    } catch (...) {
        NoteSaveFailure(path, u"未知错误"_s);
    }
    return std::nullopt;
}

void TOperateXML::NoteSaveFailure(const QString& path, const QString& reason)
{
    m_lastError = SaveFailureText(path, reason);
}

QString TOperateXML::SaveFailureText(const QString& path, const QString& reason)
{
    return u"无法保存“%1”：%2"_s.arg(path, reason);
}

QString TOperateXML::LoadFailureText(const QString& path, const QString& reason)
{
    return u"无法读取申报文件“%1”：%2"_s.arg(path, reason);
}

QString TOperateXML::LoadFailureReason(const QString& path, const QString& message)
{
    const QString prefix = LoadFailureText(path, QString());
    return message.startsWith(prefix) ? message.mid(prefix.size()) : message;
}

int TOperateXML::find(const QString& name) const
{
    // Most names looked up hold capitals ("itemName"): folding them into a buffer on the stack and
    // looking that up as raw data spares a string's allocation and release on every look-up.
    constexpr qsizetype StackName = 64;
    if (name.size() <= StackName) {
        char16_t buffer[StackName];
        const char16_t* in = reinterpret_cast<const char16_t*>(name.utf16());
        for (qsizetype i = 0; i < name.size(); ++i)
            buffer[i] = in[i] >= u'A' && in[i] <= u'Z' ? char16_t(in[i] + (u'a' - u'A')) : in[i];
        const QString key = QString::fromRawData(reinterpret_cast<const QChar*>(buffer), name.size());
        const auto found = m_index.constFind(key);
        return found == m_index.cend() ? -1 : found.value();
    }
    const auto found = m_index.constFind(TextRules::FoldRecordName(name));
    return found == m_index.cend() ? -1 : found.value();
}

QString TOperateXML::GetValue(const QString& name) const
{
    const int i = find(name);
    return i < 0 ? QString() : m_records.Items(i).Value;
}

void TOperateXML::SetValue(const QString& name, const QString& value)
{
    try {
        if (const int i = find(name); i >= 0) {
            TXMLRecord& record = m_records.Items(i);
            if (record.Value != value && m_document)
                m_document->holdsValue.at(static_cast<std::size_t>(i)) = false;
            record.Value = value;
        }
    } catch (const std::exception& error) {
        m_lastError = u"无法设置记录“%1”的值：%2"_s.arg(name, describe(error));
    } catch (...) {
        m_lastError = u"无法设置记录“%1”的值：未知错误"_s.arg(name);
    }
}

qint32 TOperateXML::GetMaxLength(const QString& name) const
{
    const int i = find(name);
    return i < 0 ? 0 : m_records.Items(i).LengthLimit;
}
