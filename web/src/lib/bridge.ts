// The only module that knows how the page reaches the native core.
//
// The program injects one global, `__TINDREL_IPC__`, into every page before the page's own script runs.
// Every injected global of the program starts with the prefix below.

export const INJECTED_GLOBAL_PREFIX = "__TINDREL_";

export interface NativeIpc {
  /** The window label (also the window kind) of this page. */
  readonly label: string;
  /** Calls a command or a framework operation; resolves with the result's JSON text or rejects with an error text. */
  request(operation: string, argsJson: string): Promise<string>;
  /** Receives every event delivered to this window: its name and its payload as JSON text. */
  subscribe(handler: (event: string, payloadJson: string) => void): void;
}

declare global {
  interface Window {
    __TINDREL_IPC__?: NativeIpc;
  }
}

let override: NativeIpc | null = null;

/** Tests and the mock bridge of the page tests install their own transport here. */
export function setNativeIpc(ipc: NativeIpc | null): void {
  override = ipc;
}

/** Whether the page runs inside the application (a transport is installed). */
export function hasNativeIpc(): boolean {
  return (override ?? window.__TINDREL_IPC__) != null;
}

export function nativeIpc(): NativeIpc {
  const ipc = override ?? window.__TINDREL_IPC__;
  if (!ipc) {
    // The text names the missing global, so callers can tell "outside the application" from a core error.
    throw new Error(`${INJECTED_GLOBAL_PREFIX}IPC__ is missing: Tindrel's native bridge is not available in this page`);
  }
  return ipc;
}
