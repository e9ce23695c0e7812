/*
 * Keeps the message as UTF-8 bytes too, so that what() can return a pointer into the error itself.
 */
#include "core/db/DbError.h"

DbError::DbError(Kind kind, QString message)
    : kind_(kind)
    , message_(std::move(message))
    , utf8_(message_.toUtf8())
{
}
