#include "LoginWindow.h"

#include "LoginRules.h"
#include "LoginServiceClient.h"
#include "Messages.h"
#include "Utils.h"
#include "WindowPlacement.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>

#include <stdexcept>

namespace {

constexpr QSize ClientSize(216, 180);
constexpr QRect BannerGeometry(9, 9, 201, 35);

bool isEnterKey(const QKeyEvent& event) { return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter; }

// A pale yellow hint box with the information icon and one line of text.
QPixmap hintBanner(const QString& text, const QStyle& style, const QFont& font)
{
    QPixmap banner(BannerGeometry.size());
    banner.fill(QColor(0xFF, 0xFF, 0xE1));
    QPainter painter(&banner);
    painter.setPen(QColor(0xA0, 0xA0, 0x80));
    painter.drawRect(banner.rect().adjusted(0, 0, -1, -1));
    style.standardIcon(QStyle::SP_MessageBoxInformation).paint(&painter, QRect(6, 5, 24, 24));
    painter.setPen(Qt::black);
    painter.setFont(font);
    painter.drawText(banner.rect().adjusted(38, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    return banner;
}

// Wide fonts would run a caption under the field beside it.
void shrinkToWidth(QLabel& label, int width)
{
    QFont font = label.font();
    while (label.sizeHint().width() > width && font.pixelSize() > 8) {
        font.setPixelSize(font.pixelSize() - 1);
        label.setFont(font);
    }
    label.adjustSize();
}

}  // namespace

LoginWindow::LoginWindow(const ProgramConfig& config, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      config_(config)
{
    setObjectName(QStringLiteral("FLogin"));
    setWindowTitle(QStringLiteral("Login do Usuário"));
    setFixedSize(ClientSize);
    // The positions are laid out for a small dialog font.
    QFont dialogFont = font();
    dialogFont.setPixelSize(11);
    setFont(dialogFont);

    // imgSenha first: imgCodigo lies on top of it.
    imgSenha = createBanner("imgSenha", QStringLiteral("Informe sua senha"));
    imgCodigo = createBanner("imgCodigo", QStringLiteral("Informe seu código"));
    imgCodigo->hide();
    Bevel2 = createBevel("Bevel2", 55);
    codeLabel = createLabel("Label1", QStringLiteral("Código de Usuário:"), {8, 79});
    QFont bold = codeLabel->font();
    bold.setBold(true);
    codeLabel->setFont(bold);
    EditLogin = createEdit("EditLogin", 71);
    shrinkToWidth(*codeLabel, EditLogin->x() - codeLabel->x() - 4);
    Label2 = createLabel("Label2", QStringLiteral("Senha:"), {8, 111});
    EditSenha = createEdit("EditSenha", 103);
    EditSenha->setEchoMode(QLineEdit::Password);
    EditSenha->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    Bevel1 = createBevel("Bevel1", 135);
    btnOK = createButton("btnOK", QStringLiteral("OK"), QStyle::SP_DialogOkButton, 59);
    btnCancelar = createButton("btnCancelar", QStringLiteral("Cancelar"), QStyle::SP_DialogCancelButton, 134);

    setTabOrder(EditLogin, EditSenha);
    setTabOrder(EditSenha, btnOK);
    setTabOrder(btnOK, btnCancelar);
    connect(btnOK, &QPushButton::clicked, this, &LoginWindow::btnOKClick);
    connect(btnCancelar, &QPushButton::clicked, this, &LoginWindow::btnCancelarClick);

    centerOnScreen(*this);
}

QLabel* LoginWindow::createBanner(const char* name, const QString& text)
{
    auto* banner = new QLabel(this);
    banner->setObjectName(QLatin1String(name));
    banner->setGeometry(BannerGeometry);
    banner->setPixmap(hintBanner(text, *style(), font()));
    banner->setAccessibleName(text);
    return banner;
}

QFrame* LoginWindow::createBevel(const char* name, int y)
{
    auto* bevel = new QFrame(this);
    bevel->setObjectName(QLatin1String(name));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setGeometry(8, y, 201, 2);
    return bevel;
}

QLabel* LoginWindow::createLabel(const char* name, const QString& text, QPoint position)
{
    auto* label = new QLabel(text, this);
    label->setObjectName(QLatin1String(name));
    label->move(position);
    label->adjustSize();
    return label;
}

QLineEdit* LoginWindow::createEdit(const char* name, int y)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(120, y, 81, 21);
    edit->installEventFilter(this);
    return edit;
}

QPushButton* LoginWindow::createButton(const char* name, const QString& text, QStyle::StandardPixmap icon, int x)
{
    auto* button = new QPushButton(style()->standardIcon(icon), text, this);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(x, 148, 75, 25);
    return button;
}

void LoginWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Restoring a minimised window is not a new showing.
    if (!event->spontaneous())
        formShow();
}

void LoginWindow::formShow()
{
    imgCodigo->show();
    EditLogin->setFocus();
}

void LoginWindow::editLoginEnter()
{
    imgCodigo->show();
    imgSenha->hide();
}

void LoginWindow::editSenhaEnter()
{
    imgCodigo->hide();
    imgSenha->show();
}

bool LoginWindow::editLoginKeyPress(const QKeyEvent& event)
{
    if (!isEnterKey(event))
        return false;
    EditSenha->setFocus();
    return true;
}

bool LoginWindow::editSenhaKeyPress(const QKeyEvent& event)
{
    if (!isEnterKey(event))
        return false;
    // Only moves to OK; a second Enter presses it.
    btnOK->setFocus();
    return true;
}

bool LoginWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        if (watched == EditLogin)
            editLoginEnter();
        else if (watched == EditSenha)
            editSenhaEnter();
    } else if (event->type() == QEvent::KeyPress) {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        if (watched == EditLogin)
            return editLoginKeyPress(key);
        if (watched == EditSenha)
            return editSenhaKeyPress(key);
    }
    return QDialog::eventFilter(watched, event);
}

void LoginWindow::keyPressEvent(QKeyEvent* event)
{
    // Esc goes through the cancel button, so it counts as Cancel and not as the close box.
    if (event->matches(QKeySequence::Cancel)) {
        btnCancelar->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void LoginWindow::btnOKClick()
{
    runCommand([this] { checkLogin(); });
}

void LoginWindow::btnCancelarClick()
{
    cancelled_ = true;
    reject();
}

void LoginWindow::checkLogin()
{
    if (EditLogin->text().trimmed().isEmpty()) {
        showAttention(QStringLiteral("Defina um usuário"));
        EditLogin->setFocus();
        return;
    }
    if (EditSenha->text().trimmed().isEmpty()) {
        showAttention(QStringLiteral("Defina uma senha"));
        EditSenha->setFocus();
        return;
    }
    const QString typedCode = EditLogin->text();
    const qint32 employeeId = employeeIdFromText(typedCode);
    const QString answer = callLoginService(config_, employeeId, EditSenha->text());
    switch (classifyLoginAnswer(answer, typedCode)) {
    case LoginAnswer::ServiceMessage:
        showAttention(answer);
        break;
    case LoginAnswer::Success:
        tag_ = 1;
        accept();
        break;
    case LoginAnswer::Ignored:
        break;
    }
}

void LoginWindow::showAttention(const QString& text)
{
    showMessage({QStringLiteral("Atenção"), text, MessageIcon::Information, MessageButtons::Ok, this});
}
