#include "LoginWindow.h"

#include "LoginRules.h"
#include "LoginServiceClient.h"
#include "Messages.h"
#include "Utils.h"
#include "WindowPlacement.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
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

    // passwordBanner first: codeBanner lies on top of it.
    passwordBanner = createBanner("imgSenha", QStringLiteral("Informe sua senha"));
    codeBanner = createBanner("imgCodigo", QStringLiteral("Informe seu código"));
    codeBanner->hide();
    waitStatus = new QLabel(this);
    waitStatus->setObjectName(QStringLiteral("lblAguardando"));
    waitStatus->setGeometry(BannerGeometry);
    waitStatus->setTextFormat(Qt::PlainText);
    waitStatus->setStyleSheet(
        QStringLiteral("QLabel { background-color: #FFFFE1; border: 1px solid #A0A080; padding: 0px 5px; }"));
    waitStatus->hide();
    upperBevel = createBevel("Bevel2", 55);
    codeLabel = createLabel("Label1", QStringLiteral("Código de Usuário:"), {8, 79});
    QFont bold = codeLabel->font();
    bold.setBold(true);
    codeLabel->setFont(bold);
    loginEdit = createEdit("EditLogin", 71);
    shrinkToWidth(*codeLabel, loginEdit->x() - codeLabel->x() - 4);
    passwordCaption = createLabel("Label2", QStringLiteral("Senha:"), {8, 111});
    passwordEdit = createEdit("EditSenha", 103);
    passwordEdit->setEchoMode(QLineEdit::Password);
    passwordEdit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    lowerBevel = createBevel("Bevel1", 135);
    okButton = createButton("btnOK", QStringLiteral("OK"), QStyle::SP_DialogOkButton, 59);
    cancelButton = createButton("btnCancelar", QStringLiteral("Cancelar"), QStyle::SP_DialogCancelButton, 134);

    setTabOrder(loginEdit, passwordEdit);
    setTabOrder(passwordEdit, okButton);
    setTabOrder(okButton, cancelButton);
    connect(okButton, &QPushButton::clicked, this, &LoginWindow::okClicked);
    connect(cancelButton, &QPushButton::clicked, this, &LoginWindow::cancelClicked);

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
        startEntry();
}

void LoginWindow::startEntry()
{
    codeBanner->show();
    loginEdit->setFocus();
}

void LoginWindow::showCodeBanner()
{
    codeBanner->show();
    passwordBanner->hide();
}

void LoginWindow::showPasswordBanner()
{
    codeBanner->hide();
    passwordBanner->show();
}

bool LoginWindow::enterMovesToPassword(const QKeyEvent& event)
{
    if (!isEnterKey(event))
        return false;
    passwordEdit->setFocus();
    return true;
}

bool LoginWindow::enterMovesToOk(const QKeyEvent& event)
{
    if (!isEnterKey(event))
        return false;
    // Only moves to OK; a second Enter presses it.
    okButton->setFocus();
    return true;
}

bool LoginWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        if (watched == loginEdit)
            showCodeBanner();
        else if (watched == passwordEdit)
            showPasswordBanner();
    } else if (event->type() == QEvent::KeyPress) {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        if (watched == loginEdit)
            return enterMovesToPassword(key);
        if (watched == passwordEdit)
            return enterMovesToOk(key);
    }
    return QDialog::eventFilter(watched, event);
}

void LoginWindow::keyPressEvent(QKeyEvent* event)
{
    // Esc goes through the cancel button, so it counts as Cancel and not as the close box.
    if (event->matches(QKeySequence::Cancel)) {
        cancelButton->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void LoginWindow::okClicked()
{
    runCommand([this] { checkLogin(); });
}

void LoginWindow::cancelClicked()
{
    // While the service is asked, Cancelar gives up the call and the window stays for another try.
    if (callInFlight_) {
        callInFlight_->abandon();
        return;
    }
    cancelled_ = true;
    reject();
}

void LoginWindow::closeEvent(QCloseEvent* event)
{
    if (callInFlight_)
        callInFlight_->abandon();
    QDialog::closeEvent(event);
}

void LoginWindow::checkLogin()
{
    if (loginEdit->text().trimmed().isEmpty()) {
        showAttention(QStringLiteral("Defina um usuário"));
        loginEdit->setFocus();
        return;
    }
    if (passwordEdit->text().trimmed().isEmpty()) {
        showAttention(QStringLiteral("Defina uma senha"));
        passwordEdit->setFocus();
        return;
    }
    const QString typedCode = loginEdit->text();
    const qint32 employeeId = employeeIdFromText(typedCode);
    QString answer;
    try {
        answer = askService(employeeId, passwordEdit->text());
    } catch (const LoginCallAbandoned&) {
        // The technician gave up: nothing to say.
        return;
    }
    switch (classifyLoginAnswer(answer, typedCode)) {
    case LoginAnswer::ServiceMessage:
        showAttention(answer);
        break;
    case LoginAnswer::Success:
        loggedIn_ = true;
        accept();
        break;
    case LoginAnswer::Ignored:
        break;
    }
}

QString LoginWindow::askService(qint32 employeeId, const QString& password)
{
    LoginCallWatch watch;
    connect(&watch, &LoginCallWatch::waiting, this, &LoginWindow::showWaiting);
    // Meanwhile only Cancelar, Esc and the close box act: the focus leaves the controls, so that
    // Enter presses nothing.
    QWidget* const focusBefore = focusWidget();
    const Qt::FocusPolicy cancelFocus = cancelButton->focusPolicy();
    setFocus();
    cancelButton->setFocusPolicy(Qt::NoFocus);
    for (QWidget* control : std::initializer_list<QWidget*>{loginEdit, passwordEdit, okButton})
        control->setEnabled(false);
    callInFlight_ = &watch;
    const auto restore = qScopeGuard([&] {
        callInFlight_ = nullptr;
        waitStatus->hide();
        for (QWidget* control : std::initializer_list<QWidget*>{loginEdit, passwordEdit, okButton})
            control->setEnabled(true);
        cancelButton->setFocusPolicy(cancelFocus);
        if (focusBefore)
            focusBefore->setFocus();
    });
    return callLoginService(config_, employeeId, password, &watch);
}

void LoginWindow::showWaiting(int seconds, const QString& address)
{
    const QString waited = QStringLiteral("Aguardando o serviço de login: %1 s").arg(seconds);
    // The address may be longer than the window is wide; the tip holds it whole.
    QFont font = waitStatus->font();
    const int width = waitStatus->contentsRect().width() - 10;
    while (QFontMetrics(font).horizontalAdvance(waited) > width && font.pixelSize() > 8)
        font.setPixelSize(font.pixelSize() - 1);
    waitStatus->setFont(font);
    waitStatus->setText(waited + QLatin1Char('\n') + QFontMetrics(font).elidedText(address, Qt::ElideMiddle, width));
    waitStatus->setToolTip(address);
    waitStatus->raise();
    waitStatus->show();
}

void LoginWindow::showAttention(const QString& text)
{
    showMessage({QStringLiteral("Atenção"), text, MessageIcon::Information, MessageButtons::Ok, this});
}
