// Dates and durations as the activity view and the popover write them.

function twoDigits(value: number): string {
  return String(value).padStart(2, "0");
}

/** The local calendar date of `date` as "YYYY-MM-DD". */
export function localDateText(date: Date): string {
  return `${date.getFullYear()}-${twoDigits(date.getMonth() + 1)}-${twoDigits(date.getDate())}`;
}

/** `date` moved by whole calendar days (not by 24-hour steps, so a DST change cannot skip or repeat a day). */
export function addCalendarDays(date: Date, days: number): Date {
  const moved = new Date(date.getTime());
  moved.setDate(moved.getDate() + days);
  return moved;
}

/** The local date text of today moved back `n` calendar days. */
export function dateDaysAgo(n: number, now: Date = new Date()): string {
  return localDateText(addCalendarDays(now, -n));
}

/** "45M" below an hour, else "1H 05M". */
export function formatFocusDuration(seconds: number): string {
  const whole = Math.max(0, Math.floor(Number.isFinite(seconds) ? seconds : 0));
  const hours = Math.floor(whole / 3600);
  const minutes = Math.floor((whole % 3600) / 60);
  return hours === 0 ? `${minutes}M` : `${hours}H ${twoDigits(minutes)}M`;
}

/** An hour of the day as "HH". */
export function hourText(hour: number): string {
  return twoDigits(hour);
}
