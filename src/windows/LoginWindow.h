#pragma once
// The login window: a technician's numeric code and password, checked by the remote login service
// before anything else of the program starts.

#include "Config.h"

#include <QDialog>
#include <QStyle>

class LoginCallWatch;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

class LoginWindow : public QDialog {
    Q_OBJECT
public:
    explicit LoginWindow(const ProgramConfig& config, QWidget* parent = nullptr);

    // False until a login succeeds.
    bool loggedIn() const { return loggedIn_; }
    // Left through cancelButton or Esc; the close box leaves this false.
    bool cancelled() const { return cancelled_; }
    // The service has been asked and not yet answered.
    bool isWaiting() const { return callInFlight_ != nullptr; }

    // The controls a technician types into and presses; the others are found by their object names.
    QLineEdit* loginEdit() const { return loginEdit_; }
    QLineEdit* passwordEdit() const { return passwordEdit_; }
    QPushButton* okButton() const { return okButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* createBanner(const char* name, const QString& text);
    QFrame* createBevel(const char* name, int y);
    QLabel* createLabel(const char* name, const QString& text, QPoint position);
    QLineEdit* createEdit(const char* name, int y);
    QPushButton* createButton(const char* name, const QString& text, QStyle::StandardPixmap icon, int x);

    void okClicked();
    void cancelClicked();
    void startEntry();
    void showCodeBanner();
    void showPasswordBanner();
    // Return true when the key was used and must not reach the field.
    bool enterMovesToPassword(const QKeyEvent& event);
    bool enterMovesToOk(const QKeyEvent& event);
    void checkLogin();
    QString askService(qint32 employeeId, const QString& password);
    void showWaiting(int seconds, const QString& address);
    void showAttention(const QString& text);

    QLabel* passwordBanner;
    QLabel* codeBanner;
    // Over the banners while the service is asked: the seconds waited and its address.
    QLabel* waitStatus;
    QFrame* upperBevel;
    QLabel* codeLabel;
    QLineEdit* loginEdit_;
    QLabel* passwordLabel;
    QLineEdit* passwordEdit_;
    QFrame* lowerBevel;
    QPushButton* okButton_;
    QPushButton* cancelButton_;

    ProgramConfig config_;
    bool loggedIn_ = false;
    bool cancelled_ = false;
    LoginCallWatch* callInFlight_ = nullptr;
};
