import { nativeIpc } from "./bridge";
import { listen, type UnlistenFn } from "./core";

export function currentWindowLabel(): string {
  return nativeIpc().label;
}

/** Calls the handler with true when this window gains focus and false when it loses it. */
export function onFocusChanged(handler: (focused: boolean) => void): Promise<UnlistenFn> {
  return listen<{ label: string; focused: boolean }>("framework:focus-changed", ({ payload }) => {
    if (payload.label === currentWindowLabel()) handler(payload.focused);
  });
}
