#pragma once
// Whether a PEM file of authorities holds certificates the client library can read, checked before
// it is handed over: the library's own words for a broken one ("bad base64 decode", "too long")
// name neither the file nor the certificate.

#include <QByteArray>
#include <QString>

// Why the text's certificates cannot be read, as the end of a Portuguese sentence that begins with
// the file's name ("não contém nenhum certificado ...", "tem um certificado ... na linha 12 ...");
// empty when it holds at least one certificate and each of them is whole.
QString pemCertificatesProblem(const QByteArray& pem);
