#pragma once

#include "forms/AttachmentRows.h"
#include "forms/BaseFrm.h"
#include "record_store/UnitXML.h"
#include "ui_UnitMain.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

class DeclarationValues;
struct PaperSource;
class QMenu;
class QToolButton;

// The declaration window. One class holds the window's logic; its handlers are grouped by concern
// into source files of their own:
//   UnitMain.cpp         start-up, clear, close, key bindings, layout and scrolling
//   UnitMainEntry.cpp    numeric entry, derived values, application type, dependent fields, regions
//   UnitMainChecks.cpp   the checks before saving
//   UnitMainSave.cpp     the save command: records, attachment copies, the declaration file
//   UnitMainLoad.cpp     the load command
//   UnitMainDraft.cpp    the draft of unsaved changes and its offer at start-up
//   UnitMainExport.cpp   the export command: the declaration as a PDF file or on a printer
// Units of their own that the window uses:
//   FieldControls        the window's control of each field of the field table
//                        (declaration/DeclarationFields.h), and a control's text and limit
//   AttachmentRows       the attachment rows, the file chosen for each, and panTop's growth
// The controls are the members of Ui::frmMain, named as in the design (UnitMain.ui).
class FieldControls;

class TfrmMain : public TBaseForm, public Ui::frmMain
{
    Q_OBJECT

public:
    // Positions in lists and pages that the logic tests.
    static constexpr int PagePointSource = 0;   // Notebook1 page "Default"
    static constexpr int PagePublicWelfare = 1; // Notebook1 page "ee"
    static constexpr int TableTypePublicWelfare = 0; // cbTableType "公益类"
    static constexpr int TableTypePointSource = 1;   // cbTableType "点源类"
    static constexpr int IndustryOther = 15;    // cbIndustry "其他"
    static constexpr int StageOther = 5;        // cbProjectState(1) "其他"
    static constexpr int AttachmentRowStep = AttachmentRows::RowStep; // growth of panTop per added row

    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // --- fields ---------------------------------------------------------------------------
    std::unique_ptr<TOperateXML> Store;
    // The files chosen for the attachment rows, entry n for row n, and the number of rows
    // (row 0 included); both kept by the attachment rows.
    QStringList& AttachmentPaths() { return m_attachmentRows->Paths(); }
    const QStringList& AttachmentPaths() const { return m_attachmentRows->Paths(); }
    int AttachmentRowCount() const { return m_attachmentRows->Count(); }

    // --- start-up, lifecycle, toolbar (UnitMain.cpp) ---------------------------------------
    void InitializeForm();
    void btnCutClick();
    void tbnCloseClick();
    void FormResize();
    void panTopResize();
    void dxDNScrollBox1MouseWheelDown();
    void dxDNScrollBox1MouseWheelUp();
    // The layout pass over the current width of panTop; the category lists are placed only on a
    // window resize.
    void LayoutPass(bool placeCategoryLists);

    // --- numeric entry, dependent fields, regions (UnitMainEntry.cpp) ----------------------
    void CheckNumberText(QWidget* sender);
    void edtPreCodKeyPress(QChar& key);
    void edtPreSoKeyPress(QChar& key);
    void edPreNhKeyPress(QChar& key);
    void edtGovInvestKeyPress(QChar& key);
    void edtCleCodKeyPress(QChar& key);
    void edtCleSoKeyPress(QChar& key);
    void edtCleNhKeyPress(QChar& key);
    void edtProjectReadyDoneKeyPress(QChar& key);
    void edtInvestReadyDoneKeyPress(QChar& key);
    void edtProjectReadyDone1KeyPress(QChar& key);
    void edtInvestReadyDone1KeyPress(QChar& key);
    void edtPreCodKeyUp();
    void edtPreSoKeyUp();
    void edPreNhKeyUp();
    void edtInvestExit();
    void edtFactInvestExit();
    void edtDeclareBonusExit();
    void edtPreCodExit();
    void edtAftCodExit();
    void edtCleCodExit();
    void edtPreSoExit();
    void edtAftSoExit();
    void edtCleSoExit();
    void edPreNhExit();
    void edtAftNhExit();
    void edtCleNhExit();
    void edtGovInvestExit();
    void edtSelfPrepareExit();
    void edtGovInvest1Exit();
    void edtBankProvideExit();
    void edtSelfPrepare1Exit();
    void edtProjectReadyDoneExit();
    void edtInvestReadyDoneExit();
    void edtProjectReadyDone1Exit();
    void edtInvestReadyDone1Exit();
    void cbZxTypeChange();
    void cbItemSortChange();
    void cbItemSort1Change();
    void cbTableTypeChange();
    void cbIndustryChange();
    void cbProjectStateChange();
    void cbProjectState1Change();
    void dtpItemBegainTimeChange();
    void dtpFinishTimeChange();
    void dtpFirstPassTimeChange();
    void dtpResearchPassTimeChange();
    void cbItemAreaCityChange();
    // Leaving the year list: a typed text that is no year is refused with ApplyYearMessage().
    void cbApplyTimeExit();
    static QString ApplyYearMessage();
    QString PadNumber(int width, bool cut, const QString& fill, qint64 value) const;
    QString AreaCode() const;

    // --- checks before saving (UnitMainChecks.cpp) ------------------------------------------
    bool ValidateInput();

    // --- saving (UnitMainSave.cpp) ---------------------------------------------------------
    void SaveDeclaration();
    void tbnSaveClick();

    // --- attachment rows (UnitMain.cpp; the rows themselves: AttachmentRows) ----------------
    bool AddAttachmentRow(const QString& text);
    void dxButton1Click();
    void btnLlClick(QObject* sender);
    bool SplitText(const QString& separator, const QString& text, QStringList& list) const;

    // --- loading (UnitMainLoad.cpp) --------------------------------------------------------
    bool LoadDeclaration();
    void tbnLoadClick();
    // A declaration file from anywhere (one received): the file dialog, then LoadDeclarationFile.
    bool OpenDeclarationFile();
    // Loads the declaration file `path` as a chosen list entry loads: the same steps and messages,
    // its attachments from its folder. The file is not added to the saved-files list.
    bool LoadDeclarationFile(const QString& path);
    // Before the window shows: an earlier run's draft is not offered at this start but kept for the
    // next (the program was started to open a file, which a restored draft would stand against).
    void KeepEarlierDraftsForLater();
    // The most attachments a load takes from one declaration; a value naming more is refused.
    static constexpr qsizetype MaxLoadedAttachments = 10000;

    // --- export (UnitMainExport.cpp) -------------------------------------------------------
    // The toolbar command "导 出" after "保 存", and its menu: "导出PDF…", "打印…"; further exports
    // add their items to this menu.
    QToolButton* tbnExport = nullptr;
    QMenu* ExportMenu() const { return m_exportMenu; }
    void ExportPdf();
    void PrintDeclaration();
    void PreviewDeclaration();

protected:
    void FormCreate();
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Event wiring, one per concern; all run before FormCreate.
    void WireLifecycle(); // UnitMain.cpp
    void WireEntry();     // UnitMainEntry.cpp
    void WireSave();      // UnitMainSave.cpp
    void WireLoad();      // UnitMainLoad.cpp
    void WireExport();    // UnitMainExport.cpp
    // Installs CheckNumberText as change and leaving handler of edtInvest (after InitializeForm).
    void InstallNumberCheck(); // UnitMainEntry.cpp

    // --- private helpers of the entry concern (UnitMainEntry.cpp) ---
    // Runs a leaving action for `field`; a focus change that the action itself causes (returning
    // the focus to the field) does not start another leaving action.
    void RunLeaving(QWidget* field, void (TfrmMain::*action)());
    void RunLeaving(QWidget* field, const std::function<void()>& action);
    bool m_inLeaving = false;

    // The controls of the field table's fields, and the attachment rows; made with the window.
    std::unique_ptr<FieldControls> m_fields;
    std::unique_ptr<AttachmentRows> m_attachmentRows;
    // The stored value of the field that `control` holds.
    QString StoredValueOf(const QWidget* control) const;

    // --- private helpers of the save concern (UnitMainSave.cpp) ---
    // How WriteDeclarationRecords writes the total investment: as the save writes it (a text with
    // a point rewritten as a general number), or as typed, which a draft keeps so that the window
    // shows it again exactly and a text that does not read as a number is kept as well.
    enum class InvestValue { AsSaved, AsTyped };
    // The records that a save writes from the entries of the window, in the field table's order
    // (without the attachments, written with their copies).
    std::vector<std::pair<QString, QString>> DeclarationRecords(InvestValue invest = InvestValue::AsSaved) const;
    // Writes the entries of the window into the records of `into`, in the field table's order.
    void WriteDeclarationRecords(TOperateXML& into, InvestValue invest = InvestValue::AsSaved);
    // The value of "attach" that a save would write now, beside the declaration file
    // `declarationName`; the save copies the files it names.
    QString AttachmentValue(const QString& declarationName) const;
    // The name of the declaration file that a save makes now, in a folder that takes names of at
    // most `maxNameBytes` bytes.
    QString DeclarationFileName(int maxNameBytes = MaxNameBytesUsual) const;
    static constexpr int MaxNameBytesUsual = 255;
    // The folder of the declaration saved or loaded last ("" before the first), for exports.
    QString m_lastDeclarationFolder;

    // --- private helpers of the export concern (UnitMainExport.cpp) ---
    QMenu* m_exportMenu = nullptr;
    // Runs the checks of a save; true when they pass, with the records a save would write now
    // set on a copy of the store in `values`, and in `source` the bytes the save would write (the
    // paper's verification code and embedded file). The store itself is not touched.
    bool PrepareForPaper(DeclarationValues& values, PaperSource& source);
    // The print command and the print preview: the same job, through the print dialog or the preview.
    void PrintOrPreview(bool preview);

    // --- private helpers of the load concern (UnitMainLoad.cpp) ---
    // Steps of the load after the store holds the chosen file; false when a step has stopped the
    // load after reporting. `declarationFolder` is the loaded file's folder.
    bool FillFromStore(const QString& declarationFolder);
    bool FillAttachmentRows(const QString& stored, const QString& declarationFolder);
    void FillProjectState(const QString& stored, QComboBox* list, Platform::FlatMemo* memo);
    void FillDate(const QString& stored, Platform::DatePicker* picker, Platform::FlatEdit* display);

    // --- the draft (UnitMainDraft.cpp) ---
    // Keeps a draft while the window holds unsaved changes and offers one left by an earlier run
    // once the window shows; a child object of the window.
    class DraftKeeper;
    DraftKeeper* m_draft = nullptr;
    void WireDraft(); // after FormCreate: what the start-up sets is no change
    // The declaration is saved or cleared, or the window ends normally: no draft is kept.
    void EndDraft();
};
