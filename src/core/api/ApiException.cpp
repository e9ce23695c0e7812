/*
 * Builds the exception, keeping a UTF-8 copy of its message for what() to point into.
 */
#include "core/api/ApiException.h"

ApiException::ApiException(QString message, int status, bool network)
    : message_(std::move(message)), status_(status), network_(network), what_(message_.toStdString())
{
}

ApiException ApiException::networkFailure()
{
    return {networkMarker, 0, true};
}
