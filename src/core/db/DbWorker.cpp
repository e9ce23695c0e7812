#include "core/db/DbWorker.h"

DbWorker::DbWorker(QString path)
    : conn_(std::make_unique<DbConnection>(std::move(path)))
{
    pool_.setMaxThreadCount(1);
    // The thread must not expire: the connection belongs to it for the life of the object.
    pool_.setExpiryTimeout(-1);
}

DbWorker::~DbWorker()
{
    *alive_ = false;
    pool_.waitForDone();
    // The connection is closed on the thread that used it.
    QtConcurrent::run(&pool_, [this] { conn_.reset(); }).waitForFinished();
}
