import { useCallback, useEffect, useState } from "react";
import * as autostart from "../../lib/autostart";

/** The launch-at-login registration: asked on mount, switched at once (it is not part of the draft). */
export function useLaunchAtLogin(): { enabled: boolean; busy: boolean; toggle(next: boolean): Promise<void> } {
  const [enabled, setEnabled] = useState(false);
  const [busy, setBusy] = useState(true);

  useEffect(() => {
    let ended = false;
    autostart.isEnabled().then(
      (answer) => {
        if (!ended) setEnabled(answer);
      },
      () => undefined,
    ).finally(() => {
      if (!ended) setBusy(false);
    });
    return () => {
      ended = true;
    };
  }, []);

  const toggle = useCallback(async (next: boolean) => {
    setBusy(true);
    try {
      await (next ? autostart.enable() : autostart.disable());
      setEnabled(await autostart.isEnabled());
    } catch {
      // The switch keeps what it showed.
    } finally {
      setBusy(false);
    }
  }, []);

  return { enabled, busy, toggle };
}
