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

export function nativeIpc(): NativeIpc {
  const ipc = override ?? window.__TINDREL_IPC__;
  if (!ipc) {
    throw new Error("Tindrel's native bridge is not available in this page");
  }
  return ipc;
}
