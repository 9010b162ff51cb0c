#pragma once
// The login layer's errors, one type per way a call to the login service ends without an answer.
// Their texts are Portuguese and written here, so a window shows them as they are.

#include <QString>

#include <stdexcept>

class QUrl;

class LoginError : public std::runtime_error {
public:
    QString message() const { return message_; }

protected:
    explicit LoginError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}

private:
    QString message_;
};

// The service was reached and refused the call with a SOAP fault: its own text, unchanged.
class LoginServiceFault : public LoginError {
public:
    explicit LoginServiceFault(const QString& faultText) : LoginError(faultText) {}
};

// The service could not be reached at its address, did not answer in time, or what came back is
// no answer to the call.
class LoginTransportError : public LoginError {
public:
    static LoginTransportError invalidAddress(const QString& address);
    static LoginTransportError noAnswer(const QUrl& url, const QString& seconds);
    static LoginTransportError communication(const QUrl& url, const QString& detail);
    static LoginTransportError invalidAnswer(const QUrl& url, const QString& reason);
    // The same failure, followed on a line of its own by where the service's address came from.
    LoginTransportError withAddressOrigin(const QString& origin) const;

private:
    using LoginError::LoginError;
};

// The technician gave up waiting for the service (see LoginCallWatch).
class LoginCallAbandoned : public LoginError {
public:
    explicit LoginCallAbandoned(const QString& address);
};
