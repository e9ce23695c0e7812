#pragma once

#include <QException>
#include <QString>

// The one failure type of the local database. It derives from QException so that it crosses
// from the database worker to the awaiting coroutine with its kind and text intact.
class DbError : public QException {
public:
    enum class Kind {
        // The file could not be opened, is not a database, or holds an unknown schema version.
        Open,
        // A record failed the insert check (a required column absent) or a server object was
        // malformed; nothing was written for it.
        Invalid,
        // SQLite refused a statement (constraint, disk error, ...).
        Sql,
    };

    DbError(Kind kind, QString message);

    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] const QString &message() const { return message_; }
    [[nodiscard]] const char *what() const noexcept override { return utf8_.constData(); }

    void raise() const override { throw *this; }
    [[nodiscard]] DbError *clone() const override { return new DbError(*this); }

private:
    Kind kind_;
    QString message_;
    QByteArray utf8_;
};
