import { INJECTED_GLOBAL_PREFIX } from "./bridge";

/** The text of a failure: the core rejects with plain texts, the page itself throws Errors. */
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  if (typeof error === "object" && error !== null && typeof (error as { message?: unknown }).message === "string") {
    return (error as { message: string }).message;
  }
  return String(error);
}

/** True for the failures of a page that runs outside the application (the injected globals are missing). */
export function isOutsideAppError(error: unknown): boolean {
  const text = errorText(error);
  return text.includes(INJECTED_GLOBAL_PREFIX) || text.includes("metadata") || text.includes("invoke");
}

/** How much of a text from elsewhere (a desktop service's error, a settings file's content) a view shows. */
export const MAX_QUOTED_CHARACTERS = 400;

// Controls show as empty boxes, and bidirectional controls and separators reorder or break what is around them.
const UNSHOWN = /[\u0000-\u001f\u007f-\u009f\u061c\u200e\u200f\u2028\u2029\u202a-\u202e\u2066-\u2069]/g;

/**
 * `text` cut to `max` UTF-16 units, never inside a surrogate pair, "…" marking the cut; each control character,
 * bidirectional control and line or paragraph separator shows as "?", as on the terminal.
 */
export function quotedText(text: string, max: number = MAX_QUOTED_CHARACTERS): string {
  let shown = text;
  if (text.length > max) {
    const high = text.charCodeAt(max - 1);
    shown = `${text.slice(0, high >= 0xd800 && high <= 0xdbff ? max - 1 : max)}…`;
  }
  return shown.replace(UNSHOWN, "?");
}
