import { listen, type UnlistenFn } from "./core";

export interface SubscriptionHooks {
  /** Runs once the subscription is in place (not after cancellation). */
  onGranted?: () => void;
  /** Runs when subscribing failed (not after cancellation); without it the failure is ignored. */
  onFailed?: (error: unknown) => void;
}

/**
 * Listens to an event until the returned cancel function is called. The subscription completes later; a cancel
 * that comes first removes it as soon as it is granted, and no handler runs after cancelling.
 */
export function subscribeEvent<T>(event: string, handler: (payload: T) => void, hooks: SubscriptionHooks = {}): () => void {
  let cancelled = false;
  let unlisten: UnlistenFn | null = null;
  listen<T>(event, ({ payload }) => {
    if (!cancelled) handler(payload);
  }).then(
    (granted) => {
      if (cancelled) {
        granted();
        return;
      }
      unlisten = granted;
      hooks.onGranted?.();
    },
    (error: unknown) => {
      if (!cancelled) hooks.onFailed?.(error);
    },
  );
  return () => {
    cancelled = true;
    unlisten?.();
    unlisten = null;
  };
}
