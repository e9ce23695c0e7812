#pragma once

#include "core/l10n/S.h"

#include <QByteArray>
#include <QString>

class ShareSheet;
class Toaster;

// The bare file name to save a download under: the last part of the given name, without
// control characters, never "." or ".."; "fayl" when nothing is left.
[[nodiscard]] QString safeFileName(const QString &name);

// Writes the bytes to the temporary folder under the safe form of `name` and gives the path.
// Throws std::runtime_error when the file cannot be written.
[[nodiscard]] QString saveToTemp(const QByteArray &bytes, const QString &name);

// Saves a downloaded file and opens it with its default application, or else hands it to the
// share sheet. Shows `downloaded`, or the described failure, as a toast when a toaster is
// given; true when the file was saved.
bool saveAndOpen(const QByteArray &bytes, const QString &name, ShareSheet *shareSheet, Toaster *toaster, const S &s);
