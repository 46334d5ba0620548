#pragma once
// One secret text per (service, account) pair in the desktop's keyring, through
// the Secret Service (qtkeychain). Items are readable by every application of
// the same user, and never land in a plain file: there is no insecure fallback.
//
// save, load and remove run qtkeychain jobs on the calling thread's event loop
// (use the GUI thread); exists asks the Secret Service directly over D-Bus and
// never shows a prompt (a locked item counts as existing).

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>

#include <chrono>
#include <exception>
#include <optional>

// A keyring write that failed: qtkeychain's error code and text.
class NimbKeychainError : public std::exception
{
public:
    NimbKeychainError(int code, QString message);
    int code() const { return m_code; }
    QString message() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    int m_code;
    QString m_message;
    QByteArray m_what;
};

namespace NimbKeychainStore {

// A job that has not answered within this long counts as failed (a keyring
// prompt nobody answers, a service that hangs).
inline constexpr std::chrono::seconds jobTimeout{60};

// Replaces the pair's item: deletes every matching item, then adds the new one.
// Throws NimbKeychainError when the add fails (no keyring, access refused).
QCoro::Task<void> save(QString secret, QString service, QString account);
// The stored secret; nothing when absent or on any failure.
QCoro::Task<std::optional<QString>> load(QString service, QString account);
// Removes every matching item; reports nothing.
QCoro::Task<void> remove(QString service, QString account);
// Whether an item exists, locked or not; false when no Secret Service answers.
bool exists(const QString &service, const QString &account);

} // namespace NimbKeychainStore
