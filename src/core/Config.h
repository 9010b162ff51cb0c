#pragma once
// The program's initialisation file, read afresh at every access with profile-string semantics:
// sections and keys case-insensitive, first occurrence wins, value trimmed, one pair of surrounding
// quotes removed, cut at 2047 bytes; a missing file, section or key gives the caller's default.

#include <QString>

class ProgramConfig {
public:
    static constexpr int MaxValueLength = 2047;

    explicit ProgramConfig(QString filePath);

    // "sistema_quv.ini" beside the executable.
    static ProgramConfig besideExecutable();

    const QString& filePath() const { return filePath_; }
    QString read(const QString& section, const QString& key, const QString& defaultValue) const;

private:
    QString filePath_;
};
