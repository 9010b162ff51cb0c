/*
 * Checks PEM text certificate by certificate and returns the first problem found.
 * pemCertificatesProblem walks the lines, gathering the base64 body between the BEGIN and END
 * markers. It then decodes that body strictly and hands the bytes to isCertificate. isCertificate
 * checks only the DER outline, through four elementAt header reads, each bounded by its parent's
 * end. Each problem names the line of its BEGIN marker.
 */
#include "PemCertificates.h"

#include <QList>

#include <optional>

namespace {

const QByteArray BeginMarker = QByteArrayLiteral("-----BEGIN CERTIFICATE-----");
const QByteArray EndMarker = QByteArrayLiteral("-----END CERTIFICATE-----");

// One DER element: its tag and the span of its contents, when the bytes up to `limit` hold it whole.
struct Element {
    unsigned char tag = 0;
    qsizetype contents = 0;
    qsizetype end = 0;
};

// Reads the tag and length header at `at`. For bytes 30 82 01 0A: tag 0x30, first 0x82 means 2
// length bytes, so length 0x010A = 266, contents start at at+4 and end at at+270.
std::optional<Element> elementAt(const QByteArray& der, qsizetype at, qsizetype limit)
{
    // A header needs at least the tag and one length byte.
    if (at + 2 > limit)
        return std::nullopt;
    Element element{static_cast<unsigned char>(der.at(at)), at + 2, 0};
    const auto first = static_cast<unsigned char>(der.at(at + 1));
    qsizetype length = first;
    if (first >= 0x80) {
        // The long form: the next 1 to 4 bytes hold the length.
        const int bytes = first & 0x7F;
        if (bytes == 0 || bytes > 4 || element.contents + bytes > limit)
            return std::nullopt;
        length = 0;
        for (int i = 0; i < bytes; ++i)
            length = (length << 8) | static_cast<unsigned char>(der.at(element.contents++));
    }
    // Checked against the room left rather than by adding, so `end` can never pass `limit`.
    if (length > limit - element.contents)
        return std::nullopt;
    element.end = element.contents + length;
    return element;
}

// An X.509 certificate's outline: a sequence of exactly the signed part, the signature's algorithm
// and the signature, filling the bytes to their end. A cut or altered body breaks it.
bool isCertificate(const QByteArray& der)
{
    constexpr unsigned char Sequence = 0x30;
    constexpr unsigned char BitString = 0x03;
    const std::optional<Element> whole = elementAt(der, 0, der.size());
    if (!whole || whole->tag != Sequence || whole->end != der.size())
        return false;
    const std::optional<Element> signedPart = elementAt(der, whole->contents, whole->end);
    if (!signedPart || signedPart->tag != Sequence)
        return false;
    // Siblings are read from the previous element's end, bounded by the whole sequence.
    const std::optional<Element> algorithm = elementAt(der, signedPart->end, whole->end);
    if (!algorithm || algorithm->tag != Sequence)
        return false;
    const std::optional<Element> signature = elementAt(der, algorithm->end, whole->end);
    // The signature must end exactly where the sequence ends, so a fourth element or trailing
    // bytes fail.
    return signature && signature->tag == BitString && signature->end == whole->end;
}

QString brokenAt(int line, const QString& why)
{
    return QStringLiteral("tem um certificado no formato PEM que não pode ser lido: o que começa na linha %1 %2")
        .arg(line)
        .arg(why);
}

}  // namespace

QString pemCertificatesProblem(const QByteArray& pem)
{
    const QList<QByteArray> lines = pem.split('\n');
    int certificates = 0;
    int beginLine = 0;  // of the certificate being read; 0 outside one
    QByteArray body;
    for (int index = 0; index < lines.size(); ++index) {
        // Trimming also drops the '\r' of CRLF lines.
        const QByteArray line = lines.at(index).trimmed();
        // Text outside certificates, such as labels between them, is skipped.
        if (beginLine == 0) {
            if (line == BeginMarker) {
                // One-based, so 0 can mean outside a certificate.
                beginLine = index + 1;
                body.clear();
            }
            continue;
        }
        // A second BEGIN, or any other marker, before END.
        if (line.startsWith("-----") && line != EndMarker)
            return brokenAt(beginLine, QStringLiteral("não termina com a linha ") + QString::fromLatin1(EndMarker));
        if (line != EndMarker) {
            body += line;
            continue;
        }
        const QByteArray::FromBase64Result decoded =
            QByteArray::fromBase64Encoding(body, QByteArray::AbortOnBase64DecodingErrors);
        // An empty body fails here as well.
        if (!decoded || decoded.decoded.isEmpty())
            return brokenAt(beginLine, QStringLiteral("não está em base64"));
        if (!isCertificate(decoded.decoded))
            return brokenAt(beginLine, QStringLiteral("não é um certificado inteiro (foi cortado ou alterado)"));
        ++certificates;
        beginLine = 0;
    }
    // The text ended inside a certificate.
    if (beginLine != 0)
        return brokenAt(beginLine, QStringLiteral("não termina com a linha ") + QString::fromLatin1(EndMarker));
    if (certificates == 0)
        return QStringLiteral("não contém nenhum certificado de autoridade no formato PEM");
    return {};
}
