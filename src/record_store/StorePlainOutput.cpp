// libxml2's indented output of a document, made here for the documents of the plain kind that
// templates and declarations are: elements without namespaces, attributes and texts, in UTF-8.
// libxml2's serialiser hands on its output a token at a time (several buffer calls for every
// element), which made the save of 10,000 records about twice as long as it is here and the
// store's whole cycle 1.23 to 1.61 times libxml2's own load and save, over the 1.2 it must stay
// within. The bytes are exactly libxml2's (tested against its output, escapes included); a
// document of any other kind is written by libxml2 itself.
#include "record_store/StoreXml.h"

#include <algorithm>
#include <cstring>

namespace RecordStore {
namespace {

constexpr int DeepestLevel = 30; // libxml2 stops indenting deeper than this

// libxml2 quotes a version or an encoding holding a double quote with single quotes.
bool unquoted(const xmlChar* text)
{
    return text && !std::strchr(reinterpret_cast<const char*>(text), '"');
}

// A text node that libxml2 escapes on writing (not one of its unescaped kind).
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

// What xmlEscapeContent escapes in a text.
const char* textEscape(char c)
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
const char* attributeEscape(char c)
{
    switch (c) {
    case '\n': return "&#10;";
    case '\t': return "&#9;";
    case '"': return "&quot;";
    default: return textEscape(c);
    }
}

class Writer
{
public:
    explicit Writer(qsizetype expected) { m_out.resize(std::max<qsizetype>(expected, 4096)); }

    QByteArray document(const xmlDoc* doc)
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
        m_out.resize(m_size);
        return std::move(m_out);
    }

private:
    // The output gathers in m_out's first m_size bytes, past which it has room: a QByteArray's own
    // append, a call for every token, took as long as the rest of the writing.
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

    // `content` with each character that `escape` names replaced; the runs between appended whole.
    void escaped(const xmlChar* content, const char* (*escape)(char))
    {
        const char* run = reinterpret_cast<const char*>(content);
        for (const char* c = run; *c != '\0'; ++c) {
            if (const char* replacement = escape(*c)) {
                append(run, c - run);
                put(replacement);
                run = c + 1;
            }
        }
        put(run);
    }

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
                    escaped(part->content, attributeEscape);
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
                escaped(child->content, textEscape);
            }
            if (inner)
                put("\n");
        }
        if (inner)
            indent(level);
        put("</");
        put(node->name);
        put(">");
    }

    QByteArray m_out;
    qsizetype m_size = 0;
};

} // namespace

bool writesPlainly(const xmlDoc* doc)
{
    const xmlNode* root = doc->children;
    const char* encoding = reinterpret_cast<const char*>(doc->encoding);
    return doc->type == XML_DOCUMENT_NODE && unquoted(doc->version) && isUtf8Name(encoding) &&
           unquoted(doc->encoding) && !doc->intSubset && !doc->extSubset && root && !root->next &&
           root->type == XML_ELEMENT_NODE && isPlainElement(root, 0);
}

QByteArray plainOutput(const xmlDoc* doc, qsizetype expected)
{
    return Writer(expected).document(doc);
}

} // namespace RecordStore
