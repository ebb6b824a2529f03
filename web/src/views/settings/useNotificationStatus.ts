import { useEffect, useState } from "react";
import { invoke } from "../../lib/core";
import { onFocusChanged } from "../../lib/window";

export interface NotificationStatus {
  enabled: boolean;
  authorizationStatus: string;
  alertEnabled: boolean;
  soundEnabled: boolean;
}

/** While active: the notification status, asked once and again each time the window gains focus. */
export function useNotificationStatus(active: boolean): NotificationStatus | null {
  const [status, setStatus] = useState<NotificationStatus | null>(null);

  useEffect(() => {
    if (!active) return;
    let ended = false;
    const query = () => {
      invoke<NotificationStatus>("notification_get_status").then(
        (answer) => {
          if (!ended) setStatus(typeof answer === "object" && answer !== null ? answer : null);
        },
        () => {
          if (!ended) setStatus(null);
        },
      );
    };
    query();
    let unlisten: (() => void) | null = null;
    onFocusChanged((focused) => {
      if (focused && !ended) query();
    }).then(
      (granted) => {
        if (ended) granted();
        else unlisten = granted;
      },
      () => undefined,
    );
    return () => {
      ended = true;
      unlisten?.();
    };
  }, [active]);

  return status;
}
