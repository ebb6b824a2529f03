// When the last automatic update check finished, kept in the page's local storage (shared by all windows).
export const LAST_AUTOMATIC_CHECK_KEY = "tindrel:lastAutomaticCheckAt";

const isStamp = (value: number) => Number.isFinite(value) && value >= 0;

/** Milliseconds since the epoch, or null when absent, unreadable, negative or not a number. */
export function readLastAutomaticCheckAt(): number | null {
  try {
    const text = window.localStorage.getItem(LAST_AUTOMATIC_CHECK_KEY);
    if (text === null || text.trim() === "") return null;
    const value = Number(text);
    return isStamp(value) ? value : null;
  } catch {
    return null;
  }
}

export function writeLastAutomaticCheckAt(ms: number): void {
  if (!isStamp(ms)) return;
  try {
    window.localStorage.setItem(LAST_AUTOMATIC_CHECK_KEY, String(ms));
  } catch {
    // Without storage the next start simply checks again.
  }
}
