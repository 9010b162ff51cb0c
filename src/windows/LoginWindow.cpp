/*
 * Builds the fixed-size login dialog, steers the focus with Enter, and checks the code and
 * password with the login service. The constructor places every widget at fixed coordinates
 * through the create helpers. The event filter on the two edits swaps the hint banners on focus
 * and moves the focus on Enter. OK runs checkLogin, which refuses blank fields and then calls
 * askService. askService disables input, points callInFlight_ at a stack watch and waits for
 * callLoginService while showWaiting reports progress. Cancel or the close box abandon a call in
 * flight; otherwise Cancel rejects and sets cancelled_.
 */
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

namespace {

constexpr QSize ClientSize(216, 180);
constexpr QRect BannerGeometry(9, 9, 201, 35);

// Both the main Return key and the keypad Enter key count.
bool isEnterKey(const QKeyEvent& event) { return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter; }

// A pale yellow hint box with the information icon and one line of text.
QPixmap hintBanner(const QString& text, const QStyle& style, const QFont& font)
{
    QPixmap banner(BannerGeometry.size());
    banner.fill(QColor(0xFF, 0xFF, 0xE1));
    QPainter painter(&banner);
    painter.setPen(QColor(0xA0, 0xA0, 0x80));
    // Shrinking the rectangle by one pixel keeps its right and bottom edges inside the pixmap.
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
    // Steps the font down one pixel at a time until the caption fits or reaches 8 pixels. This
    // relies on a pixel-sized font: for a point-sized font, pixelSize() is -1 and the loop never
    // runs.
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
    setObjectName(QStringLiteral("loginWindow"));
    setWindowTitle(QStringLiteral("Login do Usuário"));
    setFixedSize(ClientSize);
    // The positions are laid out for a small dialog font.
    QFont dialogFont = font();
    // The pixel size set here is inherited by the labels. That is what lets shrinkToWidth and
    // showWaiting step the font down.
    dialogFont.setPixelSize(11);
    setFont(dialogFont);

    // passwordBanner first: codeBanner lies on top of it.
    passwordBanner = createBanner("passwordBanner", QStringLiteral("Informe sua senha"));
    codeBanner = createBanner("codeBanner", QStringLiteral("Informe seu código"));
    // The code banner stays hidden until startEntry runs on the first showing.
    codeBanner->hide();
    waitStatus = new QLabel(this);
    waitStatus->setObjectName(QStringLiteral("waitStatus"));
    waitStatus->setGeometry(BannerGeometry);
    waitStatus->setTextFormat(Qt::PlainText);
    waitStatus->setStyleSheet(
        QStringLiteral("QLabel { background-color: #FFFFE1; border: 1px solid #A0A080; padding: 0px 5px; }"));
    waitStatus->hide();
    upperBevel = createBevel("upperBevel", 55);
    codeLabel = createLabel("codeLabel", QStringLiteral("Código de Usuário:"), {8, 79});
    QFont bold = codeLabel->font();
    bold.setBold(true);
    codeLabel->setFont(bold);
    loginEdit_ = createEdit("loginEdit", 71);
    // The caption gets 120 - 8 - 4 = 108 pixels before the login field.
    shrinkToWidth(*codeLabel, loginEdit_->x() - codeLabel->x() - 4);
    passwordLabel = createLabel("passwordLabel", QStringLiteral("Senha:"), {8, 111});
    passwordEdit_ = createEdit("passwordEdit", 103);
    passwordEdit_->setEchoMode(QLineEdit::Password);
    passwordEdit_->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    lowerBevel = createBevel("lowerBevel", 135);
    okButton_ = createButton("okButton", QStringLiteral("OK"), QStyle::SP_DialogOkButton, 59);
    cancelButton_ = createButton("cancelButton", QStringLiteral("Cancelar"), QStyle::SP_DialogCancelButton, 134);

    setTabOrder(loginEdit_, passwordEdit_);
    setTabOrder(passwordEdit_, okButton_);
    setTabOrder(okButton_, cancelButton_);
    connect(okButton_, &QPushButton::clicked, this, &LoginWindow::okClicked);
    connect(cancelButton_, &QPushButton::clicked, this, &LoginWindow::cancelClicked);

    centerOnScreen(*this);
}

QLabel* LoginWindow::createBanner(const char* name, const QString& text)
{
    auto* banner = new QLabel(this);
    banner->setObjectName(QLatin1String(name));
    banner->setGeometry(BannerGeometry);
    // The banner is painted once, with the dialog font, so every createBanner call must come after
    // setFont.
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
    // This filter is what routes both edits' focus and key events to eventFilter.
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

// The code banner lies over the password banner, so showing it is enough here. Focusing the login
// edit then triggers showCodeBanner through the filter.
void LoginWindow::startEntry()
{
    codeBanner->show();
    loginEdit_->setFocus();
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
    passwordEdit_->setFocus();
    return true;
}

bool LoginWindow::enterMovesToOk(const QKeyEvent& event)
{
    if (!isEnterKey(event))
        return false;
    // Only moves to OK; a second Enter presses it.
    okButton_->setFocus();
    return true;
}

bool LoginWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        if (watched == loginEdit_)
            showCodeBanner();
        else if (watched == passwordEdit_)
            showPasswordBanner();
    } else if (event->type() == QEvent::KeyPress) {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        // Only Enter is consumed. Any other key returns false and reaches the field.
        if (watched == loginEdit_)
            return enterMovesToPassword(key);
        if (watched == passwordEdit_)
            return enterMovesToOk(key);
    }
    return QDialog::eventFilter(watched, event);
}

void LoginWindow::keyPressEvent(QKeyEvent* event)
{
    // Esc goes through the cancel button, so it counts as Cancel and not as the close box.
    if (event->matches(QKeySequence::Cancel)) {
        // Going through click() emits clicked, so a pending service call is abandoned instead of
        // the window closing.
        cancelButton_->click();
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
    // The close box abandons a pending call too, but leaves cancelled_ false.
    if (callInFlight_)
        callInFlight_->abandon();
    QDialog::closeEvent(event);
}

void LoginWindow::checkLogin()
{
    // Only blank or whitespace-only entries are refused. The untrimmed code and password are what
    // get sent.
    if (loginEdit_->text().trimmed().isEmpty()) {
        showAttention(QStringLiteral("Defina um usuário"));
        loginEdit_->setFocus();
        return;
    }
    if (passwordEdit_->text().trimmed().isEmpty()) {
        showAttention(QStringLiteral("Defina uma senha"));
        passwordEdit_->setFocus();
        return;
    }
    const QString typedCode = loginEdit_->text();
    const qint32 employeeId = employeeIdFromText(typedCode);
    QString answer;
    try {
        answer = askService(employeeId, passwordEdit_->text());
    } catch (const LoginCallAbandoned&) {
        // The technician gave up: nothing to say. The service's faults and transport failures
        // go on to the general error display with their own texts.
        return;
    }
    // The answer is classified together with the typed code.
    switch (classifyLoginAnswer(answer, typedCode)) {
    case LoginAnswer::ServiceMessage:
        showAttention(answer);
        break;
    case LoginAnswer::Success:
        loggedIn_ = true;
        accept();
        break;
    // An ignored answer leaves the window open and unchanged.
    case LoginAnswer::Ignored:
        break;
    }
}

QString LoginWindow::askService(qint32 employeeId, const QString& password)
{
    // The watch lives only for this call. The scope guard is declared after it, so callInFlight_
    // is cleared before the watch is destroyed.
    LoginCallWatch watch;
    connect(&watch, &LoginCallWatch::waiting, this, &LoginWindow::showWaiting);
    // Meanwhile only Cancelar, Esc and the close box act: the focus leaves the controls, so that
    // Enter presses nothing.
    QWidget* const focusBefore = focusWidget();
    const Qt::FocusPolicy cancelFocus = cancelButton_->focusPolicy();
    // Moving the focus to the dialog itself, and making Cancelar unfocusable, leaves no control
    // for Enter to press.
    setFocus();
    cancelButton_->setFocusPolicy(Qt::NoFocus);
    for (QWidget* control : std::initializer_list<QWidget*>{loginEdit_, passwordEdit_, okButton_})
        control->setEnabled(false);
    callInFlight_ = &watch;
    // The guard runs whether the call returns or throws. It undoes every step above and puts the
    // focus back where it was.
    const auto restore = qScopeGuard([&] {
        callInFlight_ = nullptr;
        waitStatus->hide();
        for (QWidget* control : std::initializer_list<QWidget*>{loginEdit_, passwordEdit_, okButton_})
            control->setEnabled(true);
        cancelButton_->setFocusPolicy(cancelFocus);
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
    // The 10 pixels taken off match the style sheet's 5-pixel padding on each side.
    const int width = waitStatus->contentsRect().width() - 10;
    // Shrinks the font until the seconds line fits, down to 8 pixels. The address is then cut in
    // the middle to the same width.
    while (QFontMetrics(font).horizontalAdvance(waited) > width && font.pixelSize() > 8)
        font.setPixelSize(font.pixelSize() - 1);
    waitStatus->setFont(font);
    waitStatus->setText(waited + QLatin1Char('\n') + QFontMetrics(font).elidedText(address, Qt::ElideMiddle, width));
    waitStatus->setToolTip(address);
    // Raising the label puts it over both banners.
    waitStatus->raise();
    waitStatus->show();
}

void LoginWindow::showAttention(const QString& text)
{
    showMessage({QStringLiteral("Atenção"), text, MessageIcon::Information, MessageButtons::Ok, this});
}
