/*
 * Holds the process's notification service behind a mutex. Callers get a shared copy, null before
 * installation, which stays usable if another service is installed meanwhile.
 */
#include "os/notification_service.h"

#include <mutex>

namespace tindrel::os {

namespace {

    std::mutex SERVICE_MUTEX;
    std::shared_ptr<NotificationService> NOTIFICATION_SERVICE;

} // namespace

void install_notification_service(std::shared_ptr<NotificationService> service)
{
    std::lock_guard lock(SERVICE_MUTEX);
    NOTIFICATION_SERVICE = std::move(service);
}

std::shared_ptr<NotificationService> installed_notification_service()
{
    std::lock_guard lock(SERVICE_MUTEX);
    return NOTIFICATION_SERVICE;
}

} // namespace tindrel::os
