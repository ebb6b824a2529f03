// invoke, listen and emit: the page's way to the core's commands and events.
import { nativeIpc } from "./bridge";

export type UnlistenFn = () => void;

export interface TindrelEvent<T> {
  event: string;
  payload: T;
}

// A command that answers with no value is sent back as an empty text by some transports.
function parseResult<T>(text: string): T {
  return (text === "" ? null : JSON.parse(text)) as T;
}

export async function invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const text = await nativeIpc().request(command, JSON.stringify(args));
  return parseResult<T>(text);
}

/** Calls one of the framework's own page-side operations ("framework:<name>"). */
export async function frameworkRequest<T>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  const text = await nativeIpc().request(`framework:${name}`, JSON.stringify(args));
  return parseResult<T>(text);
}

type Handler = (event: string, payload: unknown) => void;
const handlers = new Set<Handler>();
let subscribed = false;

function ensureSubscribed(): void {
  if (subscribed) return;
  nativeIpc().subscribe((event, payloadJson) => {
    let payload: unknown = null;
    try {
      payload = JSON.parse(payloadJson);
    } catch {
      payload = null;
    }
    // One failing listener must not keep the event from the others.
    for (const handler of [...handlers]) {
      try {
        handler(event, payload);
      } catch (error) {
        console.error(error);
      }
    }
  });
  // Only after the transport took the handler: a page outside the application may gain one later (tests).
  subscribed = true;
}

export async function listen<T>(event: string, handler: (event: TindrelEvent<T>) => void): Promise<UnlistenFn> {
  ensureSubscribed();
  const wrapped: Handler = (name, payload) => {
    if (name === event) handler({ event: name, payload: payload as T });
  };
  handlers.add(wrapped);
  return () => {
    handlers.delete(wrapped);
  };
}

/** Sends an event to every window, this one included. */
export async function emit(event: string, payload?: unknown): Promise<void> {
  await nativeIpc().request("framework:emit", JSON.stringify({ event, payload: payload ?? null }));
}

/** Resets the subscription state between tests. */
export function resetListenersForTests(): void {
  handlers.clear();
  subscribed = false;
}
