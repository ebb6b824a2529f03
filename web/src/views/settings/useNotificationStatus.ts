import { useEffect, useState } from "react";
import { invoke } from "../../lib/core";
import { errorText } from "../../lib/errors";
import { onFocusChanged } from "../../lib/window";

export interface NotificationStatus {
  enabled: boolean;
  authorizationStatus: string;
  alertEnabled: boolean;
  soundEnabled: boolean;
}

/** What the last query came to: the status, or why the desktop's notification service gave none. */
export interface NotificationStatusReading {
  status: NotificationStatus | null;
  error: string | null;
}

const NOTHING_YET: NotificationStatusReading = { status: null, error: null };

/**
 * While active: the notification status, asked once and again each time the window gains focus. A failed query
 * leaves no status and keeps the core's text (a server that never answers fails after the bus's time-out).
 */
export function useNotificationStatus(active: boolean): NotificationStatusReading {
  const [reading, setReading] = useState<NotificationStatusReading>(NOTHING_YET);

  useEffect(() => {
    if (!active) return;
    let ended = false;
    const query = () => {
      invoke<NotificationStatus>("notification_get_status").then(
        (answer) => {
          if (!ended) setReading({ status: typeof answer === "object" && answer !== null ? answer : null, error: null });
        },
        (error: unknown) => {
          if (!ended) setReading({ status: null, error: errorText(error) });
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

  return reading;
}
