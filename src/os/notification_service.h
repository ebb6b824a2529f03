#pragma once

#include "framework/result.h"

#include <memory>
#include <string>

namespace tindrel::os {

// The system's notification authorisation for this application.
enum class AuthorizationStatus : uint8_t { NotDetermined, Denied, Authorized, Provisional, Ephemeral, Unknown };

// One of the system's per-application switches (alerts, sounds).
enum class NotificationSetting : uint8_t { NotSupported, Disabled, Enabled, Unknown };

struct NotificationSettings {
    AuthorizationStatus authorization { AuthorizationStatus::NotDetermined };
    NotificationSetting alert { NotificationSetting::Unknown };
    NotificationSetting sound { NotificationSetting::Unknown };
};

struct NotificationOptions {
    bool alert { false };
    bool sound { false };
};

struct NotificationRequest {
    std::string title;
    std::string body;
    std::string sound_name;
};

// The system notification service. Every call blocks until the system answers, which may take the bus's whole
// time-out when the bus has to start the server, so the program makes them off the main thread only; errors carry
// the service's own text. Implementations must be callable from any thread.
class NotificationService {
public:
    virtual ~NotificationService() = default;

    // Granted or not; the system asks the user at most once and then answers the stored decision.
    virtual Result<bool> request_authorization(NotificationOptions options) = 0;
    virtual Result<NotificationSettings> settings() = 0;
    virtual Result<void> deliver(NotificationRequest const& request) = 0;
};

// The one service of the process, installed at start-up. The notification operations take no
// service argument, so they find it here; without one every request fails.
void install_notification_service(std::shared_ptr<NotificationService> service);
std::shared_ptr<NotificationService> installed_notification_service();

} // namespace tindrel::os
