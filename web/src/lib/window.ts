import { nativeIpc } from "./bridge";
import { frameworkRequest, listen, type UnlistenFn } from "./core";

export function currentWindowLabel(): string {
  return nativeIpc().label;
}

/** Calls the handler with true when this window gains focus and false when it loses it. */
export function onFocusChanged(handler: (focused: boolean) => void): Promise<UnlistenFn> {
  return listen<{ label: string; focused: boolean }>("framework:focus-changed", ({ payload }) => {
    if (payload && payload.label === currentWindowLabel()) handler(payload.focused === true);
  });
}

/** Asks for a new inner size of this window in logical points. The permission sets refuse it for every window. */
export async function setWindowSize(width: number, height: number): Promise<void> {
  await frameworkRequest<null>("window-set-size", { width, height });
}
