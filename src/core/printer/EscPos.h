#pragma once

#include "core/printer/RLine.h"

#include <QByteArray>
#include <QString>

// Turns document lines into the byte stream of an ESC/POS thermal printer (code page 866) and
// into the monospaced preview text. Stateless.
//
// `width` is the receipt width setting in millimetres: exactly 80 gives 48 columns, any other
// value 32. Lengths and cut positions count UTF-16 code units of the text as given, before the
// substitutions of encode(), except that a surrogate pair is never split across a cut.
class EscPos {
public:
    EscPos() = delete;

    // The whole print job: initialise, select code page 866, the lines, then normal size and
    // emphasis off.
    [[nodiscard]] static QByteArray build(const RLines &lines, int width);

    // The printer bytes of one text: typographic marks and Uzbek, Ukrainian letters are folded to
    // what code page 866 has, Cyrillic is mapped, anything else unprintable becomes "?". Never
    // emits control bytes and never a line feed.
    [[nodiscard]] static QByteArray encode(const QString &text);

    // The preview: one output line per line (none for a cut), joined with "\n".
    [[nodiscard]] static QString plain(const RLines &lines, int width);
};
