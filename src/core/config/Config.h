#pragma once
// config/: the configuration file (Config), the stored password's cipher (Cipher), connecting
// to both servers with what the file says (ServerConnections) and the check of its authorities
// file (PemCertificates).
//
// The program's initialisation file, read afresh at every access with profile-string semantics:
// sections and keys case-insensitive, first occurrence wins, value trimmed, one pair of surrounding
// quotes removed, cut at 2047 characters; a missing file, section or key gives the caller's
// default. The text is read as Windows editors save it: in the encoding of its byte-order mark
// (UTF-8, UTF-16), else as UTF-8 when it is valid UTF-8, else in code page 1252.

#include <QString>
#include <QStringList>

class ProgramConfig {
public:
    static constexpr int MaxValueLength = 2047;

    explicit ProgramConfig(QString filePath);

    // "sistema_quv.ini" beside the executable.
    static ProgramConfig besideExecutable();

    const QString& filePath() const { return filePath_; }
    QString read(const QString& section, const QString& key, const QString& defaultValue) const;
    // The key is in the file (an empty value counts).
    bool contains(const QString& section, const QString& key) const;

    // Why some of these keys of one section give no value, in Portuguese sentences that name the
    // file and its folder: the file is missing, unreadable, empty or no configuration at all, the
    // section or keys are missing, or keys are empty. Empty when every key has a value.
    QString problemWith(const QString& section, const QStringList& keys) const;
    // "chave senha da seção [ip] do arquivo de configuração sistema_quv.ini da pasta /x", for
    // messages about one value.
    QString whereIs(const QString& section, const QString& key) const;

private:
    QString filePath_;
};
