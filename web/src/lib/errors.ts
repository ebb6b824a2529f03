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
