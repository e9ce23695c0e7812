#pragma once

#include <QtGlobal>

#if defined(ZARIVO_APP_LIBRARY)
#define ZARIVO_APP_EXPORT Q_DECL_EXPORT
#else
#define ZARIVO_APP_EXPORT Q_DECL_IMPORT
#endif
