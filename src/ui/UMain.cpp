/*
 * Main window that shows the identity and version of the local and central servers and maps keys
 * to commands. The constructor builds a header of two server blocks and installs the window as an
 * application-wide event filter. FormCreate must then run once to set the caption and date format,
 * connect both servers under a ConnectingStatus window and fill the version labels. A failed
 * connection is shown and recorded in terminationRequested_, but the following steps still run.
 * Key presses for any widget of this window pass through eventFilter to FormKeyDown, which runs
 * Esc and Ctrl+B through RunCommand.
 */
#include "UMain.h"

#include "ConnectingStatus.h"
#include "DateFormat.h"
#include "UDMCentral.h"
#include "UDMLocal.h"
#include "Utils.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <memory>

namespace {

// Starts from a copy of the label's own font, so the style's family and size are kept.
QLabel* boldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QFrame* verticalRule(QWidget* parent)
{
    auto* rule = new QFrame(parent);
    rule->setFrameShape(QFrame::VLine);
    rule->setFrameShadow(QFrame::Sunken);
    return rule;
}

// One "Servidor ..." block: a bold title and three caption/value rows.
QWidget* serverBlock(const QString& title, QLabel* ip, QLabel* database, QLabel* version, QWidget* parent)
{
    auto* block = new QWidget(parent);
    auto* grid = new QGridLayout(block);
    grid->setContentsMargins(6, 2, 6, 2);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(1);
    grid->addWidget(boldLabel(title, block), 0, 0, 1, 2);
    const std::pair<const char*, QLabel*> rows[] = {
        {"Conexão:", ip}, {"Banco de Dados:", database}, {"Versão:", version}};
    int row = 1;
    for (const auto& [caption, value] : rows) {
        grid->addWidget(new QLabel(QString::fromUtf8(caption), block), row, 0);
        // The value labels are created without a parent in the constructor and reparented here,
        // which makes the header own them. Mouse selection lets the user copy an address or a
        // version.
        value->setParent(block);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(value, row++, 1);
    }
    // Only the value column stretches, so the captions keep their width.
    grid->setColumnStretch(1, 1);
    return block;
}

}  // namespace

TFMain::TFMain(TDMLocal& dmLocal, TDMCentral& dmCentral, ProgramConfig config, MainWindowSettings settings,
               QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      lblIPLocal(new QLabel),
      lblBDLocal(new QLabel),
      lblVersaoLocal(new QLabel),
      lblIPCentral(new QLabel),
      lblBDCentral(new QLabel),
      lblVersaoCentral(new QLabel),
      dmLocal_(dmLocal),
      dmCentral_(dmCentral),
      config_(std::move(config)),
      settings_(settings)
{
    setWindowTitle(QStringLiteral("Tessivar "));
    resize(807, 651);
    // Centres the window on the primary screen's available area using the size just set; with no
    // screen, the window keeps its default position.
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // buildHeader reads layout(), so it must run after the layout above exists; the stretch added
    // next keeps the header at the top.
    buildHeader();
    layout->addStretch(1);
    // The window sees every key before its controls.
    qApp->installEventFilter(this);
}

TFMain::~TFMain() = default;

void TFMain::buildHeader()
{
    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("pnlHeader"));
    header->setFrameShape(QFrame::StyledPanel);
    header->setFixedHeight(82);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(4, 4, 4, 4);
    row->addWidget(serverBlock(QStringLiteral("Servidor Local"), lblIPLocal, lblBDLocal, lblVersaoLocal, header), 1);
    row->addWidget(verticalRule(header));
    row->addWidget(
        serverBlock(QStringLiteral("Servidor Central"), lblIPCentral, lblBDCentral, lblVersaoCentral, header), 1);
    // The cast holds because the constructor set a QVBoxLayout on this window before calling
    // buildHeader.
    static_cast<QVBoxLayout*>(layout())->addWidget(header);
}

void TFMain::FormCreate()
{
    setWindowTitle(windowTitle() + QStringLiteral(" - Versão:  ") + FileVersionText());
    setShortDateFormat(QStringLiteral("yyyy/MM/dd"));

    // The status window lives until FormCreate returns and serves the local step, the central
    // retries and the version read.
    ConnectingStatus status;
    status.say(QStringLiteral("Conectando ao servidor local..."));
    // A local failure is reported but does not skip the central connection, so both errors can be
    // shown in one start-up.
    try {
        ConnectLocal(dmLocal_, config_);
    } catch (const std::exception& error) {
        ShowError(QStringLiteral("Erro ao conectar com o servidor local!\r\nDetalhes: ") +
                  QString::fromUtf8(error.what()));
        terminationRequested_ = true;
    }

    CentralRetryPolicy policy;
    policy.pause = settings_.centralRetryPause;
    // Shows the attempt number and the total, for example attempt 2 of 5, each time the central
    // connection is tried.
    policy.onAttempt = [&status](int attempt, int attempts) {
        status.say(QStringLiteral("Conectando ao servidor central (tentativa %1 de %2)...").arg(attempt).arg(attempts));
    };
    policy.wait = &ConnectingStatus::waitPainted;
    try {
        ConnectCentral(dmCentral_, config_, policy);
    } catch (const std::exception& error) {
        ShowError(QStringLiteral("Erro ao conectar com o servidor central!\r\nDetalhes: ") +
                  QString::fromUtf8(error.what()));
        terminationRequested_ = true;
    }

    status.say(QStringLiteral("Lendo as versões dos servidores..."));
    // Versions are read even after a failed connection, through RunCommand like the keyboard
    // commands.
    RunCommand([this] { ShowVersions(); });
}

void TFMain::ShowVersions()
{
    const ServerHeader header = ReadServerHeader(config_);
    lblIPLocal->setText(header.ipLocal);
    lblIPCentral->setText(header.ipCentral);
    lblBDLocal->setText(header.database);
    // The local and central blocks show the same database name, taken from the header.
    lblBDCentral->setText(header.database);
    // Both labels change only after both queries have run.
    const ServerVersions versions = ReadServerVersions(dmLocal_, dmCentral_, config_);
    lblVersaoLocal->setText(versions.local);
    lblVersaoCentral->setText(versions.central);
}

void TFMain::mnuDadosFilialClick() { ShowInfo(BranchDataText(dmLocal_, dmCentral_, config_)); }

void TFMain::cmdCancelarClick()
{
    if (Confirm(QStringLiteral("Deseja realmente fechar?")))
        accept();
}

bool TFMain::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sees key presses for every object in the application. Only widgets whose
    // top-level window is this one are handled, and a handled key is consumed before the control
    // gets it.
    if (event->type() == QEvent::KeyPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == this && FormKeyDown(static_cast<QKeyEvent*>(event)))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFMain::keyPressEvent(QKeyEvent* event)
{
    // Keys reaching the window itself went through the filter already; Esc must not reject.
    if (event->key() != Qt::Key_Escape)
        QDialog::keyPressEvent(event);
}

bool TFMain::FormKeyDown(QKeyEvent* event)
{
    // Only Shift, Control and Alt count, so flags such as keypad do not block Ctrl+B, while
    // Ctrl+Shift+B is not the command.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const bool ctrlAlone = modifiers == Qt::ControlModifier;
    switch (event->key()) {
    // Esc asks for confirmation whatever modifiers are held; the window closes only through the
    // accept in cmdCancelarClick.
    case Qt::Key_Escape:
        RunCommand([this] { cmdCancelarClick(); });
        return true;
    case Qt::Key_B:
        if (!ctrlAlone)
            return false;
        RunCommand([this] { mnuDadosFilialClick(); });
        return true;
    default:
        return false;
    }
}
