#include "forms/UnitMain.h"

#include "declaration/DeclarationFields.h"
#include "forms/FieldControls.h"
#include "forms/WindowColours.h"

#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/ResourceIcon.h"
#include "platform/ScreenPlacement.h"
#include "platform/WheelScroll.h"
#include "storage/AppLocations.h"
#include "text_rules/RegionTable.h"
#include "text_rules/TextRules.h"

#include <QCloseEvent>
#include <QEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>

#include <initializer_list>
#include <utility>

using namespace Qt::StringLiterals;

// The toolbar pictures live in this library's resources; a static library keeps them only when
// something refers to their registration.
static void RegisterDesignResources()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    Q_UNUSED(registered)
}

namespace {

// A list of the window's controls of mixed kinds.
using Controls = std::initializer_list<QWidget*>;

// Pixels the form body moves per wheel notch.
constexpr int WheelStep = 10;
// The window's outer size at design; what the frame adds to the client size is taken from it,
// before the frame exists.
constexpr QSize DesignOuterSize(955, 583);
// The face a bold caption is drawn from: matched by this style name, its weight made bold by the
// font engine. A family without a face of this name falls back to its bold face.
const QString SyntheticBoldStyle = u"Regular"_s;

void MoveToX(QWidget* control, int x)
{
    control->move(x, control->y());
}

// Keeps what the design aligns to a section's edges at those edges while the section grows
// (attachment rows) or changes width (window resize): the frame around the section and the
// shaded caption column down its left side.
class EdgeFollower : public QObject
{
public:
    EdgeFollower(QWidget* section, QWidget* frame, QWidget* captionColumn)
        : QObject(section), m_frame(frame), m_column(captionColumn)
    {
        // The frame is drawn over the section's contents but must not take their clicks.
        m_frame->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_frame->raise();
        section->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize) {
            const QSize size = static_cast<QResizeEvent*>(event)->size();
            m_frame->setGeometry(0, 0, size.width(), size.height());
            m_column->resize(m_column->width(), size.height() - m_column->y());
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_frame;
    QWidget* m_column;
};

// What the design file cannot hold. It stores point sizes only, and the captions with a font of
// their own are given by pixel height (their family and weight stand in the design); the toolbar
// is filled with the system's button colour, which is no fixed colour. Colours and fonts go
// through palettes and fonts, not style sheets: a widget with a style sheet stops taking the
// window's font, and each sheet costs a parse and a style object at start-up.
void SetDesignLooks(Ui::frmMain& design)
{
    for (const auto& [label, pixels] :
         {std::pair{design.lbTitle, 21}, std::pair{design.lbBaseInfo, 14}, std::pair{design.lbZxType, 16}}) {
        QFont font = label->font();
        font.setPixelSize(pixels);
        // Bold drawn from the regular face, as the design's Song and Kai faces have no bold cut of
        // their own: the separate bold face of the substitute would be loaded (several MB) for
        // three captions.
        if (font.bold())
            font.setStyleName(SyntheticBoldStyle);
        label->setFont(font);
    }
    design.ToolBar1->setBackgroundRole(QPalette::Button);
    // The toolbar's pictures are set here rather than in the design, so that they are read as the
    // PNGs they are (see ResourceIcon).
    design.btnCut->setIcon(Platform::ResourceIcon(u":/icons/clear.png"_s));
    design.tbnLoad->setIcon(Platform::ResourceIcon(u":/icons/load.png"_s));
    design.tbnSave->setIcon(Platform::ResourceIcon(u":/icons/save.png"_s));
    design.tbnClose->setIcon(Platform::ResourceIcon(u":/icons/exit.png"_s));
}

} // namespace

TfrmMain::TfrmMain(QWidget* parent) : TBaseForm(parent)
{
    RegisterDesignResources();
    setupUi(this);
    WindowColours::Apply(this);
    SetDesignLooks(*this);
    // The hidden list carries the region table, the source of the county lists.
    cbItemAreaCity1->addItems(TextRules::RegionTable());
    m_fields = std::make_unique<FieldControls>(*this);
    m_attachmentRows = std::make_unique<AttachmentRows>(AttachmentRows::Design{
        panTop, Shape3, dxDNScrollBox1Contents, edtAttach, btnLl, edtFinishTime});
    m_attachmentRows->onBrowseClicked = [this](QObject* button) { btnLlClick(button); };

    WireLifecycle();
    WireEntry();
    WireSave();
    WireLoad();
    WireExport();
    // An error during creation is reported like any handler's, and the window still opens.
    Platform::RunGuarded([this] { FormCreate(); });
    WireDraft();

    // Centred in the screen's available area and no larger than it (a small screen, a large scale
    // factor): the form body follows the window's width, and its scroll bar reaches the rest.
    Platform::PlaceOnScreen(this, (DesignOuterSize - size()).expandedTo(QSize(0, 0)));
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::FormCreate()
{
    TBaseForm::FormCreate();
    InitializeForm();
    InstallNumberCheck();
}

void TfrmMain::InitializeForm()
{
    ClearText(this, ckEdit | ckMemo);
    m_attachmentRows->Reset();
    Store = std::make_unique<TOperateXML>();
    // Without a template the store stays empty and every limit below becomes none.
    Store->LoadFromFile(AppLocations::TemplatePath());
    edtIndustry->hide();
    Notebook1->setCurrentIndex(PagePointSource);
    cbItemAreaCity->setCurrentIndex(0);
    cbItemAreaCityChange();
    edtProjectState->setEnabled(false);
    edtProjectState1->setEnabled(false);

    // The limits that the template gives; the fixed ones stand in the design.
    for (const FieldControls::Bound& bound : m_fields->All()) {
        if (bound.field->limitRecord)
            FieldControls::SetMaxByteLength(
                bound.control, Store->GetMaxLength(QString::fromUtf16(bound.field->limitRecord)));
    }

    // Set from the program: the date texts stay empty, no date counts as chosen yet.
    const QDateTime now = Platform::Now();
    for (Platform::DatePicker* picker :
         {dtpItemBegainTime, dtpFinishTime, dtpFirstPassTime, dtpResearchPassTime}) {
        picker->SetDate(now.date());
    }
    // The years run from 2008 to the year after the current one: the current year is selected.
    cbApplyTime->clear();
    cbApplyTime->addItems(Declaration::ApplyYears(now.date().year()));
    cbApplyTime->setCurrentIndex(cbApplyTime->findText(now.date().toString(u"yyyy"_s)));
}

// The attachment rows keep their rows, entries and panTop's growth; the window's handlers hand on.
bool TfrmMain::AddAttachmentRow(const QString& text)
{
    return m_attachmentRows->Add(text);
}

void TfrmMain::dxButton1Click()
{
    AddAttachmentRow(QString());
}

void TfrmMain::btnLlClick(QObject* sender)
{
    m_attachmentRows->Browse(sender);
}

bool TfrmMain::SplitText(const QString& separator, const QString& text, QStringList& list) const
{
    return TextRules::SplitText(separator, text, list);
}

QString TfrmMain::StoredValueOf(const QWidget* control) const
{
    return Store->GetValue(m_fields->RecordOf(control));
}

void TfrmMain::btnCutClick()
{
    const Platform::MsgResult answer =
        Platform::Dialogs().messageBox(u"您确定要清空当前所有数据吗？"_s, u"提问"_s,
                                       Platform::MsgIcon::Question, Platform::MsgButtons::YesNo);
    if (answer == Platform::MsgResult::Yes) {
        ClearText(this, ckEdit | ckMemo);
        EndDraft();
    }
}

void TfrmMain::tbnCloseClick()
{
    close();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // Closing is never refused, whatever is unsaved, and keeps no draft: it is an end the user chose.
    EndDraft();
    FormClose(event);
    Store.reset();
    setAttribute(Qt::WA_DeleteOnClose);
    event->accept();
}

void TfrmMain::resizeEvent(QResizeEvent* event)
{
    TBaseForm::resizeEvent(event);
    FormResize();
}

void TfrmMain::FormResize()
{
    LayoutPass(true);
}

void TfrmMain::panTopResize()
{
    LayoutPass(false);
}

void TfrmMain::dxDNScrollBox1MouseWheelDown()
{
    QScrollBar* bar = dxDNScrollBox1->verticalScrollBar();
    bar->setValue(bar->value() + WheelStep); // the bar keeps the value inside its range
}

void TfrmMain::dxDNScrollBox1MouseWheelUp()
{
    QScrollBar* bar = dxDNScrollBox1->verticalScrollBar();
    bar->setValue(bar->value() - WheelStep);
}

// The left column keeps its design place; the right column starts at the middle of panTop and
// moves with it. One x serves panTop, FlatPanel1 and both pages: they share panTop's width.
void TfrmMain::LayoutPass(bool placeCategoryLists)
{
    const int width = panTop->width();

    MoveToX(lbTitle, (panTitle->width() - lbTitle->width()) / 2);

    for (QWidget* rule : Controls{spHfg,   spHfg1,  spHfg2,  spHfg3,  spHfg4,  spHfg5,  spHfg6,  spHfg7,
                                  spHfg8,  spHfg9,  spHfg10, spHfg11, spHfg13, spHfg29, spHfg14, spHfg15,
                                  spHfg16, spHfg17, spHfg18, spHfg19, spHfg20, spHfg21, Shape16, Shape17,
                                  spHfg12, spHfg22, spHfg23, spHfg24, spHfg25, spHfg26, spHfg27, spHfg28}) {
        rule->resize(width - 4, rule->height());
    }

    const int middle = width / 2 - 10;
    for (QWidget* divider : Controls{spfg1, spfg3, spfg5, spfg7, spfg9, spfg11, spfg13}) {
        MoveToX(divider, middle);
    }
    for (QWidget* box : Controls{spBrush, spBrush1, spBrush2, spBrush3, spBrush4, spBrush5, spBrush6}) {
        MoveToX(box, middle + 2);
    }
    const int rightCaption = middle + 18;
    for (QWidget* caption :
         Controls{lbItemTakeDept, lbItemPrincipal, lbPrincipalPhone, lbPrincipalFax, lbDrainage,
                  lbConstructDept, lbFactInvest, lbFinishTime, lbAftCod, lbAftSo, lbAftNh, lbInvestReadyDone1,
                  lbSelfPrepare, lbIicenceId, lbResearchPassTime, lbInvestReadyDone, lbBankProvide}) {
        MoveToX(caption, rightCaption);
    }
    const int secondDivider = rightCaption + 145;
    for (QWidget* divider : Controls{spfg2, spfg4, spfg6, spfg8, spfg10, spfg12, spfg14}) {
        MoveToX(divider, secondDivider);
    }
    const int rightInput = secondDivider + 14;
    for (QWidget* input : Controls{edtItemTakeDept, edtItemPrincipal, edtPrincipalPhone, edtPrincipalFax,
                                   cbDrainage, edtConstructDept, edtFactInvest, dtpFinishTime, edtAftCod,
                                   edtAftSo, edtAftNh, edtInvestReadyDone1, edtSelfPrepare, edtIicenceId,
                                   dtpResearchPassTime, edtInvestReadyDone, edtBankProvide}) {
        MoveToX(input, rightInput);
    }
    MoveToX(edtFinishTime, dtpFinishTime->x() + 1);
    MoveToX(edtResearchPassTime, dtpResearchPassTime->x() + 1);

    if (placeCategoryLists) {
        const int categoryX = cbZxType->x() + cbZxType->width() + 5;
        MoveToX(cbItemSort, categoryX);
        MoveToX(cbItemSort1, categoryX);
    }

    Shape13->resize(Shape13->width(), panTop->height() - 2);

    // Markers 5 pixels right of their input, then unit labels (and a marker behind a unit label)
    // 2 pixels right of what stands before them; the order matters where one follows another.
    // The point-source page's "（吨/年）" labels and licence marker follow their inputs as well.
    const std::pair<QWidget*, QWidget*> markers[] = {
        {lbItemTakeDept1, edtItemTakeDept},
        {lbItemPrincipal1, edtItemPrincipal},
        {lbPrincipalPhone1, edtPrincipalPhone},
        {lbPrincipalFax1, edtPrincipalFax},
        {lbDrainage1, cbDrainage},
        {lbConstructDept1, edtConstructDept},
        {lbFactInvest1, edtFactInvest},
        {lbFinishTime1, dtpFinishTime},
        {lbItemSort1, cbItemSort},
        {Label75, edtIicenceId},
    };
    for (const auto& [marker, input] : markers) {
        MoveToX(marker, input->x() + input->width() + 5);
    }
    const std::pair<QWidget*, QWidget*> units[] = {
        {lbdw, lbFactInvest1},   {lbdw1, edtBankProvide},
        {lbdw2, edtSelfPrepare}, {Label73, edtInvestReadyDone1},
        {Label74, Label73},      {Label58, edtInvestReadyDone},
        {Label64, Label58},      {Label53, edtAftCod},
        {Label54, edtAftSo},     {Label55, edtAftNh},
    };
    for (const auto& [unit, before] : units) {
        MoveToX(unit, before->x() + before->width() + 2);
    }
}

void TfrmMain::WireLifecycle()
{
    for (QWidget* control : Controls{cbApplyTime,
                                     edtItemName,
                                     edtItemTakeDept,
                                     edtArtMan,
                                     edtItemPrincipal,
                                     edtPrincipalTel,
                                     edtPrincipalPhone,
                                     edtPrincipalEmail,
                                     edtPrincipalFax,
                                     cbIndustry,
                                     cbDrainage,
                                     cbItemAreaCity,
                                     edtInvest,
                                     edtFactInvest,
                                     edtDeclareBonus,
                                     edtConstructDept,
                                     edtAttach,
                                     cbItemAreaCity1,
                                     cbItemCounty,
                                     edtPlanningName,
                                     cbZxType,
                                     cbItemSort,
                                     cbItemSort1,
                                     cbTableType,
                                     edtPreCod,
                                     edtAftCod,
                                     edtCleCod,
                                     edtCleSo,
                                     edtPreSo,
                                     edtAftSo,
                                     edtCleNh,
                                     edPreNh,
                                     edtAftNh,
                                     meOtherBenefit,
                                     edtGovInvest,
                                     edtSelfPrepare,
                                     edtCheckDept,
                                     edtIicenceId,
                                     cbProjectState1,
                                     edtProjectState1,
                                     edtInvestReadyDone1,
                                     edtProjectReadyDone1,
                                     edtProjectReadyDone,
                                     edtInvestReadyDone,
                                     edtGovInvest1,
                                     edtBankProvide,
                                     edtSelfPrepare1,
                                     cbProjectState}) {
        BindSenderKeyDown(control);
    }

    connect(btnCut, &QToolButton::clicked, this, &TfrmMain::btnCutClick);
    connect(btnLl, &QPushButton::clicked, this, [this] { btnLlClick(btnLl); });
    connect(dxButton1, &QPushButton::clicked, this, [this] { dxButton1Click(); });
    connect(tbnClose, &QToolButton::clicked, this, &TfrmMain::tbnCloseClick);
    connect(panTop, &Platform::FlatPanel::resized, this, &TfrmMain::panTopResize);

    // The wheel scrolls the form body wherever the pointer is in the window, and changes nothing.
    new Platform::WheelScroll(this, dxDNScrollBox1, [this](int direction) {
        if (direction < 0)
            dxDNScrollBox1MouseWheelDown();
        else
            dxDNScrollBox1MouseWheelUp();
    });

    new EdgeFollower(panTop, spTopFrame, Shape3);
    new EdgeFollower(Notebook1Page0, spPage0Frame, Shape14);
    new EdgeFollower(Notebook1Page1, spPage1Frame, Shape15);
}
