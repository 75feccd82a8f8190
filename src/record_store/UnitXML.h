#pragma once

#include "text_rules/Problem.h"

#include <QHash>
#include <QString>
#include <QByteArray>
#include <memory>
#include <optional>
#include <vector>

class QIODevice;

// The record store: one XML document and the flat, ordered list of named text records read from
// its record container (the document element). Record i was read from child element i of the
// container; saving writes record i back into child i, by position.
// No operation throws or shows anything: failures leave their message in LastError().

// One record: name (first attribute), description (child 0), value (child 1), length limit (child 2).
class TXMLRecord
{
public:
    QString Name;
    QString Description;
    QString Value;
    qint32 LengthLimit = 0;
};

// The records of the last load, in document order.
class TXMLRecords
{
public:
    TXMLRecord& Add();
    TXMLRecord& Items(int index);
    const TXMLRecord& Items(int index) const;
    int Count() const { return static_cast<int>(m_items.size()); }
    void Clear() { m_items.clear(); }

private:
    std::vector<TXMLRecord> m_items;
};

class TOperateXML
{
public:
    TOperateXML();
    ~TOperateXML();
    TOperateXML(const TOperateXML&) = delete;
    TOperateXML& operator=(const TOperateXML&) = delete;

    // Reads the whole file; on success the store holds it instead of what it held before.
    // On failure the store is unchanged and the reason is in LastError().
    bool LoadFromFile(const QString& path);
    // The same for a document already read (the declaration a PDF carries); `name` stands for the
    // file in the messages. At most as many bytes as a file may hold.
    bool LoadFromBytes(const QByteArray& bytes, const QString& name);
    // Writes every record's value into the document and the document to `path`, replacing an
    // existing file atomically. False (with LastError) when the store holds no document.
    bool SaveToFile(const QString& path);
    // The same into `device`, open for writing (SaveToFile hands it the durable file it commits);
    // `name` stands for the file in LastError. False when the document cannot be written or the
    // device refuses a write, with the device's reason.
    bool SaveToDevice(QIODevice& device, const QString& name);
    // The first half of SaveToFile: every record's value into the document, and the bytes that
    // SaveToFile would write to `path` (named in LastError on failure); a caller that writes them
    // elsewhere (on another thread, into a folder being made) reports a failure with
    // NoteSaveFailure, so that LastError reads as SaveToFile's.
    std::optional<QByteArray> SaveToBytes(const QString& path);
    void NoteSaveFailure(const QString& path, const QString& reason);
    // The text NoteSaveFailure gives LastError, for a caller that writes the bytes on another thread.
    static QString SaveFailureText(const QString& path, const QString& reason);
    // The text a failed load gives LastError: the file, then `reason`.
    static QString LoadFailureText(const QString& path, const QString& reason);
    // Value of the first record whose name matches (ASCII A-Z folded only); empty when none.
    QString GetValue(const QString& name) const;
    // Sets the value of the first matching record; a name that matches none is dropped.
    void SetValue(const QString& name, const QString& value);
    // Length limit of the first matching record; 0 when none.
    qint32 GetMaxLength(const QString& name) const;
    // Message of the last failure of any operation; a later success does not clear it.
    const QString& LastError() const { return m_lastProblem.message; }
    // The same failure with its detail apart: what LastError says after the file it names (the
    // reader's or the system's words, the line), for a reader that shows the file apart.
    const Problem& LastProblem() const { return m_lastProblem; }

    // Where the last load stopped: the file could not be read (missing, unreadable, too large), it
    // is not well-formed XML or is refused as such (a document type), or it is well-formed XML
    // that is not in the record layout. None after a load that succeeded.
    enum class LoadFailure
    {
        None,
        Read,
        Parse,
        Layout
    };
    LoadFailure LastLoadFailure() const { return m_loadFailure; }
    // True when a record matches `name` (ASCII A-Z folded only), whatever its value.
    bool HasRecord(const QString& name) const { return find(name) >= 0; }

    const TXMLRecords& Records() const { return m_records; }
    bool HasDocument() const;

private:
    // Position of the first record of each name, keyed by the name with A-Z folded.
    int find(const QString& name) const;
    bool load(const QString& path, const QByteArray* bytes);
    // Writes every value set since it was last written into the document (each checked before
    // anything changes).
    Result<void> updateDocument();
    // The values into the document, and the document as the bytes a save writes.
    Result<QByteArray> documentBytes();
    void noteSaveProblem(const QString& path, const Problem& problem);

    struct Document;
    std::unique_ptr<Document> m_document;
    TXMLRecords m_records;
    QHash<QString, int> m_index;
    Problem m_lastProblem;
    LoadFailure m_loadFailure = LoadFailure::None;
};
